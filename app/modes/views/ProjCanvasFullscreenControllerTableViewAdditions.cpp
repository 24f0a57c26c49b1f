/*
 * Works out which rows of a table are in view and calls reloadData on the cell widgets there that
 * implement PCFReloadableCell. The rows come from the viewport's top and bottom edges, are cut to
 * the model's row count, and are then visited one by one.
 */
#include "app/modes/views/ProjCanvasFullscreenControllerTableViewAdditions.h"

#include "platform/foundation/PLLog.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <cmath>
#include <exception>

void ProjCanvasFullscreenControllerTableViewAdditions::reloadVisibleViews(QTableView* table)
{
    if (!table || !table->model())
        return;
    const QAbstractItemModel* model = table->model();
    const QRect visible = table->viewport()->rect();
    const int columns = model->columnCount(table->rootIndex());
    const int rows = model->rowCount(table->rootIndex());
    const int rowHeight = std::max(1, table->verticalHeader()->defaultSectionSize());
    int first = table->rowAt(visible.top());
    int last = table->rowAt(visible.bottom());
    int length = 0;
    if (first < 0) {
        // No row reported under the visible rectangle: from the top, as many as fit.
        first = 0;
        length = int(std::ceil(double(visible.height()) / rowHeight));
    } else {
        // rowAt gives -1 when the rows end above the bottom edge; with first 2 and 5 rows the
        // length is then 4 - 2 + 1 = 3.
        length = (last < 0 ? rows - 1 : last) - first + 1;
    }
    if (first >= rows)
        first = 0;
    length = std::max(0, std::min(length, rows - first));
    for (int r = first; r < first + length; ++r) {
        // The guard is per row: an exception skips the rest of that row's cells, and the next row
        // still gets its turn.
        try {
            for (int c = 0; c < columns; ++c)
                if (auto* cell = dynamic_cast<PCFReloadableCell*>(table->indexWidget(model->index(r, c, table->rootIndex()))))
                    cell->reloadData();
        } catch (const std::exception& e) {
            PLLog("ERR: %s, caught exception (%s)", "-[NSTableView reloadVisibleViews]", e.what());
        }
    }
}
