/*
 * Passes the layer list's display requests on to the outline view and its item model, and finds
 * the workspace, undo manager and tab windows the list asks about. Row numbers travel one way: the
 * outline view turns a row into a model index, and the model turns the index into an item, which
 * may be null. Until listView has made the view, and again if Qt destroys it, view requests do
 * nothing and queries answer with an empty list or -1. The workspace is looked up on each call and
 * may be absent, so it is tested every time.
 */
#include "render/layers/panels/ProjLayersPanel.h"

#include "render/layers/LayerTabController.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "render/layers/panels/ProjLayersOutlineModel.h"
#include "render/layers/panels/ProjLayersView.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/InspObjectView.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>

namespace {

int outlineColumn(ProjLayersDisplay::ThumbColumn column)
{
    return column == ProjLayersDisplay::RGBThumbColumn ? ProjLayersOutlineModel::RGBThumbColumn
                                                       : ProjLayersOutlineModel::AlphaThumbColumn;
}

// Null when the tab has no panel or its panel sits in no window; tabIsInWindow and
// tabWindowSnapshot both rest on that null.
DragTabWindow* windowOf(const LayerTabController& tab)
{
    const auto panel = LayerTabPanels::existingPanelFor(&tab);
    return panel ? panel->dragTabWindow() : nullptr;
}

} // namespace

// The display is set here and not in the constructor, because a shared_ptr to the panel exists
// only once make_shared has returned.
std::shared_ptr<ProjLayersPanel> ProjLayersPanel::create(const std::shared_ptr<ProjLayers>& list)
{
    auto panel = std::make_shared<ProjLayersPanel>(list);
    list->setDisplay(panel);
    return panel;
}

ProjLayersPanel::ProjLayersPanel(std::shared_ptr<ProjLayers> list) : list_(std::move(list)) {}

ProjLayersPanel::~ProjLayersPanel()
{
    // The QPointer is null if Qt has already destroyed the view, and deleting null does nothing,
    // so the view is never deleted twice.
    delete view_.data();
}

ProjLayersView* ProjLayersPanel::view() const
{
    return view_.data();
}

QWidget* ProjLayersPanel::listView()
{
    if (!view_) {
        // view_ is set before the list wakes, so that display calls made while it wakes reach the
        // view and a nested listView does not build a second one. If the view is destroyed later,
        // the next call builds a new one and wakes the list again.
        view_ = new ProjLayersView(list_);
        list_->awakeFromNib();
    }
    return view_;
}

void ProjLayersPanel::reloadOutline()
{
    if (view_)
        view_->reloadData();
}

void ProjLayersPanel::reloadCells()
{
    if (view_)
        view_->reloadCells();
}

void ProjLayersPanel::endEditing()
{
    if (view_)
        view_->endEditing();
}

void ProjLayersPanel::setThumbColumnShown(ThumbColumn column, bool shown)
{
    if (view_)
        view_->setColumnShown(outlineColumn(column), shown);
}

void ProjLayersPanel::applyRowHeight(qint64 height)
{
    if (!view_)
        return;
    view_->outlineView()->setLayerRowHeight(int(height));
    // Keeps the thumb columns at 16:9. Multiplying before dividing matters in integers: a height
    // of 18 gives 2880 / 90 = 32, and 20 gives 35, whereas 160 / 90 taken first would be 1.
    view_->setThumbColumnWidth(int(height * 160 / 90));
}

void ProjLayersPanel::showRowHeight(qint64 height)
{
    if (!view_ || !view_->rowHeightSlider())
        return;
    // With its signals blocked, the slider shows the height without reporting it as a change by
    // the user. The clamp keeps a 64-bit height from wrapping when it is cut to int.
    const QSignalBlocker block(view_->rowHeightSlider());
    view_->rowHeightSlider()->setValue(int(std::clamp<qint64>(height, INT_MIN, INT_MAX)));
}

QList<std::shared_ptr<LayerTreeItem>> ProjLayersPanel::selectedItems() const
{
    QList<std::shared_ptr<LayerTreeItem>> items;
    if (!view_)
        return items;
    ProjLayersOutlineView* outline = view_->outlineView();
    QModelIndexList rows = outline->selectionModel()->selectedRows(0);
    // The selection model promises no visual order, so the indexes are sorted by outline row, top
    // to bottom. Items whose layer has gone are left out, so the result can be shorter than the
    // selection.
    std::sort(rows.begin(), rows.end(),
              [outline](const QModelIndex& a, const QModelIndex& b) { return outline->rowForIndex(a) < outline->rowForIndex(b); });
    for (const QModelIndex& index : rows)
        if (const auto item = view_->model()->itemForIndex(index))
            items.append(item);
    return items;
}

QList<std::shared_ptr<LayerTreeItem>> ProjLayersPanel::itemsAtRows(const QList<int>& rows) const
{
    QList<std::shared_ptr<LayerTreeItem>> items;
    if (!view_)
        return items;
    // Keeps the order and any repeats of the given rows; a row without a live item is skipped, so
    // positions in the result need not match those in the argument.
    for (int row : rows)
        if (const auto item = view_->model()->itemForIndex(view_->outlineView()->indexAtRow(row)))
            items.append(item);
    return items;
}

int ProjLayersPanel::currentRow() const
{
    return view_ ? view_->outlineView()->rowForIndex(view_->outlineView()->currentIndex()) : -1;
}

void ProjLayersPanel::selectRow(int row)
{
    if (!view_)
        return;
    const QModelIndex index = view_->outlineView()->indexAtRow(row);
    if (!index.isValid())
        return;
    // Changes the selection only: select leaves the current index where it was, so currentRow does
    // not follow, unlike after selectItem. An unknown row returns above and keeps the old
    // selection.
    view_->outlineView()->selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->outlineView()->scrollTo(index);
}

void ProjLayersPanel::selectItem(const std::shared_ptr<LayerTreeItem>& item)
{
    if (!view_ || !item)
        return;
    ProjLayersOutlineView* outline = view_->outlineView();
    ProjLayersOutlineModel* model = view_->model();
    // Expand the closed ancestors from the outermost inwards, each without its children.
    QList<QModelIndex> closed;
    // Starts at the parent, so the item's own row is not expanded. An item the model does not know
    // has an invalid index, whose parent is invalid too, and the loop ends at once.
    for (QModelIndex index = model->indexForItem(item.get()).parent(); index.isValid(); index = index.parent())
        if (!outline->isExpanded(index))
            closed.prepend(index);
    for (const QModelIndex& index : closed)
        outline->expand(index);
    const QModelIndex index = model->indexForItem(item.get());
    if (!index.isValid())
        return;
    outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline->scrollTo(index);
}

void ProjLayersPanel::clearSelection()
{
    if (view_)
        view_->outlineView()->clearSelection();
}

void ProjLayersPanel::showLayersTab()
{
    // Acts only if this panel is the Layers tab of the main workspace; a panel installed elsewhere
    // or not at all leaves the tabs alone.
    if (const auto workspace = WorkspaceInspector::mainInstance();
        workspace && workspace->tabList(WorkspaceInspector::LayersTab).get() == this)
        workspace->makeVisibleAndShowTab(WorkspaceInspector::LayersTab);
}

void ProjLayersPanel::flashCopied(bool pasted)
{
    const auto workspace = WorkspaceInspector::mainInstance();
    InspObjectView* view = workspace ? workspace->objectView() : nullptr;
    if (!view)
        return;
    if (pasted)
        view->setNeedsPasteFlashRedraw();
    else
        view->setNeedsCopyFlashRedraw();
}

PLUndoManager* ProjLayersPanel::undoManager() const
{
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace ? workspace->undoManager() : nullptr;
}

bool ProjLayersPanel::tabIsInWindow(const LayerTabController& tab) const
{
    return windowOf(tab) != nullptr;
}

bool ProjLayersPanel::refreshInspector(const std::shared_ptr<InspectorPaneProtocol>& inspector)
{
    // The cast gives null for a null inspector or one of another kind, and the answer is then
    // false.
    const auto object = std::dynamic_pointer_cast<InspectorObject>(inspector);
    return object && object->refresh();
}

QVariantMap ProjLayersPanel::tabWindowSnapshot(const LayerTabController& tab) const
{
    DragTabWindow* window = windowOf(tab);
    return window ? window->createSnapshot() : QVariantMap();
}

void ProjLayersPanel::openTabWindow(const QVariantMap& windowSnapshot)
{
    // An empty snapshot is what tabWindowSnapshot gives for a tab without a window, so passing it
    // back here opens nothing. A window that already matches is not made twice.
    if (windowSnapshot.isEmpty() || DragTabWindow::findWindowMatchingSnapshot(windowSnapshot))
        return;
    if (DragTabWindow* window = DragTabWindow::createWithSnapshot(windowSnapshot)) {
        window->show();
        window->raise();
    }
}
