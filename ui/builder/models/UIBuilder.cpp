/*
 * Keeps an ordered, keyed collection of interface items and connects it to a view, an inspector,
 * snapshots and undo. The lists, selection, grid values and triggered tables live in helper
 * objects; the methods here mostly check for a deleted builder, change a helper and then pass view
 * work to the main thread. A control's action comes back through the "used" methods into the
 * triggered tables, from which a host takes the changes. Undo steps hold keys and records instead
 * of items, and register their opposite when they run.
 */
#include "ui/builder/models/UIBuilder.h"

#include "platform/foundation/MainThread.h"
#include "ui/builder/models/SrcCompositionElement.h"
#include "ui/builder/models/UIBuilderSnapshotForm.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>

const QString UIBuilder::kGridModeKey = QString::fromLatin1(UIBuilderSnapshotForm::kGridMode);
const QString UIBuilder::kGridSizeKey = QString::fromLatin1(UIBuilderSnapshotForm::kGridSize);
const QString UIBuilder::kAddUIItemActionName = QStringLiteral("Add UI Item");
const QString UIBuilder::kDeleteUIItemActionName = QStringLiteral("Delete UI Item");

namespace {
// Stricter than QRectF::isNull, which looks at the width and height alone: an empty rect at (5, 0)
// is not zero here.
bool isZero(const QRectF& r)
{
    return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0;
}
} // namespace

std::shared_ptr<UIBuilder> UIBuilder::create()
{
    std::shared_ptr<UIBuilder> builder(new UIBuilder());
    builder->generalInit();
    return builder;
}

UIBuilder::UIBuilder() = default;

UIBuilder::~UIBuilder()
{
    if (!deleted())
        UIBuilder::prepareToBeDeleted();
}

void UIBuilder::generalInit() {}

QString UIBuilder::description() const
{
    return QStringLiteral("<UIBuilder %1>").arg(itemCount());
}

void UIBuilder::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Inspection ends while the builder still counts as live. From the destructor the lock gives
    // null, since no shared owner is left, and this step is skipped.
    if (inspected())
        if (auto self = weak_from_this().lock())
            uninspectThisObject(self);
    for (const auto& item : itemArray())
        item->prepareToBeDeleted();
    // Raised only after the items are torn down. From here on the methods that test deleted()
    // return early, and main-thread steps still waiting in _onMain do nothing.
    deleted_.store(true);
    selection_.clearAll();
}

// ---- view

void UIBuilder::setView(const std::weak_ptr<UIBuilderViewProtocol>& view)
{
    std::lock_guard<std::mutex> lock(viewLock_);
    view_ = view;
}

std::shared_ptr<UIBuilderViewProtocol> UIBuilder::view() const
{
    // The strong pointer returned keeps the view alive for as long as the caller holds it, even if
    // another view is set meanwhile.
    std::lock_guard<std::mutex> lock(viewLock_);
    return view_.lock();
}

QSizeF UIBuilder::frameSize() const
{
    std::lock_guard<std::mutex> lock(viewLock_);
    return frameSize_;
}

void UIBuilder::setFrameSize(const QSizeF& size)
{
    std::lock_guard<std::mutex> lock(viewLock_);
    frameSize_ = size;
}

// Runs fn at once on the main thread and posts it otherwise, so a caller cannot count on it having
// run on return. No caller may hold viewLock_, because the step takes it through view(). fn gets a
// null view when none is set and has to check for it.
void UIBuilder::_onMain(std::function<void(UIBuilder& builder, UIBuilderViewProtocol* view)> fn) const
{
    std::weak_ptr<const UIBuilder> weak = weak_from_this();
    auto step = [weak, fn = std::move(fn)] {
        // Tested when the step runs, not when it is posted, as the builder may be torn down or
        // gone while the step waits.
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        auto view = self->view();
        fn(const_cast<UIBuilder&>(*self), view.get());
    };
    if (isMainThread())
        step();
    else
        runOnMain(std::move(step));
}

void UIBuilder::_tellItemAdded(const std::shared_ptr<UIBuilderItem>& item)
{
    // Held weakly so that an item deleted before the step reaches the main thread gets no widget.
    std::weak_ptr<UIBuilderItem> weakItem = item;
    _onMain([weakItem](UIBuilder& builder, UIBuilderViewProtocol* view) {
        auto item = weakItem.lock();
        if (view && item && !item->deleted())
            view->builderItemAdded(&builder, item);
    });
}

void UIBuilder::_tellItemsRemoved(const UIBuilderItemList& items)
{
    if (items.isEmpty())
        return;
    // Removal runs for a deleted builder too: its widgets must go whatever state it is in.
    std::weak_ptr<const UIBuilder> weak = weak_from_this();
    // The items are captured strongly: they have already left the lists, and this copy keeps them
    // alive until the view has dropped their widgets.
    auto step = [weak, items] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto view = self->view())
            for (const auto& item : items)
                view->builderItemRemoved(const_cast<UIBuilder*>(self.get()), item);
    };
    if (isMainThread())
        step();
    else
        runOnMain(std::move(step));
}

void UIBuilder::autoPositionInterface()
{
    _onMain([](UIBuilder& builder, UIBuilderViewProtocol* view) {
        if (view)
            view->builderNeedsLayout(&builder);
    });
}

void UIBuilder::setNeedsDisplay()
{
    _onMain([](UIBuilder& builder, UIBuilderViewProtocol* view) {
        if (view)
            view->builderNeedsDisplay(&builder);
    });
}

// ---- create family

std::shared_ptr<UIBuilderItem> UIBuilder::_createItem(const QString& key, double initialHeight, UIBuilderSideList sideList,
                                                      const std::function<std::shared_ptr<UIBuilderItem>()>& make,
                                                      const std::function<void(const std::shared_ptr<UIBuilderItem>& item)>& configure)
{
    // A key already in use gives null instead of a second item. Callers must be ready for null,
    // also when make returns nothing.
    if (key.isNull() || deleted() || !isKeyUnique(key))
        return nullptr;
    // A frame 200 wide with pads of 10 on both sides gives 180. Before the view has reported a
    // size the difference can be negative, and the width is then 0.
    const double width = std::max(0.0, frameSize().width() - lPad() - rPad());
    std::shared_ptr<UIBuilderItem> item = make ? make() : nullptr;
    if (!item)
        return nullptr;
    item->setFrame(QRectF(lPad(), 0, width, initialHeight));
    item->setStackedHeight(initialHeight);
    // The key is passed separately because the item does not bear it until the next step.
    lists_.append(item, key, sideList);
    item->setKey(key);
    if (configure)
        configure(item);
    item->setUIItemDescription(uiItemDescription());
    // The view makes its widget from a configured item.
    _tellItemAdded(item);
    return item;
}

namespace {
// The builder is the item's target; the item's action reports the builder item through `used`
// while it lives.
void bindAction(UIBuilder& builder, const std::shared_ptr<UIBuilderItem>& item, void (UIBuilder::*used)(UIBuilderItem*))
{
    // The cast is unchecked, so the item must be a UIBuilderControlItem.
    auto control = std::static_pointer_cast<UIBuilderControlItem>(item);
    // Needs a builder owned by a shared_ptr; shared_from_this throws otherwise, so controls cannot
    // be created from a constructor.
    control->object()->setTarget(builder.shared_from_this());
    // A strong capture could let the control's own action keep the item alive after its removal.
    std::weak_ptr<UIBuilderItem> weakItem = item;
    control->object()->setAction([weakItem, used](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        auto b = std::dynamic_pointer_cast<UIBuilder>(target);
        auto reporting = weakItem.lock();
        if (b && reporting)
            (b.get()->*used)(reporting.get());
    });
}
} // namespace

// Shared path of the four control makers: the type gives the item, configure its first settings,
// and used the method that its action reports to. The controls start 17 high and belong to no side
// list.
template <class T>
std::shared_ptr<T> UIBuilder::_createControl(const QString& key, const std::function<void(T& item)>& configure,
                                             void (UIBuilder::*used)(UIBuilderItem*))
{
    // The second lambda captures this and configure by reference, which holds because _createItem
    // calls it before returning and does not keep it.
    auto item = _createItem(
        key, 17, UIBuilderSideList::None, [] { return std::shared_ptr<UIBuilderItem>(T::create()); },
        [this, &configure, used](const std::shared_ptr<UIBuilderItem>& made) {
            if (configure)
                configure(static_cast<T&>(*made));
            // Bound after configure, so nothing set there can be reported as a use.
            bindAction(*this, made, used);
        });
    return std::static_pointer_cast<T>(item);
}

std::shared_ptr<UIBuilderSliderItem> UIBuilder::createSliderForKey(const QString& key)
{
    return _createControl<UIBuilderSliderItem>(key, [&key](UIBuilderSliderItem& item) {
        item.slider()->setSliderName(key);
    }, &UIBuilder::sliderUsed);
}

std::shared_ptr<UIBuilderButtonItem> UIBuilder::createButtonForKey(const QString& key)
{
    return _createControl<UIBuilderButtonItem>(key, [&key](UIBuilderButtonItem& item) {
        item.button()->setTitle(key);
        item.button()->setTitle2(key);
        item.button()->setButtonType(1);
    }, &UIBuilder::buttonUsed);
}

// Differs from createButtonForKey in the button type and in the callback, which records a fixed
// pair of values instead of the button's state.
std::shared_ptr<UIBuilderButtonItem> UIBuilder::createMomentaryButtonForKey(const QString& key)
{
    return _createControl<UIBuilderButtonItem>(key, [&key](UIBuilderButtonItem& item) {
        item.button()->setTitle(key);
        item.button()->setTitle2(key);
        item.button()->setButtonType(0);
    }, &UIBuilder::momentaryButtonUsed);
}

std::shared_ptr<UIBuilderPopUpItem> UIBuilder::createPopUpButtonForKey(const QString& key)
{
    // No settings are needed, so configure is an empty function, which _createControl tests for
    // before calling.
    return _createControl<UIBuilderPopUpItem>(key, {}, &UIBuilder::popUpButtonUsed);
}

// ---- items and keys

void UIBuilder::moveItemToIndex(std::int32_t from, std::int32_t to)
{
    const UIBuilderItemList items = itemArray();
    // Only the source index is checked against the list. A negative target becomes 0, so moving
    // from 2 to -3 puts the item first; the upper end is left to moveTo.
    if (deleted() || from < 0 || from >= items.size() || from == to)
        return;
    const auto& item = items.at(from);
    lists_.moveTo(item.get(), item->key(), std::max<std::int32_t>(to, 0));
}

// Unlike _createItem, this does not ask whether the key is taken, and it leaves the frame and key
// as the host set them.
void UIBuilder::addElement(const std::shared_ptr<UIBuilderItem>& element)
{
    if (!element || deleted() || !lists_.appendElement(element))
        return;
    element->setUIItemDescription(uiItemDescription());
    _tellItemAdded(element);
}

std::shared_ptr<UIBuilderItem> UIBuilder::elementForKey(const QString& key) const
{
    if (key.isNull() || deleted())
        return nullptr;
    return lists_.itemForKey(key);
}

bool UIBuilder::isKeyUnique(const QString& key) const
{
    // A deleted builder answers true, so code that goes on to add an item must test deleted()
    // itself, as _createItem does.
    return deleted() || !lists_.hasKey(key);
}

QString UIBuilder::uniqueKeyForBaseString(const QString& base) const
{
    if (base.isNull() || deleted())
        return QString();
    return isKeyUnique(base) ? base : lists_.firstFreeNumberedKey(base);
}

void UIBuilder::_reloadItemKeyArray()
{
    lists_.reloadKeys();
}

std::shared_ptr<PopUpElement> UIBuilder::createFontMenuElementForKey(const QString& key)
{
    const auto element = createPopUpElementForKey(key);
    if (!element)
        return nullptr;
    element->setOutputAsString(true);
    if (const auto popUp = element->popUpButton()) {
        // Emptied first, so that the items the element was created with do not remain when there
        // is no font menu.
        popUp->removeAllItems();
        const auto menu = UIBuilderSeams::fontMenuWithSearch(popUp);   // unset: an empty menu
        // Two tests: the seam may be unset, or it may be set and give no menu.
        if (menu && *menu)
            popUp->updateButtonMenuRepWithContentsOfMenuRep(*menu);
    }
    element->setKey(key);
    return element;
}

bool UIBuilder::isHostOwnedElement(const UIBuilderItem& item) const
{
    // The text-source, image-source and file elements: their hosts keep them across rebuilds.
    return dynamic_cast<const SrcCompositionElement*>(&item) || dynamic_cast<const FileElement*>(&item);
}

// Takes out every item, but tears down only those the builder owns; host-owned elements leave the
// lists and the view and stay usable. There is no check for a deleted builder, so the widgets of
// one are removed too.
void UIBuilder::clearInterface()
{
    setSelectedGridItem(nullptr);
    for (const auto& item : itemArray())
        if (!isHostOwnedElement(*item))
            item->prepareToBeDeleted();
    // Also needed after the call above, which does nothing on a deleted builder.
    selection_.clearAll();
    _tellItemsRemoved(lists_.clear());
    // The tables hold shared pointers to items, and would otherwise keep removed ones alive and
    // hand them to the host.
    triggered_.clear();
}

void UIBuilder::deleteItemAtIndex(std::int32_t index)
{
    if (deleted())
        return;
    // An element added by its host may share a created item's key: the key stays taken while an
    // item still bears it.
    const std::shared_ptr<UIBuilderItem> item = lists_.takeAt(index);
    if (!item)
        return;
    // The item is out of the lists and the selection before its teardown, so neither can hand out
    // a torn-down item.
    const bool wasSelected = selection_.forget(item.get());
    item->prepareToBeDeleted();
    if (wasSelected)
        setNeedsDisplay();
    // Told last; the list passed here keeps the item alive until the view has been called.
    _tellItemsRemoved({item});
}

void UIBuilder::deleteItemWithKey(const QString& key)
{
    if (key.isNull() || deleted())
        return;
    const std::int32_t index = lists_.indexOfKey(key);
    if (index >= 0)
        deleteItemAtIndex(index);
}

void UIBuilder::deleteItemsWithKeys(const QStringList& keys)
{
    if (deleted())
        return;
    // Each key is looked up afresh, because every deletion shifts the indexes behind it. Keys
    // without an item are skipped.
    for (const auto& key : keys)
        deleteItemWithKey(key);
}

// ---- lists

UIBuilderItemList UIBuilder::itemArray() const { return lists_.items(); }
std::vector<std::shared_ptr<UIBuilderItem>> UIBuilder::itemArrayUnshared() const { return lists_.itemsUnshared(); }
QStringList UIBuilder::itemKeyArray() const { return lists_.keys(); }
std::int32_t UIBuilder::itemCount() const { return lists_.count(); }
UIBuilderItemList UIBuilder::dedTapInputs() const { return lists_.dedTapInputs(); }
UIBuilderItemList UIBuilder::dedAudioTapInputs() const { return lists_.dedAudioTapInputs(); }
UIBuilderItemList UIBuilder::keltStructInputs() const { return lists_.keltStructInputs(); }

void UIBuilder::forEachItem(const std::function<bool(const std::shared_ptr<UIBuilderItem>& item)>& fn) const
{
    lists_.forEach(fn);
}

// ---- change callbacks

void UIBuilder::_recordChange(UIBuilderItem* item, const QVariantList& values)
{
    if (!item || deleted())
        return;
    // The lookup also supplies the ownership that the triggered table needs, since a raw pointer
    // could dangle before the host takes the entry.
    const std::shared_ptr<UIBuilderItem> shared = lists_.sharedItem(item);
    if (!shared)
        return;
    const QString key = shared->key();
    if (key.isNull())
        return;
    triggered_.record(key, shared, values);
}

void UIBuilder::sliderUsed(UIBuilderItem* item)
{
    if (auto slider = dynamic_cast<UIBuilderSliderItem*>(item))
        _recordChange(item, {slider->slider()->doubleValue()});
    else
        _recordChange(item);
}

void UIBuilder::buttonUsed(UIBuilderItem* item)
{
    // A button that is on records 1, one that is off records 0; an item of another type is
    // recorded without a value.
    if (auto button = dynamic_cast<UIBuilderButtonItem*>(item))
        _recordChange(item, {button->button()->boolValue() ? 1 : 0});
    else
        _recordChange(item);
}

// One click stands for a press and a release, recorded together as 1 and then 0.
void UIBuilder::momentaryButtonUsed(UIBuilderItem* item)
{
    // The item stores nothing and never fires on release, so its value would always read 0.
    _recordChange(item, dynamic_cast<UIBuilderButtonItem*>(item) ? QVariantList{1, 0} : QVariantList());
}

// Records that the pop-up was used, but not what was chosen.
void UIBuilder::popUpButtonUsed(UIBuilderItem* item)
{
    _recordChange(item);
}

// ---- triggered tables

bool UIBuilder::storeAllVals() const { return triggered_.storeAllVals(); }
void UIBuilder::setStoreAllVals(bool store) { triggered_.setStoreAllVals(store); }
QHash<QString, std::shared_ptr<UIBuilderItem>> UIBuilder::triggeredItems() const { return triggered_.items(); }
QHash<QString, QVariantList> UIBuilder::triggeredItemVals() const { return triggered_.values(); }
QHash<QString, std::shared_ptr<UIBuilderItem>> UIBuilder::takeTriggeredItems() { return triggered_.takeItems(); }
QHash<QString, QVariantList> UIBuilder::takeTriggeredItemVals() { return triggered_.takeValues(); }

// ---- description and inspection

void UIBuilder::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(descriptionLock_);
        uiItemDescription_ = description;
    }
    // The lock is released by now. An item that asks the builder for its description while being
    // told would otherwise block on the same non-recursive mutex.
    for (const auto& item : itemArray())
        item->setUIItemDescription(description);
}

QString UIBuilder::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard<std::mutex> lock(descriptionLock_);
    return uiItemDescription_;
}

void UIBuilder::setInspected(bool inspected)
{
    // The exchange lets only one of several concurrent callers see the change from true to false,
    // so the items are uninspected once for it.
    const bool was = inspected_.exchange(inspected);
    if (was && !inspected)
        uninspectAllItems();
}

void UIBuilder::uninspectAllItems()
{
    UIBuilderInspection::uninspectItems(itemArray());
}

std::shared_ptr<InspectorPaneProtocol> UIBuilder::classInspectorInstance() { return UIBuilderInspection::inspector(); }
void UIBuilder::inspectThisObject(const std::shared_ptr<UIBuilder>& builder) { UIBuilderInspection::inspect(builder); }
void UIBuilder::inspectThisObjectToo(const std::shared_ptr<UIBuilder>& builder) { UIBuilderInspection::inspectToo(builder); }
void UIBuilder::uninspectThisObject(const std::shared_ptr<UIBuilder>& builder) { UIBuilderInspection::uninspect(builder); }
void UIBuilder::uninspectAll() { UIBuilderInspection::uninspectAll(); }
std::shared_ptr<MirxObject> UIBuilder::firstInspectedObject() { return UIBuilderInspection::firstInspectedObject(); }
void UIBuilder::uninspectAllUIItems() { UIBuilderInspection::uninspectAllUIItems(); }

void UIBuilder::_inspectorNeedsRefresh() const
{
    if (inspected())
        UIBuilderInspection::setNeedsRefresh();
}

// ---- grid fields

bool UIBuilder::gridMode() const { return grid_.mode(); }
bool UIBuilder::gridModeEditFlag() const { return grid_.editFlag(); }
QSizeF UIBuilder::gridSize() const { return grid_.size(); }
std::int32_t UIBuilder::gridRotate() const { return grid_.rotate(); }
std::pair<bool, QSizeF> UIBuilder::gridModeAndSize() const { return grid_.modeAndSize(); }
QSizeF UIBuilder::lastPushedGridSizeToViewFrame() const { return grid_.lastPushedSize(); }
void UIBuilder::setLastPushedGridSizeToViewFrame(const QSizeF& size) { grid_.setLastPushedSize(size); }
std::int32_t UIBuilder::advanceGridRotate() { return grid_.advanceRotate(); }

void UIBuilder::setGridMode(bool gridMode)
{
    if (deleted())
        return;
    // Setting the mode it already has ends here: no frame changes and the view is not told, so a
    // caller that needs a layout must ask for it.
    if (!grid_.setMode(gridMode))
        return;
    if (!gridMode) {
        setSelectedGridItem(nullptr);
        // Leaving the grid gives each item its stacked height back: one stretched to 60 in the
        // grid with a stacked height of 17 returns to 17. The position and width stay until the
        // layout requested below.
        for (const auto& item : itemArray()) {
            const QRectF frame = item->frame();
            item->setFrame(QRectF(frame.x(), frame.y(), frame.width(), item->stackedHeight()));
        }
    }
    _inspectorNeedsRefresh();
    _onMain([](UIBuilder& builder, UIBuilderViewProtocol* view) {
        if (!view)
            return;
        view->builderGridChanged(&builder);
        view->builderNeedsLayout(&builder);
        view->builderNeedsDisplay(&builder);
    });
}

void UIBuilder::setGridModeEditFlag(bool edit)
{
    if (deleted())
        return;
    const bool was = grid_.exchangeEditFlag(edit);
    // Done even when the flag was already off, so a call with false can be relied on to empty the
    // selection.
    if (!edit)
        setSelectedGridItem(nullptr);
    if (was != edit)
        setNeedsDisplay();
    _inspectorNeedsRefresh();
}

// Measures from the origin to the farthest right and bottom edges, not just the extent of the
// items. Grid frames (10, 10, 50, 20) and (100, 40, 30, 30) unite to (10, 10, 120, 60), which
// gives 130 by 70.
QSizeF UIBuilder::calculateMinGridSize() const
{
    if (deleted())
        return QSizeF(0, 0);
    QRectF united;
    forEachItem([&united](const std::shared_ptr<UIBuilderItem>& item) {
        // An all-zero frame counts as not placed and adds nothing; with no placed item the result
        // is 0 by 0.
        const QRectF frame = item->gridFrame();
        if (!isZero(frame))
            united = united.united(frame);
        return true;
    });
    if (united.isNull())
        return QSizeF(0, 0);
    return QSizeF(united.x() + united.width(), united.y() + united.height());
}

bool UIBuilder::setGridSize(const QSizeF& size)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (deleted() || !(size.width() > 0) || !(size.height() > 0))
        return false;
    const QSizeF minimum = calculateMinGridSize();
    // Each side is raised on its own: asking for 100 by 100 with a minimum of 130 by 70 stores 130
    // by 100. The stored size can therefore differ from the one asked for even when the result is
    // true.
    const QSizeF fitted(std::max(size.width(), minimum.width()), std::max(size.height(), minimum.height()));
    const std::optional<bool> changedInMode = grid_.setSize(fitted);
    if (!changedInMode)
        return false;
    // The mode that came with the change is carried along, as gridMode() could have changed by the
    // time the step runs.
    const bool mode = *changedInMode;
    _onMain([mode](UIBuilder& builder, UIBuilderViewProtocol* view) {
        if (view) {
            if (mode)
                view->builderGridChanged(&builder);
            view->builderNeedsDisplay(&builder);
        }
        // Outside the view test, so the inspector is refreshed for a builder without a view too.
        builder._inspectorNeedsRefresh();
    });
    return true;
}

// ---- grid selection

UIBuilderItemList UIBuilder::selectedItems() const { return selection_.items(); }
bool UIBuilder::isItemSelected(const UIBuilderItem* item) const { return selection_.contains(item); }

void UIBuilder::setSelectedGridItem(const std::shared_ptr<UIBuilderItem>& item)
{
    if (deleted())
        return;
    // A null item empties the selection, which is how other methods here clear it.
    selection_.setAlone(item);
    setNeedsDisplay();
}

void UIBuilder::selectThisGridItemToo(const std::shared_ptr<UIBuilderItem>& item)
{
    if (!item || deleted())
        return;
    selection_.add(item);
    setNeedsDisplay();
}

void UIBuilder::deselectThisGridItem(const std::shared_ptr<UIBuilderItem>& item)
{
    if (!item || deleted())
        return;
    if (selection_.remove(item))
        setNeedsDisplay();
}

void UIBuilder::selectGridItemsWithKeys(const QStringList& keys)
{
    if (deleted())
        return;
    const UIBuilderItemList items = itemArray();
    UIBuilderItemList selection;
    // The selection follows the order of the keys: "b", "a", "b" selects b and then a, each once.
    // Items sharing a key are all selected, and if no key matches, the selection becomes empty.
    for (const auto& key : keys)
        for (const auto& item : items)
            if (item->key() == key && indexOfBuilderItem(selection, item.get()) < 0)
                selection.append(item);
    selection_.set(selection);
    setNeedsDisplay();
}

void UIBuilder::deselectAllGridItems()
{
    if (deleted())
        return;
    if (!selection_.clear())
        setNeedsDisplay();
}

UIBuilderItemList UIBuilder::selectedItemsOnMD() const { return selection_.onMouseDown(); }
void UIBuilder::setSelectedItemsOnMD(const UIBuilderItemList& items) { selection_.setOnMouseDown(items); }

// ---- snapshot

QVariantMap UIBuilder::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = lists_.keyedSnapshots();
    // Read in one call, as two separate reads would leave room for a change in between.
    const auto [mode, size] = gridModeAndSize();
    UIBuilderSnapshotForm::insertGrid(snap, mode, size);
    return snap;
}

void UIBuilder::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const auto [gridMode, gridSize] = UIBuilderSnapshotForm::grid(snapshot);
    // Items load on the calling thread, before the grid step, because setGridSize measures their
    // grid frames to find the smallest size it may store.
    UIBuilderSnapshotForm::loadItems(snapshot, [this](const QString& key) { return elementForKey(key); });
    // Named captures: clang before 16 cannot capture a structured binding.
    _onMain([mode = gridMode, size = gridSize](UIBuilder& builder, UIBuilderViewProtocol*) {
        builder.setGridMode(mode);
        // A size that is not positive is refused, so the builder keeps its present one.
        builder.setGridSize(size);
        // Loading ends grid editing, and with it the selection.
        builder.setGridModeEditFlag(false);
        // Asked for explicitly because setGridMode stays silent when the grid was already on,
        // although the loaded frames may differ.
        if (mode)
            builder.autoPositionInterface();
    });
    _inspectorNeedsRefresh();
}

void UIBuilder::loadGridFramesFromSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    UIBuilderSnapshotForm::loadGridFrames(snapshot, [this](const QString& key) { return elementForKey(key); });
    // Outside grid mode the frames are loaded all the same, but nothing on screen depends on them
    // yet.
    if (!gridMode())
        return;
    _onMain([](UIBuilder& builder, UIBuilderViewProtocol* view) {
        if (view) {
            view->builderGridChanged(&builder);
            view->builderNeedsDisplay(&builder);
        }
    });
}

void UIBuilder::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    loadSnapshot(snapshot);
}

std::vector<UIBuilder::OldFormConverter> UIBuilder::oldFormConverters() { return UIBuilderOldForms::converters(); }

std::optional<QVariantMap> UIBuilder::_convertB7SnapDict(const QVariantMap& snapshot)
{
    return UIBuilderOldForms::convert(snapshot, UIBuilderOldForms::converters());
}

std::optional<QVariantMap> UIBuilder::_convertB7SnapDict(const QVariantMap& snapshot,
                                                         const std::vector<OldFormConverter>& converters)
{
    return UIBuilderOldForms::convert(snapshot, converters);
}

// ---- undo

PLUndoManager* UIBuilder::undoManagerForRegistration() const
{
    return UIBuilderSeams::undoManager().value_or(nullptr);
}

void UIBuilder::_registerUndoWithActionName(const QString& name, const std::function<void(UIBuilder& builder)>& handler)
{
    // Undo steps are registered on the main thread only; a call from another thread is dropped,
    // not posted.
    if (name.isEmpty() || !handler || deleted() || !isMainThread())
        return;
    const auto owner = pluginForUndoRegistration();
    if (!owner || !owner->findBuilder)
        return;
    // Called only once the checks above have passed, right before the registration.
    willRegisterUndo();
    UIBuilderUndoActions::registerAction(undoManagerForRegistration(), *owner, name, handler);
}

void UIBuilder::registerUndoForAddedItemKeys(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    const QStringList kept = keys;
    // The step captures a copy of the keys, not items, and works on the builder it is handed when
    // it runs.
    _registerUndoWithActionName(kAddUIItemActionName, [kept](UIBuilder& builder) {
        // Must come before the deletion, since the records are made from items still in the list.
        // Registered while an undo runs, it becomes the redo.
        builder.registerUndoForDeletingItemKeys(kept);
        builder.deleteItemsWithKeys(kept);
    });
}

// Has to be called while the items still exist: it records them now, and the later undo rebuilds
// them from these records alone.
void UIBuilder::registerUndoForDeletingItemKeys(const QStringList& keys)
{
    if (keys.isEmpty() || deleted())
        return;
    const auto owner = pluginForUndoRegistration();
    if (!owner)
        return;
    const auto records = UIBuilderUndoActions::deletionRecords(
        *owner, itemArray(), keys,
        [this](UIItemUndoRecord& record, const std::shared_ptr<UIBuilderItem>& item) { _addUndoRecordExtra(record, item); });
    if (records.isEmpty())
        return;
    _registerUndoWithActionName(kDeleteUIItemActionName, [records](UIBuilder& builder) {
        QStringList restored;
        for (const auto& record : records)
            if (builder._restoreItemFromUndoRecord(*record))
                restored.append(record->itemKey());
        // Only keys actually restored are passed on. If "a" and "b" were deleted and "b" has since
        // been reused, the redo deletes "a" and leaves the newer "b" alone; with none restored,
        // nothing is registered.
        builder.registerUndoForAddedItemKeys(restored);
    });
}

bool UIBuilder::_restoreItemFromUndoRecord(const UIItemUndoRecord& record)
{
    // An item that has taken the key since the deletion is kept, and the record is not restored
    // over it.
    if (deleted() || elementForKey(record.itemKey()))
        return false;
    auto item = _createItemForUndoRecord(record);
    // Nothing made means nothing for a redo to delete: an item made later with the key is not
    // this one.
    if (!item)
        return false;
    if (!record.itemSnapshot().isEmpty())
        item->loadSnapshot(record.itemSnapshot());
    _finishRestoredItem(item, record);
    // The item is put back at its recorded place. If it was deleted from index 1 of four and is
    // made again at the end, index 3, this moves it to 1.
    lists_.moveTo(item.get(), record.itemKey(), record.itemIndex());
    autoPositionInterface();
    return true;
}
