/*
 * Makes one radio button per title with the row number as its button id, so the checked id is the
 * selected row.
 */
#include "plugins/oscquery/OSCQPublishTypeMatrix.h"

#include <QRadioButton>
#include <QVBoxLayout>

OSCQPublishTypeMatrix::OSCQPublishTypeMatrix(const QStringList& rowTitles, QWidget* panel, QVBoxLayout* layout)
    : QButtonGroup(panel)
{
    setObjectName(QStringLiteral("publishTypeMatrix"));
    for (int row = 0; row < rowTitles.size(); ++row) {
        auto* cell = new QRadioButton(rowTitles.at(row), panel);
        cell->setObjectName(QStringLiteral("publishTypeMatrix%1").arg(row));
        addButton(cell, row);
        layout->addWidget(cell);
    }
}

void OSCQPublishTypeMatrix::selectCellAtRow(int row)
{
    const QSignalBlocker quiet(this);
    if (auto* cell = button(row)) {
        cell->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the rows are cleared.
    setExclusive(false);
    for (auto* cell : buttons())
        cell->setChecked(false);
    setExclusive(true);
}
