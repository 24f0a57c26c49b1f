/*
 * Builds the settings page for the advanced output mode and connects it to its controller. Button
 * clicks go to the controller, and its requests come back through Delegate, which calls the
 * panel's reload methods. reloadTable rebuilds the rows and their cell widgets, while reloadColumn
 * only refreshes cells that already exist. The table model supplies just the row count and
 * headers; the values live in the cells, which read them from their windows. The splitter position
 * is held within limits on every drag and resize.
 */
#include "app/modes/views/ProjCanvasAdvancedPanel.h"

#include "app/modes/ProjCanvasAdvancedController.h"
#include "app/modes/views/PCARectViewController.h"
#include "app/modes/views/PCATableCellView.h"
#include "app/modes/views/ProjCanvasAdvancedView.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/foundation/PLPaths.h"

#include <QAbstractTableModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// The position in this list is the column number. The titles, the column widths and the fixed
// columns 1 and 3 used for partial reloads follow the same order, so a reordering must change them
// all.
const char* const ProjCanvasAdvancedPanel::kColumnIdentifiers[7] = {
    "PCAEnabled", "PCASource", "PCASourceRect", "PCAWindowFrame", "PCASizeMode", "PCAFlipH", "PCAFlipV"};

namespace {
const char* const kColumnTitles[7] = {"On", "Source", "Source Rect", "Window Frame", "Size Mode", "Flip H", "Flip V"};
}

// Rows are the mode's windows; each cell is a widget of its own, so the model carries no data.
class ProjCanvasAdvancedPanel::TableModel : public QAbstractTableModel {
public:
    explicit TableModel(std::weak_ptr<ProjCanvasAdvancedController> c, QObject* parent)
        : QAbstractTableModel(parent), controller_(std::move(c)) {}
    // The count is read live from the controller, so the view must be told through reset() when
    // windows come or go. A valid parent gives 0 because the table is flat; so does a controller
    // that is gone.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        const auto c = controller_.lock();
        return parent.isValid() || !c ? 0 : int(c->windArray().lockCount());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 7)
            return QString::fromLatin1(kColumnTitles[section]);
        return QAbstractTableModel::headerData(section, o, role);
    }
    // Resetting the model makes the view drop its index widgets and selection, so the cells have
    // to be created again afterwards.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    std::weak_ptr<ProjCanvasAdvancedController> controller_;
};

// What the mode asks of the panel, while the panel exists.
class ProjCanvasAdvancedPanel::Delegate : public ProjCanvasAdvancedControllerDelegate {
public:
    explicit Delegate(ProjCanvasAdvancedPanel* panel) : panel_(panel) {}
    void reloadTable() override { if (panel_) panel_->reloadTable(); }
    void reloadAllTapCellViews() override { if (panel_) panel_->reloadAllTapCellViews(); }
    void reloadAllWindowFrameCellViews() override { if (panel_) panel_->reloadAllWindowFrameCellViews(); }
    void redrawLayoutView() override { if (panel_) panel_->advView()->update(); }
    // setChecked does not emit clicked, so showing the new state here does not call
    // lockWindowsUsed again.
    void lockStateChanged(bool locked) override
    {
        if (panel_)
            panel_->lockWindowsToggle_->setChecked(locked);
    }
    // Returns -1 when nothing is selected. Selection is by whole single rows, so all selected
    // indexes share one row and the first is enough.
    qint64 selectedRow() const override
    {
        if (!panel_ || !panel_->tableView_->selectionModel())
            return -1;
        const QModelIndexList rows = panel_->tableView_->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    QPointer<ProjCanvasAdvancedPanel> panel_;
};

// The controller must not be null, as it is used here without a check. The delegate is registered
// near the end, once the widgets it reaches exist, and the first reloadTable fills the table.
ProjCanvasAdvancedPanel::ProjCanvasAdvancedPanel(std::shared_ptr<ProjCanvasAdvancedController> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), delegate_(std::make_shared<Delegate>(this))
{
    setObjectName(QStringLiteral("ProjCanvasAdvancedPanel"));
    splitView_ = new QSplitter(Qt::Vertical, this);
    splitView_->setObjectName(QStringLiteral("splitView"));
    // Keeps a drag from collapsing a pane to nothing.
    splitView_->setChildrenCollapsible(false);
    splitView_->setHandleWidth(kDivider);
    advView_ = new ProjCanvasAdvancedView(controller_, splitView_);

    auto* lower = new QWidget(splitView_);
    lower->setMinimumHeight(kMinPane);
    tableView_ = new QTableView(lower);
    tableView_->setObjectName(QStringLiteral("tableView"));
    model_ = new TableModel(controller_, tableView_);
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->verticalHeader()->setVisible(false);
    tableView_->verticalHeader()->setDefaultSectionSize(28);
    tableView_->horizontalHeader()->setStretchLastSection(false);
    // Widths in the column order of kColumnIdentifiers.
    const int widths[7] = {36, 140, 190, 190, 90, 50, 50};
    for (int c = 0; c < 7; ++c)
        tableView_->setColumnWidth(c, widths[c]);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& title) {
        auto* b = new QPushButton(title, lower);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton* newButton = button("newOutputButton", QStringLiteral("+"));
    newButton->setToolTip(QStringLiteral("New Output Window"));
    QPushButton* deleteButton = button("deleteOutputButton", QStringLiteral("\u2212"));
    deleteButton->setToolTip(QStringLiteral("Delete Output Window"));
    lockWindowsToggle_ = button("lockWindowsToggle", QStringLiteral("Lock Windows"));
    lockWindowsToggle_->setCheckable(true);
    lockWindowsToggle_->setChecked(controller_->windowsLocked());
    buttons->addStretch();
    csvInfoField_ = new QLabel(lower);
    csvInfoField_->setObjectName(QStringLiteral("csvInfoField"));
    QFont small = csvInfoField_->font();
    small.setPointSizeF(10);
    csvInfoField_->setFont(small);
    csvInfoField_->setText(QStringLiteral("<a href=\"%1\">CSV format info.</a>")
                               .arg(QUrl::fromLocalFile(PLResourcesFolder() + QStringLiteral("/help/output-layout-csv.html"))
                                        .toString()));
    csvInfoField_->setOpenExternalLinks(true);
    buttons->addWidget(csvInfoField_);
    QPushButton* importButton = button("importCSVButton", QStringLiteral("Import CSV\u2026"));
    QPushButton* exportButton = button("exportCSVButton", QStringLiteral("Export CSV\u2026"));

    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(tableView_, 1);
    lowerLayout->addLayout(buttons);
    // The drawing has to be pane 0 and the table pane 1, because constrainDivider takes the first
    // size as the upper pane.
    splitView_->addWidget(advView_);
    splitView_->addWidget(lower);
    splitView_->setStretchFactor(0, 1);
    splitView_->setStretchFactor(1, 1);
    connect(splitView_, &QSplitter::splitterMoved, this, [this] { constrainDivider(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitView_);

    // The button handlers capture a weak pointer, so the connections do not keep the controller
    // alive by themselves.
    const std::weak_ptr<ProjCanvasAdvancedController> weak = controller_;
    connect(newButton, &QPushButton::clicked, this, [weak] { if (auto c = weak.lock()) c->newOutputClicked(); });
    connect(deleteButton, &QPushButton::clicked, this, [weak] { if (auto c = weak.lock()) c->deleteOutputClicked(); });
    connect(lockWindowsToggle_, &QPushButton::clicked, this, [this, weak](bool on) {
        if (auto c = weak.lock())
            c->lockWindowsUsed(on);
    });
    connect(importButton, &QPushButton::clicked, this, [this] { importCSVClicked(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCSVClicked(); });

    rectViewController_ = new PCARectViewController(controller_->rectTarget(), this);
    controller_->setPanelDelegate(delegate_);
    reloadTable();
}

// The controller is shared and may outlive the panel. Clearing the pointer turns later delegate
// calls into no-ops, even if someone still holds the delegate, and the rect target's handler is
// removed so that it cannot call into destroyed objects.
ProjCanvasAdvancedPanel::~ProjCanvasAdvancedPanel()
{
    delegate_->panel_ = nullptr;
    controller_->rectTarget().setTargetRectChangedHandler({});
}

// With a height of 400, a position of 50 becomes 120, and 300 becomes 271 (400 - 9 - 120). Below a
// height of 249 the two limits cannot both hold, and the result may fall under 120: a height of
// 200 turns 150 into 71.
int ProjCanvasAdvancedPanel::constrainSplitPosition(int p, int h)
{
    return p < kMinPane ? kMinPane : std::min(p, h - kDivider - kMinPane);
}

void ProjCanvasAdvancedPanel::constrainDivider()
{
    const QList<int> sizes = splitView_->sizes();
    if (sizes.size() != 2)
        return;
    // Sizes are rewritten only if the position is out of range and the height has room for both
    // minimums and the divider, 2 * 120 + 9 = 249. At a height of 400 and a first size of 300, the
    // panes become 271 and 120.
    const int h = splitView_->height();
    const int first = constrainSplitPosition(sizes[0], h);
    if (first != sizes[0] && h >= 2 * kMinPane + kDivider)
        splitView_->setSizes({first, h - kDivider - first});
}

// A resize moves the lower limit without any drag of the divider, so the position is checked again
// here.
void ProjCanvasAdvancedPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    constrainDivider();
}

// Null when the position is out of range or holds no cell widget. The cast is dynamic_cast because
// PCATableCellView declares no Q_OBJECT, which qobject_cast would need.
PCATableCellView* ProjCanvasAdvancedPanel::cellAt(int row, int column) const
{
    return dynamic_cast<PCATableCellView*>(tableView_->indexWidget(model_->index(row, column)));
}

// Rebuilds every cell, so pointers to earlier cells must not be kept across this call, and the
// selection is lost.
void ProjCanvasAdvancedPanel::reloadTable()
{
    // The reset comes first: it clears the old widgets and lets the view take up the new row count
    // before widgets are set on its indexes.
    model_->reset();
    // Working on a copy keeps the row-to-window pairing fixed while the cells are built.
    const auto windows = controller_->windArray().lockCreateArrayCopy();
    for (int row = 0; row < windows.size(); ++row)
        for (int column = 0; column < 7; ++column) {
            PCATableCellView* cell = PCATableCellView::create(QString::fromLatin1(kColumnIdentifiers[column]));
            if (!cell)
                continue;
            // Window and controller are set before reloadData, since the cell fills its controls
            // from the window.
            cell->setCanvasWindowPtr(windows[row]);
            cell->setAdvController(controller_);
            cell->setAdjustHandler([this](PCATableCellView* c) { openRectViewControllerOnTableCellView(c); });
            cell->reloadData();
            // The table takes ownership of the cell.
            tableView_->setIndexWidget(model_->index(row, column), cell);
        }
    advView_->update();
}

// Refreshes the cells in view plus ten rows on either side. With 100 rows and rows 20 to 29
// visible, it covers 10 to 39. When the rows end above the bottom of the viewport, last is -1 and
// the final row stands in for it: five rows from row 0 give 0 to 4. If no row is found at the top,
// the range stays at all rows, and an empty table gives an end of -1, so the loop does not run.
void ProjCanvasAdvancedPanel::reloadColumn(int column)
{
    const int rows = model_->rowCount();
    const int first = tableView_->rowAt(0);
    const int last = tableView_->rowAt(tableView_->viewport()->height() - 1);
    int from = 0, to = rows - 1;
    if (first >= 0 && first < rows) {
        const int visible = (last >= first ? last : rows - 1) - first + 1;
        from = std::max(first - 10, 0);
        to = std::min(first + std::min(visible, rows) + 9, rows - 1);
    }
    for (int row = from; row <= to; ++row)
        if (PCATableCellView* cell = cellAt(row, column))
            cell->reloadData();
}

void ProjCanvasAdvancedPanel::reloadAllTapCellViews() { reloadColumn(1); }

void ProjCanvasAdvancedPanel::reloadAllWindowFrameCellViews() { reloadColumn(3); }

void ProjCanvasAdvancedPanel::openRectViewControllerOnTableCellView(PCATableCellView* cell)
{
    if (!cell)
        return;
    // reloadTable can destroy the cell while the pop-over is open, so the callback tracks it with
    // a QPointer.
    QPointer<PCATableCellView> weakCell(cell);
    auto completion = controller_->openRectEdit(cell->identifier(), cell->canvasWindowPtr(), [weakCell] {
        if (weakCell)
            weakCell->reloadData();
    });
    // An empty completion means there is no edit to carry out, and the pop-over stays closed.
    if (!completion)
        return;
    rectViewController_->openPickerRelativeToRect(cell->rect(), cell, std::move(completion));
}

void ProjCanvasAdvancedPanel::importCSVClicked()
{
    QFileDialog dialog(window(), QStringLiteral("Import CSV Output Layout"));
    dialog.setObjectName(QStringLiteral("importCSVDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    dialog.setToolTip(QStringLiteral("Select a CSV output layout file to import"));
    dialog.setWindowModality(Qt::WindowModal);
    // The start path may name a file or a folder. A file is preselected in its own folder;
    // anything else is used as the folder to open.
    const QFileInfo start(controller_->csvImportStartPath());
    if (start.isFile()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    } else {
        dialog.setDirectory(start.absoluteFilePath());
    }
    // Cancelling leaves the layout untouched, as the controller is called only with an accepted
    // file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    controller_->importCSVFile(dialog.selectedFiles().constFirst());
}

void ProjCanvasAdvancedPanel::exportCSVClicked()
{
    QFileDialog dialog(window(), QStringLiteral("Export CSV to file:"));
    dialog.setObjectName(QStringLiteral("exportCSVDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    // A name typed without an extension gets one, so "layout" becomes "layout.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setToolTip(QStringLiteral("Choose the export destination directory and file name"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setDirectory(controller_->csvExportStartFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The controller gets the folder the dialog ended in along with the chosen path.
    controller_->exportCSVToFile(path, dialog.directory().absolutePath());
}
