/*
 * Runs a pop-up button over a hierarchical menu, holding the menu, the selected index with its
 * title, and the receivers that steer the choice from outside. Clicks, received values, restored
 * snapshots and direct calls end in itemChosen, which finds the leaf in the button's own menu,
 * stores index and title together and, when the title changed, redraws and sends the choice out.
 * Updates, insertions and single removals shift indexes, so they refit the selection by title
 * through _resyncSelection. Code that needs both selection locks takes selectionWriteLock_ before
 * selectionLock_; the reverse order could deadlock.
 */
#include "ui/items/popup/PopUpButtonUIObject.h"

#include "ui/items/popup/PUBChoiceOutput.h"
#include "ui/items/popup/PUBMenuTree.h"
#include "ui/items/popup/PUBMenuUpdate.h"

#include "ui/controls/models/RedrawNotifications.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/button/ButtonUIObject.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/models/PLMenuRep.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"

#include <cmath>

using PUBMenuTree::walk;
using PUBMenuTree::withoutLeadingBlanks;

std::shared_ptr<PopUpButtonUIObject> PopUpButtonUIObject::create()
{
    std::shared_ptr<PopUpButtonUIObject> p(new PopUpButtonUIObject());
    _setUpCreated(p);
    return p;
}

// Separators are left out, so a position in this list need not be a menu index: for A, separator,
// B the list is A, B, and B stands at 1 here but at 2 in the menu.
QStringList PopUpButtonUIObject::topLevelTitles() const
{
    QStringList titles;
    const auto menu = buttonMenuRep();
    if (!menu)
        return titles;
    const qint64 count = menu->numberOfItems();
    for (qint64 i = 0; i < count; ++i)
        if (const auto item = menu->itemAtIndex(i); item && !item->isSeparatorItem())
            titles.append(item->title());
    return titles;
}

// Runs after construction because nav_ needs a weak pointer to its owner, which exists only once a
// shared pointer holds the object.
void PopUpButtonUIObject::_setUpCreated(const std::shared_ptr<PopUpButtonUIObject>& p)
{
    p->generalInit();
    p->_observeRedrawNotification(QString::fromLatin1(RedrawNotifications::kButtons));
    p->nav_ = PLNavigationReceivers::create(std::weak_ptr<PLNavigationOwner>(std::static_pointer_cast<PLNavigationOwner>(p)),
                                            PLNavigationReceivers::Rules::PopUp);
}

PopUpButtonUIObject::PopUpButtonUIObject() : buttonMenuRep_(PLMenuRep::create(QStringLiteral("ASDF")))
{
    buttonMenuRep_->setAutoenablesItems(false);
}

PopUpButtonUIObject::~PopUpButtonUIObject()
{
    if (!deleted())
        PopUpButtonUIObject::prepareToBeDeleted();
}

void PopUpButtonUIObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The callback goes first, so shownMenuExtraItems finds none while the rest is being torn
    // down.
    setShownMenuExtraItems(nullptr);
    if (nav_)
        nav_->prepareToBeDeleted();
    // The menu tears down its top-level items and each item its own submenu: every item once.
    buttonMenuRep_->prepareToBeDeleted();
    PLUIObject::prepareToBeDeleted();
}

void PopUpButtonUIObject::setShownMenuExtraItems(ShownMenuExtraItems callback)
{
    std::lock_guard g(extraItemsLock_);
    shownMenuExtraItems_ = std::move(callback);
}

std::shared_ptr<PLMenuRep> PopUpButtonUIObject::shownMenuExtraItems() const
{
    ShownMenuExtraItems callback;
    {
        std::lock_guard g(extraItemsLock_);
        if (deleted())
            return nullptr;
        // The callback is copied under the lock and called after its release, so it may take long
        // or replace itself without blocking on extraItemsLock_.
        callback = shownMenuExtraItems_;
    }
    return callback ? callback() : nullptr;
}

// ---- presets and colours

std::shared_ptr<PLUIObjectPreset> PopUpButtonUIObject::createNewPreset()
{
    auto p = _addNewPreset();
    if (!p)
        return nullptr;
    refreshPresetLabelAttribs();
    if (inspected())
        setInspectorNeedsRefresh();
    return p;
}

void PopUpButtonUIObject::presetUpdated(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    PLUIObject::presetUpdated(preset);
    if (inspected())
        setInspectorNeedsRefresh();
}

void PopUpButtonUIObject::deletePresetAtIndex(qint64 index)
{
    if (deleted())
        return;
    PLUIObject::deletePresetAtIndex(index);
    if (inspected())
        setInspectorNeedsRefresh();
}

QVariantMap PopUpButtonUIObject::partialRelevantColorDict() const
{
    return ButtonUIObject::buttonColorDict().value(QLatin1String(inspected() ? "selected" : "unselected")).toMap();
}

void PopUpButtonUIObject::redrawNotification()
{
    ButtonUIObject::refreshButtonColorDict();
    PLUIObject::redrawNotification();
}

QString PopUpButtonUIObject::description() const
{
    return QStringLiteral("<PopUpButtonUIObject %1>").arg(titleOfSelectedItem());
}

// ---- menu

void PopUpButtonUIObject::_wire(const std::shared_ptr<PUBMenuItem>& item)
{
    if (!item)
        return;
    if (!item->isSeparatorItem()) {
        item->setTarget(shared_from_this());
        // The lambda captures nothing and gets the button from its target argument, so the action
        // itself adds no reference that would keep the button alive.
        item->setAction([](const std::shared_ptr<MirxObject>& target, const PLMenuSender& sender) {
            const auto self = std::dynamic_pointer_cast<PopUpButtonUIObject>(target);
            if (!self)
                return;
            if (sender.item)
                self->itemChosen(sender.item);
            else if (sender.systemItem)
                self->itemChosen(self->buttonMenuRep_->hierSingleItemWithTitle(PLMenuItemRep::titleOfSystemItem(sender.systemItem)));
        });
    }
    // The link back is weak because the button already owns the menu and its items; a strong one
    // would close a reference cycle.
    item->setOwner(std::weak_ptr<PUBMenuItemOwner>(std::static_pointer_cast<PopUpButtonUIObject>(shared_from_this())));
    item->setUIItemDescription(uiItemDescription());
}

std::shared_ptr<PUBMenuItem> PopUpButtonUIObject::_adoptItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    // Items of other kinds are taken over as pop-up items, with their submenus.
    auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item);
    // A PUBMenuItem is used as it stands, while another kind is replaced by a copied tree. Callers
    // therefore have to go on with the returned pointer, not the one they passed in.
    if (!pub)
        pub = PUBMenuItem::createTreeByCopying(item);
    if (!pub)
        return nullptr;
    _wire(pub);
    // _wire handles a single item, so the nested ones are wired here; returning false keeps the
    // walk going to the end.
    walk(pub->submenu(), [this](const std::shared_ptr<PLMenuItemRep>& child) {
        _wire(std::dynamic_pointer_cast<PUBMenuItem>(child));
        return false;
    });
    return pub;
}

void PopUpButtonUIObject::addItemWithTitle(const QString& title, const QVariant& representedObject)
{
    if (deleted() || title.isNull())
        return;
    addItem(PUBMenuItem::createWithTitle(title, representedObject));
}

void PopUpButtonUIObject::addItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (deleted() || !item)
        return;
    if (const auto pub = _adoptItem(item))
        buttonMenuRep_->addItem(pub);
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::addSeparatorItem()
{
    if (deleted())
        return;
    auto sep = PUBMenuItem::createWithTitle(QString());
    // The flag has to be set before addItem, because _wire reads it there and gives separators no
    // action.
    sep->setIsSeparatorItem(true);
    addItem(sep);
}

void PopUpButtonUIObject::removeAllItems()
{
    if (deleted())
        return;
    // The copy keeps the items alive after the menu drops them, so they can still be reset.
    const auto old = buttonMenuRep_->itemArray().lockCreateArrayCopy();
    buttonMenuRep_->removeAllItems();
    for (const auto& item : old)
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item))
            pub->resetToDefault(true);
    {
        std::lock_guard<std::mutex> w(selectionWriteLock_);
        _setSelection(-1, nullptr);
    }
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::resetAllMenuItemsToDefaultState()
{
    for (const auto& item : buttonMenuRep_->itemArray().lockCreateArrayCopy())
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item))
            pub->resetToDefault(true);
}

void PopUpButtonUIObject::updateButtonMenuRepWithContentsOfMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    if (deleted() || !menu)
        return;
    PUBMenuUpdate update([this](const std::shared_ptr<PUBMenuItem>& item) { _wire(item); }, [this] { return deleted(); });
    {
        std::lock_guard<std::mutex> u(menuUpdateLock_);
        update.run(buttonMenuRep_, menu);
        if (!deleted())
            update.handOverReceivers();
    }
    // Teardown waits until the lock is released, so it does not hold up a snapshot waiting for
    // menuUpdateLock_. It also runs when the button was deleted during the update; only the
    // hand-over is skipped then.
    update.destroyRemovedReceivers();
    _resyncSelection();
    setViewsNeedUpdate();
    if (inspected())
        setInspectorNeedsRefresh();
}

// Finds the selection again by title after the menu changed, as the stored index may now mean
// another item. With A, B in a flat menu and B selected at 1, inserting X in front moves the index
// to 2. If the title is gone the selection is cleared, without any output.
void PopUpButtonUIObject::_resyncSelection()
{
    bool cleared = false;
    {
        std::lock_guard<std::mutex> w(selectionWriteLock_);
        const QString name = lastSelectedItemName();
        if (name.isNull())
            return;
        // The exact title is tried first, so that a leaf differing only in indentation cannot win
        // over the real one.
        auto leaf = buttonMenuRep_->hierSingleItemWithTitle(name);
        if (!leaf)
            leaf = buttonMenuRep_->hierSingleItemWithIndentedTitle(withoutLeadingBlanks(name));
        const qint64 index = leaf && _selectable(leaf) ? buttonMenuRep_->hierSelectItem(leaf) : PLMenuRep::NotFound;
        if (leaf && !leaf->title().isNull() && index != PLMenuRep::NotFound) {
            std::lock_guard<std::mutex> lock(selectionLock_);
            selectedItemIndex_ = index;
            // The title is taken from the leaf because its leading blanks may differ from the old
            // name.
            lastSelectedItemName_ = leaf->title();
        } else {
            _setSelection(-1, nullptr);
            buttonMenuRep_->hierSelectItem(nullptr);
            cleared = true;
        }
    }
    if (cleared)
        setViewsNeedUpdate();
}

// Deals the sources out to the leaves in menu order, passing over separators and search items
// without using one up. For A, separator, B and sources s0, s1, A gets s0 and B gets s1. Surplus
// sources are ignored, and surplus leaves stay as they are.
void PopUpButtonUIObject::loadReceiverSources(const QStringList& sources, const QString& echoOutPortName)
{
    if (sources.isEmpty() || deleted())
        return;
    qsizetype k = 0;
    for (const auto& leaf : buttonMenuRep_->allItemsRecursively()) {
        if (k >= sources.size())
            break;
        const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(leaf);
        if (!pub || pub->isSeparatorItem() || pub->isSearchItem())
            continue;
        if (const auto r = pub->createReceiver()) {
            r->setSrcString(sources.at(k));
            r->setEnabled(true);
            r->setEchoOutPortName(echoOutPortName);
        }
        // Counts up even when no receiver could be made, so the later leaves keep their own
        // source.
        ++k;
    }
}

qint64 PopUpButtonUIObject::numberOfItems() const
{
    return buttonMenuRep_->hierNumberOfItems();
}

QStringList PopUpButtonUIObject::leafTitles() const
{
    // Separators become null strings instead of being dropped, so positions here agree with
    // allItemsRecursively.
    QStringList out;
    for (const auto& item : allItemsRecursively())
        out.append(item->isSeparatorItem() ? QString() : item->title());
    return out;
}

QList<std::shared_ptr<PLMenuItemRep>> PopUpButtonUIObject::allItemsRecursively() const
{
    return buttonMenuRep_->allItemsRecursively();
}

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObject::itemAtIndex(qint64 index) const
{
    return index < 0 ? nullptr : buttonMenuRep_->hierItemAtIndex(index);
}

qint64 PopUpButtonUIObject::indexOfItem(const std::shared_ptr<PLMenuItemRep>& item) const
{
    if (!item)
        return -1;
    const qint64 i = buttonMenuRep_->hierIndexOfItem(item);
    return i == PLMenuRep::NotFound ? -1 : i;
}

// ---- selection

bool PopUpButtonUIObject::_selectable(const std::shared_ptr<PLMenuItemRep>& item)
{
    return item && !item->isSeparatorItem() && !item->isSearchItem();
}

// Sets index and title as one step, so readers see a matching pair; a null item gives -1 and a
// null title whatever index was passed. It takes selectionLock_ itself, and as that mutex is not
// recursive, callers must not hold it.
void PopUpButtonUIObject::_setSelection(qint64 index, const std::shared_ptr<PLMenuItemRep>& item)
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    selectedItemIndex_ = item ? index : -1;
    lastSelectedItemName_ = item ? item->title() : QString();
}

qint64 PopUpButtonUIObject::indexOfSelectedItem() const
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    return selectedItemIndex_;
}

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObject::selectedItem() const
{
    return itemAtIndex(indexOfSelectedItem());
}

// Gives the title for showing and sending: "  Red" comes out as "Red", and no selection as a dash.
// lastSelectedItemName keeps the blanks, which exact lookups need.
QString PopUpButtonUIObject::titleOfSelectedItem() const
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    if (selectedItemIndex_ < 0)
        return QStringLiteral("-");
    return withoutLeadingBlanks(lastSelectedItemName_);
}

QString PopUpButtonUIObject::lastSelectedItemName() const
{
    std::lock_guard<std::mutex> lock(selectionLock_);
    return lastSelectedItemName_;
}

qint64 PopUpButtonUIObject::indexOfItemWithTitle(const QString& title) const
{
    if (title.isNull())
        return -1;
    const qint64 i = buttonMenuRep_->hierIndexOfItemWithTitle(title);
    return i == PLMenuRep::NotFound ? -1 : i;
}

void PopUpButtonUIObject::selectItemAtIndex(qint64 index, bool andOutput)
{
    if (deleted())
        return;
    const auto item = itemAtIndex(index);
    // A separator is no choice at all and changes nothing; nothing there clears.
    if (item && !_selectable(item))
        return;
    itemChosen(item, andOutput);
}

void PopUpButtonUIObject::selectItemWithTitle(const QString& title, bool andOutput)
{
    if (deleted())
        return;
    // A null title and one the menu lacks both reach itemChosen as null and clear the selection.
    itemChosen(title.isNull() ? nullptr : buttonMenuRep_->hierSingleItemWithTitle(title), andOutput);
}

void PopUpButtonUIObject::selectItem(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput)
{
    itemChosen(item, andOutput);
}

// Clearing sends no value and fires no action; resetToDefault fires the action itself when asked
// to.
void PopUpButtonUIObject::_clearSelection()
{
    {
        std::lock_guard<std::mutex> w(selectionWriteLock_);
        // The two getters lock selectionLock_ separately, so it is the write lock that makes this
        // test and the change below one step. Leaving early spares a redraw when nothing is
        // selected.
        if (indexOfSelectedItem() < 0 && lastSelectedItemName().isNull())
            return;
        _setSelection(-1, nullptr);
        buttonMenuRep_->hierSelectItem(nullptr);
    }
    if (inspected())
        setInspectorNeedsRefresh();
    setViewsNeedUpdate();
}

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObject::_findMatchingLeaf(const std::shared_ptr<PLMenuItemRep>& item) const
{
    // The item may come from another menu, so its identity is tried first, then its exact title,
    // then its title with indentation aside.
    if (buttonMenuRep_->hierIndexOfItem(item) != PLMenuRep::NotFound)
        return item;
    const QString title = item->title();
    if (auto same = buttonMenuRep_->hierSingleItemWithTitle(title))
        return same;
    return buttonMenuRep_->hierSingleItemWithIndentedTitle(title);
}

void PopUpButtonUIObject::itemChosen(const std::shared_ptr<PLMenuItemRep>& item, bool andOutput)
{
    const bool byReceiver = receiverChoseItem_.exchange(false);
    // A single failed condition refuses the choice before anything changes, clearing included.
    // choicesBlocked_ is set while loadLocalSnapshot restores the navigation receivers.
    if (deleted() || !enabled() || choicesBlocked_.load() || !outputOnReceiverUpdate())
        return;
    if (!item) {
        _clearSelection();
        return;
    }
    if (item->title().isNull()) {
        qWarning("\terr: item title was nil %s", "PopUpButtonUIObject::itemChosen");
        return;
    }
    if (item->hasSubmenu())
        return;
    bool same = false;
    {
        // The write lock spans finding the leaf, marking it in the menu and storing it. Without
        // it, two choices on different threads could leave the menu's mark on one leaf and the
        // stored title on another.
        std::lock_guard<std::mutex> w(selectionWriteLock_);
        const auto leaf = _findMatchingLeaf(item);
        if (!leaf || !_selectable(leaf))
            return;
        const qint64 index = buttonMenuRep_->hierSelectItem(leaf);
        if (index == PLMenuRep::NotFound)
            return;
        const QString title = leaf->title();
        std::lock_guard<std::mutex> lock(selectionLock_);
        // Titles are compared, not indexes. If two leaves are called "Red" at 2 and 5, picking the
        // second after the first stores 5 but sends nothing. The null test keeps the first choice
        // after a clear from counting as a repeat.
        same = !lastSelectedItemName_.isNull() && lastSelectedItemName_ == title;
        lastSelectedItemName_ = title;
        selectedItemIndex_ = index;
    }
    // The same title again only refreshes the index.
    if (same)
        return;
    // Both locks are released by now, so views and the action's handlers can read the selection or
    // choose again without deadlock.
    setViewsNeedUpdate();
    // andOutput decides about the action alone; _outputChoice below runs for every changed title.
    if (andOutput)
        bang();
    if (inspected()) {
        (void)byReceiver;   // the item table follows the choice only for choices made there
        setInspectorNeedsRefresh();
    }
    _outputChoice();
}

// The senders get the title without leading blanks, while the items and nav_ get the stored name
// with them, since echoing to items goes by the menu's own titles.
void PopUpButtonUIObject::_outputChoice()
{
    _sendChoice();
    _echoItems();
    if (nav_)
        nav_->echo(indexOfSelectedItem(), numberOfItems(), lastSelectedItemName());
}

void PopUpButtonUIObject::_sendChoice()
{
    PUBChoiceOutput::send(senders(), indexOfSelectedItem(), numberOfItems(), titleOfSelectedItem());
}

std::shared_ptr<DataSender> PopUpButtonUIObject::createNewSender()
{
    auto sd = PLUIObject::createNewSender();
    if (!sd)
        return nullptr;
    sd->setOscSenderTypesMask(senderTypesMask());
    sd->setOscSenderType(4);
    sd->setMidiSenderTypesMask(6);
    sd->setMidiSenderType(2);
    sd->setDmxSenderTypesMask(1);
    sd->setDmxSenderType(1);
    if (inspected())
        setInspectorNeedsRefresh();
    return sd;
}

void PopUpButtonUIObject::_senderDetailsChanged(DataSender*)
{
    if (inspected())
        setInspectorNeedsRefresh();
}

void PopUpButtonUIObject::_echoItems() const
{
    const QString name = lastSelectedItemName();
    for (const auto& item : buttonMenuRep_->itemArray().lockCreateArrayCopy())
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item))
            pub->echoHierSelectItemWithTitle(name, echoNoteVelocities_.off(), echoNoteVelocities_.on());
}

void PopUpButtonUIObject::resendLastEchoMsg() const
{
    if (deleted())
        return;
    for (const auto& item : buttonMenuRep_->itemArray().lockCreateArrayCopy())
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item))
            pub->echoHierResendLastMsg();
    if (nav_)
        nav_->resendLastEchoMsg();
}

void PopUpButtonUIObject::setEchoNoteOnVel(qint32 v)
{
    if (deleted())
        return;
    // The new value is passed in snapshot form along with the unchanged off value, so it takes the
    // same path as a loaded one. The echo after it shows the new velocity at once.
    echoNoteVelocities_.readFrom({{QStringLiteral("echNOn"), v}, {QStringLiteral("echNOff"), echoNoteVelocities_.off()}});
    _echoItems();
    if (inspected())
        setInspectorNeedsRefresh();
}

void PopUpButtonUIObject::setEchoNoteOffVel(qint32 v)
{
    if (deleted())
        return;
    echoNoteVelocities_.readFrom({{QStringLiteral("echNOn"), echoNoteVelocities_.on()}, {QStringLiteral("echNOff"), v}});
    _echoItems();
    if (inspected())
        setInspectorNeedsRefresh();
}

// Wraps a state that was a bare item name into the map loadLocalSnapshot reads, with two
// navigation receivers that have no source. A null name gives an empty map, not one with a null
// title.
QVariantMap PopUpButtonUIObject::convertOldFormatItemName(const QString& name)
{
    if (name.isNull())
        return QVariantMap();
    const QString none = QStringLiteral("/<No Src Chosen>");
    return QVariantMap{
        {QStringLiteral("selectedItemName"), name},
        {QStringLiteral("floatPosReceiver"), QVariantMap{{QStringLiteral("scal"), false}, {QStringLiteral("src"), none}, {QStringLiteral("useNFX"), false}}},
        {QStringLiteral("indexReceiver"),
         QVariantMap{{QStringLiteral("norm"), false}, {QStringLiteral("scal"), false}, {QStringLiteral("src"), none}, {QStringLiteral("useNFX"), false}}},
    };
}

// ---- snapshots

QVariantMap PopUpButtonUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createSnapshot();
    echoNoteVelocities_.writeTo(snap);
    return snap;
}

QVariantMap PopUpButtonUIObject::createLocalSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createLocalSnapshot();
    const QString name = lastSelectedItemName();
    // With no selection the key is left out, so that loading the snapshot makes no choice instead
    // of clearing.
    if (!name.isNull())
        snap.insert(QStringLiteral("selectedItemName"), name);
    if (nav_)
        nav_->writeSnapshot(snap);
    QVariantList items;
    {
        // Never half-way through a menu update.
        std::lock_guard<std::mutex> u(menuUpdateLock_);
        // The flat form lists the leaves of all levels side by side; the other lists the top level
        // and leaves submenus to their items. _loadMenuItemSnapshots copes with both. Items in
        // default state are omitted, which works because loading resets the items first.
        const auto list = flatItemSnapshots() ? buttonMenuRep_->allItemsRecursively() : buttonMenuRep_->itemArray().lockCreateArrayCopy();
        for (const auto& item : list)
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item); pub && !pub->defaultState()) {
                const QVariantMap s = pub->createSnapshot();
                if (!s.isEmpty())
                    items.append(s);
            }
    }
    if (!items.isEmpty())
        snap.insert(QStringLiteral("menuItemArray"), items);
    return snap;
}

void PopUpButtonUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    // Read before the base loads, so that echoes set off by that loading already use the restored
    // velocities.
    echoNoteVelocities_.readFrom(snapshot);
    PLUIObject::loadSnapshot(snapshot, andOutput);
}

namespace {
// Returns null for an entry that is no map or whose title is no string; the loaders skip such
// entries.
QString snapTitle(const QVariant& snap)
{
    if (snap.typeId() != QMetaType::QVariantMap)
        return QString();
    const QVariant t = snap.toMap().value(QStringLiteral("title"));
    return t.typeId() == QMetaType::QString ? t.toString() : QString();
}

// The optional keeps "no submenu" apart from "empty submenu": an empty list still counts as a
// group and will not match a leaf.
std::optional<QVariantList> snapSubmenu(const QVariant& snap)
{
    const QVariant s = snap.toMap().value(QStringLiteral("submenu"));
    if (s.typeId() == QMetaType::QVariantList)
        return s.toList();
    return std::nullopt;
}

// A leaf and a group of the same title do not match. The claimed list lets an item take one
// snapshot, so two entries "Red" load into two leaves "Red" in order, not both into the first. Its
// raw pointers are just compared, not followed.
bool snapMatches(const std::shared_ptr<PLMenuItemRep>& item, const QString& title, bool hasSubList, const QList<const PLMenuItemRep*>& claimed)
{
    return std::dynamic_pointer_cast<PUBMenuItem>(item) && item->hasSubmenu() == hasSubList && item->title() == title &&
           !claimed.contains(item.get());
}
}   // namespace

// Loads the entries that fit an item directly on this level and goes down with their submenu
// lists. A titled entry without a free match goes to displaced, from where _loadMenuItemSnapshots
// searches the whole tree.
void PopUpButtonUIObject::_loadInPlace(const QVariantList& list, const std::shared_ptr<PLMenuRep>& menu,
                                       QList<const PLMenuItemRep*>& claimed, QVariantList& displaced)
{
    if (!menu)
        return;
    const auto level = menu->itemArray().lockCreateArrayCopy();
    for (const QVariant& snap : list) {
        const QString title = snapTitle(snap);
        if (title.isNull())
            continue;
        const auto sub = snapSubmenu(snap);
        std::shared_ptr<PLMenuItemRep> found;
        for (const auto& item : level)
            if (item && snapMatches(item, title, bool(sub), claimed)) {
                found = item;
                break;
            }
        if (!found) {
            displaced.append(snap);
            continue;
        }
        claimed.append(found.get());
        // The submenu is left to the recursion below, so that children that do not fit are
        // collected in displaced as well.
        std::static_pointer_cast<PUBMenuItem>(found)->loadSnapshotIgnoringSubmenu(snap.toMap());
        if (sub)
            _loadInPlace(*sub, found->submenu(), claimed, displaced);
    }
}

// Tries every entry at its own level first, so that a namesake elsewhere cannot take an item that
// has a fitting entry there. If "Red" was stored in the flat form but sits in the group "Colours",
// the top level has no such leaf; the entry is displaced, and the walk finds it inside the group.
void PopUpButtonUIObject::_loadMenuItemSnapshots(const QVariant& list)
{
    if (list.typeId() != QMetaType::QVariantList || !buttonMenuRep_)
        return;
    QList<const PLMenuItemRep*> claimed;
    QVariantList displaced;
    _loadInPlace(list.toList(), buttonMenuRep_, claimed, displaced);
    // What did not fit at its own level is looked for anywhere; the list may grow meanwhile.
    for (qsizetype i = 0; i < displaced.size(); ++i) {
        // A copy, because displaced may grow further down and appending can move its elements.
        const QVariant snap = displaced.at(i);
        const QString title = snapTitle(snap);
        if (title.isNull())
            continue;
        const auto sub = snapSubmenu(snap);
        const auto found = walk(buttonMenuRep_, [&](const std::shared_ptr<PLMenuItemRep>& item) {
            return snapMatches(item, title, bool(sub), claimed);
        });
        if (found) {
            claimed.append(found.get());
            std::static_pointer_cast<PUBMenuItem>(found)->loadSnapshotIgnoringSubmenu(snap.toMap());
            if (sub)
                _loadInPlace(*sub, found->submenu(), claimed, displaced);
        } else if (sub) {
            // When a group is gone its children are queued singly: if "Old" held "Red" and the
            // menu now has "Red" under "New", "Old" is not found but "Red" still gets its
            // settings. The loop ends because queued children come from ever deeper levels of a
            // finite snapshot.
            for (const QVariant& child : *sub)
                if (!snapTitle(child).isNull())
                    displaced.append(child);
        }
    }
}

void PopUpButtonUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::loadLocalSnapshot(snapshot, andOutput);
    // Snapshots leave out items in default state, so without this reset such items would keep
    // their settings from before the load.
    resetAllMenuItemsToDefaultState();
    if (snapshot.contains(QStringLiteral("menuItemArray")))
        _loadMenuItemSnapshots(snapshot.value(QStringLiteral("menuItemArray")));
    // A stored title the menu no longer has clears the selection; no key keeps it.
    if (const auto name = PLSnapshotValue::string(snapshot.value(QStringLiteral("selectedItemName"))))
        selectItemWithTitle(*name, andOutput);
    // Receivers restored here never choose while they load.
    if (nav_) {
        // The stored title has to be selected before this point, because itemChosen refuses
        // everything while the flag is set.
        choicesBlocked_.store(true);
        nav_->loadSnapshot(snapshot);
        choicesBlocked_.store(false);
    }
    if (inspected())
        setInspectorNeedsRefresh();
}

bool PopUpButtonUIObject::defaultState() const
{
    if (!PLUIObject::defaultState() || indexOfSelectedItem() != -1)
        return false;
    // nav_ is asked by letting it write into a scratch map: a single key means that something
    // differs from the default.
    QVariantMap navKeys;
    if (nav_)
        nav_->writeSnapshot(navKeys);
    return navKeys.isEmpty();
}

void PopUpButtonUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::resetToDefault(andOutput);
    if (nav_)
        nav_->resetAllToDefault();
    _clearSelection();
    // Owners that reset with output (layer presets) take the cleared state from the action.
    if (andOutput)
        bang();
}

// ---- receivers

bool PopUpButtonUIObject::usingAReceiver() const
{
    if (PLUIObject::usingAReceiver() || (nav_ && nav_->anyEnabled()))
        return true;
    for (const auto& item : buttonMenuRep_->itemArray().lockCreateArrayCopy())
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item); pub && pub->hierUsingAReceiver())
            return true;
    return false;
}

void PopUpButtonUIObject::_pushUIItemDescriptionToReceivers(const QString& description)
{
    PLUIObject::_pushUIItemDescriptionToReceivers(description);
    if (nav_)
        nav_->setReceiverDescription(description);
    // Each top-level item describes its own submenu.
    for (const auto& item : buttonMenuRep_->itemArray().lockCreateArrayCopy())
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item))
            pub->setUIItemDescription(description);
}

bool PopUpButtonUIObject::navigationAccepts(Input) const
{
    return !deleted() && !skipReceivedValBecauseMouseDownOrNotVisible();
}

qint64 PopUpButtonUIObject::navigationCurrent() const
{
    // The round trip through 32 bits leaves -1 and indexes below 2^31 unchanged.
    return qint64(qint32(indexOfSelectedItem()));
}

void PopUpButtonUIObject::navigationChooseIndex(qint64 index, Step)
{
    // Going through selectItemAtIndex means that a negative index clears the selection, while a
    // separator or search item changes nothing.
    receiverChoseItem_.store(true);
    selectItemAtIndex(index, true);
}

void PopUpButtonUIObject::navigationChooseName(const QString& name)
{
    receiverChoseItem_.store(true);
    selectItemWithTitle(name, true);
}

void PopUpButtonUIObject::navigationReceiverEnableFlagChanged(PLNodeReceiver*, bool isBool)
{
    if (isBool)
        receiverChoseItem_.store(true);
    if (inspected())
        setInspectorNeedsRefresh();
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::navigationValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    // Echoing again after a value that led to no choice lets the sending device show the actual
    // state.
    if (receiver && !deleted() && !skipReceivedValBecauseNotVisible())
        receiver->resendLastEchoMsg();
}

void PopUpButtonUIObject::menuItemReceiverEnableFlagChanged(PUBMenuItem*)
{
    if (inspected())
        setInspectorNeedsRefresh();
    setViewsNeedUpdate();
}

void PopUpButtonUIObject::_floatReceived(FloatNodeReceiver*, double value)
{
    // NaN has to be refused here, since it would pass through the clamp below and its conversion
    // to an integer is undefined.
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible() || !std::isfinite(value))
        return;
    const qint64 n = numberOfItems();
    if (n <= 0)
        return;
    // Splits 0 to 1 into n equal bands. With n = 4, 0.6 gives 2.4 and so index 2, while 1.0 gives
    // 4, which the outer clamp brings back to the last index, 3.
    const qint64 index = std::clamp<qint64>(qint64(std::floor(std::clamp(value, 0.0, 1.0) * double(n))), 0, n - 1);
    selectItemAtIndex(index, outputOnReceiverUpdate());
}

std::optional<double> PopUpButtonUIObject::_receiverDoubleValue() const
{
    const qint64 n = numberOfItems();
    const qint64 i = indexOfSelectedItem();
    if (n <= 0 || i < 0)
        return std::nullopt;
    // Reports the middle of the item's band, so the value leads back to the same index in
    // _floatReceived: for n = 4 and index 2 it is 0.625, and 0.625 * 4 = 2.5 floors to 2. The
    // band's lower edge could round down into the item before.
    return (double(i) + 0.5) / double(n);
}

// ---- drops

QStringList PopUpButtonUIObject::_acceptedReceiverClassNames() const
{
    return {QStringLiteral("StringNodeReceiver"), QStringLiteral("IndexNodeReceiver"), QStringLiteral("FloatNodeReceiver")};
}

void PopUpButtonUIObject::dataSourceDropHappened(const QVariantMap& dict)
{
    if (deleted() || !nav_)
        return;
    // The keys are the names _acceptedReceiverClassNames offers. Their order here is the
    // precedence: the first one holding a map is loaded and ends the search, so one drop sets at
    // most one receiver.
    const std::pair<const char*, std::shared_ptr<PLNodeReceiver>> targets[] = {
        {"StringNodeReceiver", nav_->itemNameReceiver()},
        {"IndexNodeReceiver", nav_->indexReceiver()},
        {"FloatNodeReceiver", nav_->floatPosReceiver()},
    };
    for (const auto& [key, receiver] : targets) {
        const QVariant entry = dict.value(QLatin1String(key));
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        if (receiver)
            receiver->loadSnapshot(entry.toMap());
        return;
    }
}

void PopUpButtonUIObject::viewBecameVisible()
{
    // A button that ignores its receivers while hidden may have missed values, so the last echo is
    // repeated once it shows again.
    if (!deleted() && ignoreReceiversIfNotVisible() && !skipReceivedValBecauseNotVisible())
        resendLastEchoMsg();
}

// Lets the stored title follow a rename of the selected item. Otherwise the next _resyncSelection
// would search for the old title and clear the selection.
void PopUpButtonUIObject::menuItemTitleChanged(PUBMenuItem*, const QString& from, const QString& to)
{
    if (deleted() || from.isNull() || to.isNull())
        return;
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(selectionLock_);
        if (lastSelectedItemName_ == from) {
            lastSelectedItemName_ = to;
            shown = selectedItemIndex_ >= 0;
        }
    }
    if (!shown)
        return;
    // Reached with selectionLock_ released, as titleOfSelectedItem takes it when a view asks for
    // the title.
    setViewsNeedUpdate();
    if (inspected())
        setInspectorNeedsRefresh();
}

// ---- what the pop-up inspector's items tab edits in the menu

std::shared_ptr<PLMenuItemRep> PopUpButtonUIObject::itemWithTitle(const QString& title) const
{
    if (deleted() || title.isNull())
        return nullptr;
    return buttonMenuRep_->hierItemWithTitle(title);
}

void PopUpButtonUIObject::removeItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (deleted() || !item || buttonMenuRep_->indexOfItem(item) == PLMenuRep::NotFound)
        return;
    buttonMenuRep_->removeItem(item);
    _resyncSelection();
    setViewsNeedUpdate();
    if (inspected())
        setInspectorNeedsRefresh();
}

void PopUpButtonUIObject::insertItem(const std::shared_ptr<PLMenuItemRep>& item, qint64 index)
{
    if (deleted() || !item)
        return;
    const auto pub = _adoptItem(item);
    if (!pub)
        return;
    // An index out of range, or a refused insertion, puts the item at the end: with three items,
    // both -1 and 3 append.
    if (index < 0 || index >= buttonMenuRep_->numberOfItems() || !buttonMenuRep_->insertItem(pub, index))
        buttonMenuRep_->addItem(pub);
    _resyncSelection();
    setViewsNeedUpdate();
    if (inspected())
        setInspectorNeedsRefresh();
}

void PopUpButtonUIObject::inspectItemAtIndex(qint64 index)
{
    if (deleted())
        return;
    // The other leaves' receivers leave the inspector before the target's enters, so one item at
    // most is inspected. The loop uses receiver(), which creates nothing, and just the target gets
    // one made on demand. If the index has no item, target is null and the loop merely ends the
    // inspection.
    const auto target = std::dynamic_pointer_cast<PUBMenuItem>(itemAtIndex(index));
    for (const auto& leaf : buttonMenuRep_->allItemsRecursively()) {
        const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(leaf);
        if (!pub || pub == target)
            continue;
        if (const auto r = pub->receiver(); r && r->inspected())
            BoolNodeReceiver::uninspectThisObject(r.get());
    }
    if (target && !target->isSeparatorItem() && !target->isSearchItem())
        if (const auto r = target->createReceiver())
            BoolNodeReceiver::inspectThisObject(r);
}

void PopUpButtonUIObject::inspectNavReceiverAtIndex(qint64 index)
{
    if (nav_ && !deleted())
        nav_->inspectReceiverAtIndex(index);
}
