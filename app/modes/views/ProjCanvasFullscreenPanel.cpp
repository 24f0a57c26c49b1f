/*
 * Builds the fullscreen page and keeps its two tables in step with the controller. User actions go
 * from the widgets to the controller, which answers through the Forwarder; that calls the reload
 * methods here or refreshes the cells in view. A reload resets the row model, makes new cell
 * widgets and, for the window table, restores the selection with the selection action switched
 * off. The panel holds the controller weakly, and its tables report no rows once it is gone.
 * Divider moves pass through proposeSplitPosition.
 */
#include "app/modes/views/ProjCanvasFullscreenPanel.h"

#include "app/modes/ProjCanvasFullscreenController.h"
#include "app/modes/views/PCFDisplayTableCellView.h"
#include "app/modes/views/PCFWinTableCellView.h"
#include "app/modes/views/ProjCanvasFullscreenControllerTableViewAdditions.h"
#include "app/modes/views/ProjCanvasFullscreenView.h"
#include "ui/controls/UIItemKeyRouter.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kHandleWidth = 9;
constexpr int kRowHeight = 30;
} // namespace

// One column, as many rows as the controller says; reset on every reload, which drops the old
// cells so that each row gets its model again.
class ProjCanvasFullscreenPanel::RowsModel : public QAbstractTableModel {
public:
    RowsModel(std::function<int()> rows, QObject* parent) : QAbstractTableModel(parent), rows_(std::move(rows)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    // Nothing is drawn from the model: the rows are shown by the widgets that the install methods
    // put on them.
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    std::function<int()> rows_;
};

// The object handed to the controller in place of the panel. Its QPointer turns null when the
// panel is destroyed, so a late call does nothing, and selectedWindowRow then answers -1, as it
// does with no selection.
class ProjCanvasFullscreenPanel::Forwarder : public ProjCanvasFullscreenControllerDelegate {
public:
    explicit Forwarder(ProjCanvasFullscreenPanel* panel) : panel_(panel) {}
    void reloadWindowTableView() override
    {
        if (panel_)
            panel_->reloadWindowTableView();
    }
    void reloadDisplayTableView() override
    {
        if (panel_)
            panel_->reloadDisplayTableView();
    }
    void reloadVisibleDisplayCells() override
    {
        if (panel_)
            ProjCanvasFullscreenControllerTableViewAdditions::reloadVisibleViews(panel_->displayTableView());
    }
    void reloadVisibleWindowCells() override
    {
        if (panel_)
            ProjCanvasFullscreenControllerTableViewAdditions::reloadVisibleViews(panel_->windowTableView());
    }
    void setFullscreenViewNeedsDisplay() override
    {
        if (panel_)
            panel_->fullscreenView()->update();
    }
    qint64 selectedWindowRow() const override
    {
        if (!panel_)
            return -1;
        const auto rows = panel_->windowTableView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

private:
    QPointer<ProjCanvasFullscreenPanel> panel_;
};

namespace {

// A reload replaces the cells: a cell that had the keyboard hands it to its table, so keys still
// reach the page rather than nothing.
struct KeepFocus {
    // Must be made before the model reset, while the focused cell still exists. isAncestorOf is
    // false for the table itself, which needs no help because it outlives the reset.
    explicit KeepFocus(QTableView* table) : table_(table)
    {
        QWidget* focus = QApplication::focusWidget();
        had_ = focus && table->isAncestorOf(focus);
    }
    ~KeepFocus()
    {
        if (had_ && table_)
            table_->setFocus(Qt::OtherFocusReason);
    }
    QPointer<QTableView> table_;
    bool had_ = false;
};

QTableView* makeTable(QWidget* parent, const char* name)
{
    auto* table = new QTableView(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

} // namespace

ProjCanvasFullscreenPanel::ProjCanvasFullscreenPanel(const std::shared_ptr<ProjCanvasFullscreenController>& controller,
                                                     QWidget* parent)
    : QWidget(parent), controller_(controller), forwarder_(std::make_shared<Forwarder>(this))
{
    setObjectName(QStringLiteral("ProjCanvasFullscreenPanel"));
    splitView_ = new QSplitter(Qt::Vertical, this);
    splitView_->setObjectName(QStringLiteral("splitView"));
    splitView_->setChildrenCollapsible(false);
    splitView_->setHandleWidth(kHandleWidth);

    auto* windowPane = new QWidget(splitView_);
    auto* windowColumn = new QVBoxLayout(windowPane);
    windowColumn->setContentsMargins(0, 0, 0, 0);
    windowTableView_ = makeTable(windowPane, "windowTableView");
    windowTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    windowTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    windowColumn->addWidget(windowTableView_, 1);
    auto* buttons = new QHBoxLayout;
    newButton_ = new QPushButton(QStringLiteral("+"), windowPane);
    newButton_->setObjectName(QStringLiteral("newButton"));
    newButton_->setToolTip(QStringLiteral("Add a fullscreen window"));
    deleteButton_ = new QPushButton(QStringLiteral("-"), windowPane);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_->setToolTip(QStringLiteral("Remove the selected fullscreen window"));
    for (QPushButton* b : {newButton_, deleteButton_}) {
        b->setFixedWidth(32);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    windowColumn->addLayout(buttons);
    windowPane->setMinimumHeight(73);

    displayTableView_ = makeTable(splitView_, "displayTableView");
    displayTableView_->setSelectionMode(QAbstractItemView::NoSelection);   // its rows are never selected
    displayTableView_->setMinimumHeight(180);
    // The order sets the indexes: the window pane is size 0, the one that proposeSplitPosition
    // compares and sets.
    splitView_->addWidget(windowPane);
    splitView_->addWidget(displayTableView_);

    fullscreenView_ = new ProjCanvasFullscreenView(this);
    fullscreenView_->setFullscreenController(controller);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitView_, 1);
    layout->addWidget(fullscreenView_, 1);

    auto weak = controller_;
    windowRows_ = new RowsModel([weak] {
        const auto c = weak.lock();
        // The 64-bit count is cut to the range 0 to 1048576 before it becomes an int, so it can
        // neither go negative nor overflow.
        return c ? int(std::clamp<qint64>(c->numberOfRowsInWindowTable(), 0, 1 << 20)) : 0;
    }, this);
    displayRows_ = new RowsModel([weak] {
        const auto c = weak.lock();
        return c ? int(std::clamp<qint64>(c->numberOfRowsInDisplayTable(), 0, 1 << 20)) : 0;
    }, this);
    windowTableView_->setModel(windowRows_);
    displayTableView_->setModel(displayRows_);

    // setModel gives a view a new selection model, so this connection has to come after it.
    connect(windowTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const auto c = controller_.lock();
        // reloadWindowTableView raises this flag while it rebuilds the rows; without the test, a
        // selection restored by code would reach the controller as if the user had made it.
        if (!c || c->ignoreTableSelectionChangeActions())
            return;
        const auto rows = windowTableView_->selectionModel()->selectedRows();
        c->windowTableSelectionDidChange(rows.isEmpty() ? -1 : rows.first().row());
    });
    connect(newButton_, &QPushButton::clicked, this, [this] {
        if (const auto c = controller_.lock())
            c->newClicked();
    });
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (const auto c = controller_.lock())
            c->deleteClicked();
    });
    connect(splitView_, &QSplitter::splitterMoved, this, [this](int pos, int) { proposeSplitPosition(pos); });

    if (controller)
        controller->setDelegate(forwarder_);
    reloadWindowTableView();
    reloadDisplayTableView();
}

ProjCanvasFullscreenPanel::~ProjCanvasFullscreenPanel()
{
    // Another panel may have set its own forwarder on the same controller since; that one must
    // stay.
    if (const auto c = controller_.lock(); c && c->delegate() == forwarder_)
        c->setDelegate({});
}

// Order matters: the reset drops the old cells and the selection, the new cells are then
// installed, and the controller's last row is selected at the end. The flag is lowered after that,
// so later clicks count again. The focus goes back to the table last, as the method returns.
void ProjCanvasFullscreenPanel::reloadWindowTableView()
{
    const auto c = controller_.lock();
    if (c)
        c->setIgnoreTableSelectionChangeActions(true);
    const KeepFocus keep(windowTableView_);
    windowRows_->reset();
    installWindowCells();
    QItemSelectionModel* selection = windowTableView_->selectionModel();
    // The last row can lie past the end, for example 2 when 2 rows remain; the table is then left
    // without a selection.
    const qint64 row = c ? c->lastSelectedRow() : -1;
    if (row >= 0 && row < windowRows_->rowCount())
        selection->select(windowRows_->index(int(row), 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clearSelection();
    if (c)
        c->setIgnoreTableSelectionChangeActions(false);
}

void ProjCanvasFullscreenPanel::reloadDisplayTableView()
{
    const KeepFocus keep(displayTableView_);
    displayRows_->reset();
    installDisplayCells();
    fullscreenView_->update();
}

void ProjCanvasFullscreenPanel::installWindowCells()
{
    const auto c = controller_.lock();
    for (int r = 0; r < windowRows_->rowCount(); ++r) {
        auto* cell = new PCFWinTableCellView;
        cell->setRepObj(c ? c->windowModelForRow(r) : nullptr);
        cell->setFullscreenController(controller_);
        cell->reloadData();
        // setIndexWidget hands the cell to the table, which deletes it when the model is reset or
        // another widget takes its place.
        windowTableView_->setIndexWidget(windowRows_->index(r, 0), cell);
    }
}

void ProjCanvasFullscreenPanel::installDisplayCells()
{
    const auto c = controller_.lock();
    if (!c)
        return;
    for (int r = 0; r < displayRows_->rowCount(); ++r) {
        auto* cell = new PCFDisplayTableCellView;
        // The cell gets the controller as a weak delegate, so a cell does not keep it alive.
        cell->setModel(c->displayModelForRow(r), std::weak_ptr<ProjCanvasFullscreenDisplayTableCellViewDelegate>(c));
        displayTableView_->setIndexWidget(displayRows_->index(r, 0), cell);
    }
}

// Sets both pane heights from the limited position. With a height of 400, a proposed 300 becomes
// 211 and the lower pane gets 400 - 9 - 211 = 180; a proposed 50 becomes 73. Nothing is set when
// the upper pane already has that height, and the lower height is held at 0 or more.
void ProjCanvasFullscreenPanel::proposeSplitPosition(int position)
{
    const int total = splitView_->height();
    const int constrained = int(ProjCanvasFullscreenController::constrainSplitPosition(position, total));
    const QList<int> sizes = splitView_->sizes();
    if (sizes.size() == 2 && sizes.first() == constrained)
        return;
    splitView_->setSizes({constrained, std::max(0, total - kHandleWidth - constrained)});
}

// Puts the present upper height through the limits again, because a new total height moves the
// lowest position the divider may take.
void ProjCanvasFullscreenPanel::splitViewFrameChanged()
{
    const QList<int> sizes = splitView_->sizes();
    if (!sizes.isEmpty())
        proposeSplitPosition(sizes.first());
}

// The zero timer runs from the event loop, and as it is tied to the panel it is dropped if the
// panel is destroyed first.
void ProjCanvasFullscreenPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After the layout has given the split its new frame.
    QTimer::singleShot(0, this, [this] { splitViewFrameChanged(); });
}

// A key that a focused child leaves unaccepted travels up its parents to this method. It is marked
// accepted before the router gets it, so unless the router changes that, it goes no further.
void ProjCanvasFullscreenPanel::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    UIItemKeyRouter::keyPressed(event);
}

void ProjCanvasFullscreenPanel::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    UIItemKeyRouter::keyPressed(event);
}
