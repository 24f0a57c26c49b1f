/*
 * Builds the layer list's panel and keeps its outline in step with the canvas's layer tree.
 * reloadData carries the open groups, the selection and the current row over a model reload, then
 * makeCells puts widgets on the rows, while reloadCells lets the widgets already there read their
 * items again. A reload that comes while a name is being typed is held back by a flag, and the
 * cell's editing-ended handler queues it for later. A second flag keeps the selection changes of a
 * reload from the layer list. The handlers lock the weak list pointer at each call and do nothing
 * once the list is gone.
 */
#include "render/layers/panels/ProjLayersView.h"

#include "app/canvas/Canvas.h"
#include "platform/sprites/PLSprite.h"
#include "render/layers/ProjLayers.h"
#include "render/layers/panels/ProjLayersOutlineModel.h"
#include "render/layers/panels/ProjLayersTableCellView.h"
#include "render/layers/panels/ProjLayersTableThumbCellView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/windows/BottomBarDelegateProtocol.h"
#include "ui/workspace/windows/BottomBarPlusMinusSprocket.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <set>

// ---- Outline rows

int ProjLayersOutlineView::rowForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || !model())
        return -1;
    // Rows are compared by their first column, so an index in a thumbnail column finds the same
    // row as the name beside it.
    const QModelIndex wanted = index.siblingAtColumn(0);
    int row = 0;
    // indexBelow steps over visible rows, so a closed group counts as one: with the canvas, a
    // closed group and then a layer, the layer is row 2.
    for (QModelIndex i = model()->index(0, 0, QModelIndex()); i.isValid(); i = indexBelow(i), ++row)
        if (i == wanted)
            return row;
    // A valid index inside a closed group ends here, as it has no visible row.
    return -1;
}

QModelIndex ProjLayersOutlineView::indexAtRow(int row) const
{
    if (row < 0 || !model())
        return QModelIndex();
    // Walks down from the canvas row. Past the last row indexBelow gives an invalid index, which
    // ends the loop and is the answer for a row that is too large.
    QModelIndex i = model()->index(0, 0, QModelIndex());
    for (int r = 0; i.isValid() && r < row; ++r)
        i = indexBelow(i);
    return i;
}

int ProjLayersOutlineView::numberOfRows() const
{
    // The canvas row is counted too; without a model the answer is 0.
    int rows = 0;
    if (model())
        for (QModelIndex i = model()->index(0, 0, QModelIndex()); i.isValid(); i = indexBelow(i))
            ++rows;
    return rows;
}

void ProjLayersOutlineView::setLayerRowHeight(int height)
{
    // Kept here as well as in the model, because reloadData copies this value back into the model
    // before it reloads.
    rowHeight_ = height;
    if (auto* m = dynamic_cast<ProjLayersOutlineModel*>(model()))
        m->rowHeight = height;
    // Writing the model's field tells the view nothing, so the layout is asked for here; it runs
    // later, from the event loop.
    scheduleDelayedItemsLayout();
}

// ---- Panel

class ProjLayersView::BarDelegate : public BottomBarDelegateProtocol {
public:
    // Holds the list weakly, as the panel does, so the bar cannot keep a closed list alive.
    explicit BarDelegate(std::weak_ptr<ProjLayers> list) : list_(std::move(list)) {}
    void barPlusSpriteAction(BottomBarPlusMinus*, PLSprite& sprite) override
    {
        if (const auto l = list_.lock())
            l->barPlusSpriteAction(sprite.lastActionType());
    }
    void barMinusSpriteAction(BottomBarPlusMinus*, PLSprite& sprite) override
    {
        if (const auto l = list_.lock())
            l->barMinusSpriteAction(sprite.lastActionType());
    }

private:
    std::weak_ptr<ProjLayers> list_;
};

// The list must not be null: its button and fader objects are used at once, before anything goes
// through the weak pointer.
ProjLayersView::ProjLayersView(const std::shared_ptr<ProjLayers>& list, QWidget* parent)
    : QWidget(parent), list_(list)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    inspectCanvasButton_ = new PLButton(this);
    // The list's object can outlive this widget, so the destructor takes the control off again;
    // the same goes for the fader.
    list->inspectCanvasButton()->addView(inspectCanvasButton_);
    inspectCanvasButton_->setPreventClickInspect(true);
    masterFader_ = new PLSliderControl(this);
    list->masterFader()->addView(masterFader_);
    rowHeightSlider_ = new QSlider(Qt::Horizontal, this);
    // setRange may move the slider's value and emit valueChanged. The slider is connected further
    // down, so this does not reach the list.
    rowHeightSlider_->setRange(ProjLayers::kMinRowHeight, ProjLayers::kMaxRowHeight);
    rowHeightSlider_->setMaximumWidth(80);
    rowHeightSlider_->setToolTip(QStringLiteral("Row Height"));
    top->addWidget(inspectCanvasButton_);
    top->addWidget(masterFader_, 1);
    top->addWidget(rowHeightSlider_);
    column->addLayout(top);

    model_ = new ProjLayersOutlineModel(list_, this);
    outline_ = new ProjLayersOutlineView(this);
    outline_->setModel(model_);
    // The model has no notion of which rows are visible, so it asks the outline.
    model_->rowForIndex = [this](const QModelIndex& index) { return outline_->rowForIndex(index); };
    // Lets the tree measure one row and use that height for the others, which holds because the
    // model gives the rows one shared height.
    outline_->setUniformRowHeights(true);
    outline_->setExpandsOnDoubleClick(false);   // a double click edits the name
    outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline_->setSelectionBehavior(QAbstractItemView::SelectRows);
    outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);   // the name cell edits
    outline_->setDragEnabled(true);
    outline_->setAcceptDrops(true);
    outline_->setDropIndicatorShown(true);
    outline_->setDragDropMode(QAbstractItemView::DragDrop);
    outline_->setDefaultDropAction(Qt::MoveAction);
    outline_->header()->setStretchLastSection(false);
    outline_->header()->setSectionResizeMode(ProjLayersOutlineModel::NameColumn, QHeaderView::Stretch);
    column->addWidget(outline_, 1);

    bar_ = new BottomBarPlusMinusSprocket(this);
    bar_->setFixedHeight(20);
    barDelegate_ = std::make_shared<BarDelegate>(list_);
    bar_->setDelegate(barDelegate_);
    column->addWidget(bar_);

    // The layer menu: the sprocket and every name cell's menu button pop it up.
    layerMenu_ = new QMenu(this);
    // The operation is copied into the slot, and the list is locked for as long as the operation
    // runs.
    const auto add = [this](const QString& title, std::function<void(ProjLayers&)> op) {
        QAction* a = layerMenu_->addAction(title);
        connect(a, &QAction::triggered, this, [this, op] {
            if (const auto l = list_.lock())
                op(*l);
        });
    };
    add(QStringLiteral("New Layer"), [](ProjLayers& l) { l.createLayer(true); });
    add(QStringLiteral("Group Selected Layers"), [](ProjLayers& l) { l.groupSelectedLayers(); });
    add(QStringLiteral("Duplicate Layer"), [](ProjLayers& l) { l.duplicateSelectedLayer(); });
    layerMenu_->addSeparator();
    add(QStringLiteral("Copy Layers"), [](ProjLayers& l) { l.copyLayerUsed(); });
    add(QStringLiteral("Paste into New Layer"), [](ProjLayers& l) { l.pasteIntoNewLayer(); });
    layerMenu_->addSeparator();
    add(QStringLiteral("Delete Layer"), [](ProjLayers& l) { l.deleteSelectedLayer(); });
    bar_->setSprocketMenu(layerMenu_);

    // setModel creates the selection model, so this connection has to come after it. A later
    // setModel would leave it on the old one.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // A reload clears and rebuilds the selection; the list must not take those steps for the
        // user's choice.
        if (reloading_)
            return;
        if (const auto l = list_.lock())
            l->outlineViewSelectionDidChange();
    });
    connect(rowHeightSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (const auto l = list_.lock())
            l->rowHeightSliderUsed(value);
    });
    // Members of a closed group have no cells yet; they get them when the group opens, by hand or
    // from reloadData.
    connect(outline_, &QTreeView::expanded, this, [this](const QModelIndex& index) { makeCells(index); });
}

ProjLayersView::~ProjLayersView()
{
    // The child controls are still alive here, as QWidget's destructor deletes them after this
    // body; they have to leave the list's objects before that.
    if (const auto l = list_.lock()) {
        if (l->inspectCanvasButton())
            l->inspectCanvasButton()->removeView(inspectCanvasButton_);
        if (l->masterFader())
            l->masterFader()->removeView(masterFader_);
    }
}

void ProjLayersView::reloadData()
{
    // Remaking the rows would drop what the user is typing: until the edit ends, the cells only
    // re-read their items.
    for (QModelIndex i = model_->index(0, 0, QModelIndex()); i.isValid(); i = outline_->indexBelow(i))
        if (auto* cell = dynamic_cast<ProjLayersTableCellView*>(outline_->indexWidget(i)); cell && cell->editing()) {
            // The flag is what the cell's editing-ended handler looks for when the typing is over.
            reloadHeldBack_ = true;
            reloadCells();
            return;
        }
    // Lowered before the work, so a queued reload that finds it down does nothing.
    reloadHeldBack_ = false;
    // Groups stay open across a reload; they are known by name, the items may be new.
    std::set<QString> open;
    // Visible rows only: an open group inside a closed one is not noted, so it is not reopened
    // below.
    for (QModelIndex i = model_->index(0, 0, QModelIndex()); i.isValid(); i = outline_->indexBelow(i))
        if (outline_->isExpanded(i))
            if (const auto item = model_->itemForIndex(i))
                open.insert(item->layerName());
    // The shared pointers keep removed items alive until the lookups below, which go by address; a
    // new item cannot take an old one's address meanwhile.
    const auto selected = [this] {
        QList<std::shared_ptr<LayerTreeItem>> items;
        for (const QModelIndex& index : outline_->selectionModel()->selectedRows(0))
            if (const auto item = model_->itemForIndex(index))
                items.append(item);
        return items;
    }();
    const auto current = model_->itemForIndex(outline_->currentIndex());

    reloading_ = true;
    model_->rowHeight = outline_->rowHeight();
    model_->reload(Canvas::mainCanvas());
    const QModelIndex canvasRow = model_->index(0, 0, QModelIndex());
    if (canvasRow.isValid())
        outline_->expand(canvasRow);
    // Goes through closed rows as well. The group check matters because a plain layer may now bear
    // the name of a group that was open.
    std::function<void(const QModelIndex&)> reopen = [&](const QModelIndex& parent) {
        for (int r = 0; r < model_->rowCount(parent); ++r) {
            const QModelIndex child = model_->index(r, 0, parent);
            const auto item = model_->itemForIndex(child);
            if (item && item->groupFlag() && open.count(item->layerName()))
                outline_->expand(child);
            reopen(child);
        }
    };
    if (canvasRow.isValid())
        reopen(canvasRow);
    // Items that have left the tree give an invalid index and drop out. The range spans every
    // column because selectedRows, used at the next reload, reports a row only if all its columns
    // are selected.
    QItemSelection selection;
    for (const auto& item : selected) {
        const QModelIndex index = model_->indexForItem(item.get());
        if (index.isValid())
            selection.select(index, index.siblingAtColumn(ProjLayersOutlineModel::ColumnCount - 1));
    }
    outline_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without disturbing the selection just put back.
    if (const QModelIndex index = model_->indexForItem(current.get()); index.isValid())
        outline_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Opening rows above has already made some cells; this adds those still missing.
    makeCells(QModelIndex());
    reloading_ = false;
}

// Goes down into open rows only. A widget already in place is kept, so repeated calls do not make
// a second cell or drop an edit.
void ProjLayersView::makeCells(const QModelIndex& parent)
{
    for (int r = 0; r < model_->rowCount(parent); ++r) {
        const QModelIndex index = model_->index(r, 0, parent);
        const auto item = model_->itemForIndex(index);
        if (!outline_->indexWidget(index)) {
            auto* cell = new ProjLayersTableCellView;
            cell->setOutlineView(outline_, item);
            // Queued because the cell is still running its own handler and a reload may delete it.
            // The flag is tested again on arrival, since another reload may have done the work by
            // then.
            cell->setEditingEndedHandler([view = QPointer<ProjLayersView>(this)] {
                if (view && view->reloadHeldBack_)
                    QMetaObject::invokeMethod(view, [view] { if (view && view->reloadHeldBack_) view->reloadData(); },
                                              Qt::QueuedConnection);
            });
            // The outline takes ownership of the widget, hence no parent above.
            outline_->setIndexWidget(index, cell);
        }
        const QModelIndex rgb = index.siblingAtColumn(ProjLayersOutlineModel::RGBThumbColumn);
        if (!outline_->indexWidget(rgb)) {
            auto* cell = new ProjLayersTableRGBThumbCellView;
            cell->setOutlineView(outline_, item);
            outline_->setIndexWidget(rgb, cell);
        }
        // Made even while its column is hidden, so showing the column needs no reload.
        const QModelIndex alpha = index.siblingAtColumn(ProjLayersOutlineModel::AlphaThumbColumn);
        if (!outline_->indexWidget(alpha)) {
            auto* cell = new ProjLayersTableAlphaThumbCellView;
            cell->setOutlineView(outline_, item);
            outline_->setIndexWidget(alpha, cell);
        }
        if (outline_->isExpanded(index))
            makeCells(index);
    }
}

void ProjLayersView::reloadCells()
{
    // Members of closed groups are not visited. A column without a widget gives null, which both
    // casts pass over.
    for (QModelIndex i = model_->index(0, 0, QModelIndex()); i.isValid(); i = outline_->indexBelow(i))
        for (int c = 0; c < ProjLayersOutlineModel::ColumnCount; ++c) {
            QWidget* w = outline_->indexWidget(i.siblingAtColumn(c));
            if (auto* name = dynamic_cast<ProjLayersTableCellView*>(w))
                name->reloadData();
            else if (auto* thumb = dynamic_cast<ProjLayersTableThumbCellView*>(w))
                thumb->reloadData();
        }
}

void ProjLayersView::setColumnShown(int column, bool shown)
{
    outline_->setColumnHidden(column, !shown);
}

bool ProjLayersView::columnShown(int column) const
{
    return !outline_->isColumnHidden(column);
}

ProjLayersTableCellView* ProjLayersView::nameCellForItem(const LayerTreeItem* item) const
{
    // Null for an item outside the model, and also for a row whose cell was not made yet, such as
    // a member of a group never opened.
    const QModelIndex index = model_->indexForItem(item);
    return index.isValid() ? dynamic_cast<ProjLayersTableCellView*>(outline_->indexWidget(index)) : nullptr;
}

void ProjLayersView::setThumbColumnWidth(int width)
{
    // The header remembers a width set on a hidden section and uses it when the section is shown.
    outline_->header()->resizeSection(ProjLayersOutlineModel::RGBThumbColumn, width);
    outline_->header()->resizeSection(ProjLayersOutlineModel::AlphaThumbColumn, width);
}

void ProjLayersView::endEditing()
{
    // A reload asked for by an edit that ends here is queued, so the rows are not remade during
    // this walk.
    for (QModelIndex i = model_->index(0, 0, QModelIndex()); i.isValid(); i = outline_->indexBelow(i))
        if (auto* cell = dynamic_cast<ProjLayersTableCellView*>(outline_->indexWidget(i)))
            cell->abortEditing();
}
