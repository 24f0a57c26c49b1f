/*
 * Runs a control-surface panel on top of UIBuilder: it makes items from class tags, keeps keys
 * unique across items and expressions, reports value changes, saves and loads layouts and
 * registers undo. Expressions are reached through hooks that are copied out under a lock, and any
 * hook may be unset. A changed item is recorded for the next publish pass and, while OSCQuery is
 * on, its value also goes out at once. Adding, renaming or deleting an item ends with the
 * expressions being recompiled, because formulas refer to items by variable name. Undo actions
 * hold no panel pointer but look the panel up by its plugin's name.
 */
#include "plugins/control-surface/models/ControlSurfaceView.h"

#include "plugins/control-surface/models/CSExprTextEdits.h"

#include "control/input/DIZAZQueryServer.h"
#include "control/input/M5OSCManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPacket.h"
#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/CSLayoutReader.h"
#include "plugins/control-surface/models/CSWeakList.h"
#include "plugins/control-surface/models/CSWholeWords.h"
#include "ui/controls/additions/PLPasteboard.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>

// Copying writes the class, snapshot and key arrays under these names and pasting looks them up
// again, so a changed name leaves content stored earlier unread.
const QString ControlSurfaceView::kClassArrayKey = QStringLiteral("classArray");
const QString ControlSurfaceView::kKeyArrayKey = QStringLiteral("keyArray");
const QString ControlSurfaceView::kUIBuilderKey = QStringLiteral("uiBuilder");
const QString ControlSurfaceView::kSnapArrayKey = QStringLiteral("snapArray");
const QString ControlSurfaceView::kExprSnapArrayKey = QStringLiteral("exprSnapArray");
const QString ControlSurfaceView::kExprKeyArrayKey = QStringLiteral("exprKeyArray");
// Goes into an item's undo record, from which a deleted item is made again as the same kind.
const QString ControlSurfaceView::kClassTagExtra = QStringLiteral("classTag");
const QString ControlSurfaceView::kRenameItemActionName = QStringLiteral("Rename UI Item");
const QString ControlSurfaceView::kRenameExpressionActionName = QStringLiteral("Rename Expression");
const QString ControlSurfaceView::kAddExpressionActionName = QStringLiteral("Add Expression");
const QString ControlSurfaceView::kDeleteExpressionActionName = QStringLiteral("Delete Expression");

namespace {

// Live panels, for the undo actions that find a panel by its plugin's name.
CSWeakList<ControlSurfaceView>& viewList()
{
    // Built on the first call, so the list exists before the first panel registers, whatever the
    // order of static initialisation.
    static CSWeakList<ControlSurfaceView> list;
    return list;
}

// Null selects the server of M5OSCManager. The pointer owns nothing, so whoever sets it keeps the
// server alive until it is replaced.
std::atomic<DIZAZQueryServer*> serverOverride{nullptr};

// A shared_ptr cannot be read and replaced at the same time without a lock, unlike the atomic
// pointer above.
struct SpaceOverride {
    std::mutex lock;
    std::shared_ptr<OSCAddressSpace> space;
};

SpaceOverride& spaceOverride()
{
    static SpaceOverride s;
    return s;
}

// Casts sideways from one base of the item to the other. The result is null for a null pointer and
// for an item without a control-surface side, so callers test it.
ControlSurfaceItem* csSide(UIBuilderItem* item)
{
    return dynamic_cast<ControlSurfaceItem*>(item);
}

// The strings of a list value; anything but a list gives none, non-strings become null entries
// (which create nothing).
std::optional<QStringList> stringList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    // A non-string keeps its place, so an index still means the same item in the parallel arrays:
    // a list of "Slider" and 5 gives "Slider" and a null string.
    QStringList out;
    for (const QVariant& v : value.toList())
        out.append(v.typeId() == QMetaType::QString ? v.toString() : QString());
    return out;
}

bool isBuilderSnapshotKey(const QString& key)
{
    return key == UIBuilder::kGridModeKey || key == UIBuilder::kGridSizeKey;
}

} // namespace

// ---------------------------------------------------------------- life

ControlSurfaceView::Ptr ControlSurfaceView::create()
{
    // Initialisation is a second step because shared_from_this works only once a shared pointer
    // owns the object, which is not yet so in the constructor.
    Ptr view(new ControlSurfaceView());
    view->generalInit();
    return view;
}

ControlSurfaceView::ControlSurfaceView() = default;

void ControlSurfaceView::generalInit()
{
    UIBuilder::generalInit();
    setShowInspectInstructionsIfAppropriate(true);
    viewList().add(std::static_pointer_cast<ControlSurfaceView>(shared_from_this()));
}

ControlSurfaceView::~ControlSurfaceView()
{
    // Covers a panel that is destroyed without having been told to prepare. The qualified name
    // makes plain that this class's version runs, as virtual calls in a destructor reach no
    // further down.
    if (!deleted())
        ControlSurfaceView::prepareToBeDeleted();
}

QString ControlSurfaceView::description() const
{
    return QStringLiteral("<ControlSurfaceView %1>").arg(itemCount());
}

void ControlSurfaceView::prepareToBeDeleted()
{
    if (deleted())
        return;
    UIBuilder::prepareToBeDeleted();
    const CSExpressionHooks hooks = expressionHooks();
    if (hooks.clear)
        hooks.clear();
}

// ---------------------------------------------------------------- plugin and expressions

void ControlSurfaceView::setControlSurface(const std::weak_ptr<ControlSurfaceItemOwner>& cs)
{
    const std::lock_guard lock(csLock_);
    cs_ = cs;
}

std::shared_ptr<ControlSurfaceItemOwner> ControlSurfaceView::controlSurface() const
{
    // The returned strong pointer keeps the plugin alive while the caller uses it. It is null when
    // none was set or the plugin is gone, so every caller tests it.
    const std::lock_guard lock(csLock_);
    return cs_.lock();
}

bool ControlSurfaceView::oscQueryEnableState() const
{
    const auto cs = controlSurface();
    return cs && cs->oscQueryEnableState();
}

void ControlSurfaceView::setExpressionHooks(CSExpressionHooks hooks)
{
    const std::lock_guard lock(csLock_);
    hooks_ = std::move(hooks);
}

CSExpressionHooks ControlSurfaceView::expressionHooks() const
{
    // Returns a copy, so callers run a hook after csLock_ is released. A hook may then call back
    // into the panel, and hooks replaced meanwhile do not disturb the one that is running.
    const std::lock_guard lock(csLock_);
    return hooks_;
}

QStringList ControlSurfaceView::exprKeyArray() const
{
    const CSExpressionHooks hooks = expressionHooks();
    return hooks.keys ? hooks.keys() : QStringList();
}

// Setting an unchanged key is deliberate, since setKey rebuilds the paths from the plugin's
// current name. After a rename from "A" to "B", the item "s" moves from "/A/s" to "/B/s".
// Expressions follow through their own hook.
void ControlSurfaceView::resendKeys()
{
    if (deleted())
        return;
    for (const auto& item : itemArray())
        item->setKey(item->key());
    const CSExpressionHooks hooks = expressionHooks();
    if (hooks.resendKeys)
        hooks.resendKeys();
}

void ControlSurfaceView::_recompileExpressions()
{
    const CSExpressionHooks hooks = expressionHooks();
    if (hooks.recompileAllAndReloadOrder)
        hooks.recompileAllAndReloadOrder();
}

// ---------------------------------------------------------------- the OSCQuery side

DIZAZQueryServer& ControlSurfaceView::oscQueryServer()
{
    if (DIZAZQueryServer* s = serverOverride.load())
        return *s;
    return M5OSCManager::oscQueryServer();
}

void ControlSurfaceView::setOSCQueryServer(DIZAZQueryServer* server)
{
    serverOverride.store(server);
}

std::shared_ptr<OSCAddressSpace> ControlSurfaceView::oscQuerySpace()
{
    {
        // The lock covers only the look at the override; the application's space is fetched after
        // it is released.
        SpaceOverride& s = spaceOverride();
        const std::lock_guard lock(s.lock);
        if (s.space)
            return s.space;
    }
    return M5OSCManager::oscQueryAddressSpace();
}

void ControlSurfaceView::setOSCQuerySpace(const std::shared_ptr<OSCAddressSpace>& space)
{
    SpaceOverride& s = spaceOverride();
    const std::lock_guard lock(s.lock);
    s.space = space;
}

QString ControlSurfaceView::oscQueryRootPath(const QString& pluginName)
{
    // A plugin named "Deck" gives "/OSCQUERY/Deck". Both places are filled in one pass, so a
    // percent sign with a digit in the name stays as it is.
    return QStringLiteral("/%1/%2").arg(QStringLiteral("OSCQUERY"), pluginName);
}

QString ControlSurfaceView::oscRootPath(const QString& pluginName)
{
    return QStringLiteral("/%1").arg(pluginName);
}

// ---------------------------------------------------------------- creation

std::shared_ptr<UIBuilderItem> ControlSurfaceView::_createCSItem(const QString& tag, const QString& variant,
                                                                 const QString& key)
{
    // An unknown tag, a null key or a deleted panel gives no item. An empty key that is not null
    // passes this test and is left to _createItem.
    const std::optional<CSItemKind> kind = CSItemFactory::kind(tag, variant);
    if (!kind || key.isNull() || deleted())
        return nullptr;
    const auto cs = controlSurface();
    const bool oscq = cs && cs->oscQueryEnableState();
    // Both lambdas capture locals by reference, so they may run only while this call lasts and
    // must not be stored.
    auto item = _createItem(
        key, kind->height, UIBuilderSideList::None,
        [&kind, &cs, oscq] {
            std::shared_ptr<UIBuilderItem> made = kind->make();
            // The plugin comes before the key: the key builds the paths from the plugin's name.
            if (ControlSurfaceItem* side = made ? csSide(made.get()) : nullptr) {
                side->setOSCQEnabled(oscq);
                side->setCs(cs);
            }
            return made;
        },
        [this, &kind, &key](const std::shared_ptr<UIBuilderItem>& made) {
            if (kind->setUp)
                kind->setUp(*made, *this, key);
        });
    // A formula may already name a variable of the new item, so the expressions are compiled again
    // once the item exists.
    if (item)
        _recompileExpressions();
    return item;
}

std::shared_ptr<UIBuilderItem> ControlSurfaceView::createSliderForKey(const QString& key)
{ return _createCSItem(QStringLiteral("Slider"), {}, key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createButtonForKey(const QString& key)
{ return _createCSItem(QStringLiteral("Button"), {}, key); }
// Shares the tag of the plain button and is told apart by the variant alone.
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createMomentaryButtonForKey(const QString& key)
{ return _createCSItem(QStringLiteral("Button"), QStringLiteral("Momentary"), key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createPopUpButtonForKey(const QString& key)
{ return _createCSItem(QStringLiteral("PopUpButton"), {}, key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createPopUpElementForKey(const QString& key)
{ return _createCSItem(QStringLiteral("PopUpElement"), {}, key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createColorElementHSVForKey(const QString& key)
{ return _createCSItem(QStringLiteral("ColorElementHSV"), {}, key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createStringElementForKey(const QString& key)
{ return _createCSItem(QStringLiteral("StringElement"), {}, key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createPositionElementForKey(const QString& key)
{ return _createCSItem(QStringLiteral("PositionElement"), {}, key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createMultiButtonElementForKey(const QString& key)
{ return _createCSItem(QStringLiteral("MultiButtonElement"), {}, key); }
std::shared_ptr<UIBuilderItem> ControlSurfaceView::createMultiSliderElementForKey(const QString& key)
{ return _createCSItem(QStringLiteral("MultiSliderElement"), {}, key); }

std::shared_ptr<UIBuilderItem> ControlSurfaceView::createItemWithClassTag(const QString& tag, const QString& key)
{
    // Also catches the null strings that stand in for unreadable entries of a class array.
    if (tag.isEmpty())
        return nullptr;
    return _createCSItem(tag, {}, key);
}

QString ControlSurfaceView::classTagForItem(const UIBuilderItem* item)
{
    return CSItemFactory::classTagForItem(item);
}

// Meant for an item that is complete. Pasting calls it after the item's snapshot is loaded, so
// clients hear of one added path instead of each step of the set-up. With OSCQuery off it switches
// announcements off and sends nothing, and an item without a node is not announced.
void ControlSurfaceView::armOSCQueryPublishingForItem(ControlSurfaceItem* item)
{
    if (!item || deleted())
        return;
    const bool on = oscQueryEnableState();
    item->setSendOSCQChanges(on);
    if (!on)
        return;
    if (const OSCNode::Ptr node = item->oscqNode())
        oscQueryServer().sendPathAddedToClients(node->fullName());
}

void ControlSurfaceView::_setSendOSCQChangesOfAll(bool send)
{
    for (const auto& item : itemArray())
        if (ControlSurfaceItem* side = csSide(item.get()))
            side->setSendOSCQChanges(send);
    // Expressions have nodes of their own, so they are switched together with the items.
    const CSExpressionHooks hooks = expressionHooks();
    if (hooks.setSendOSCQChanges)
        hooks.setSendOSCQChanges(send);
}

// ---------------------------------------------------------------- keys

bool ControlSurfaceView::isKeyUnique(const QString& key) const
{
    // A deleted panel calls every key unique, so the callers here test deleted() themselves before
    // they rely on the answer.
    if (deleted())
        return true;
    // The builder's snapshot keeps its grid under these names, beside the items' keys.
    if (isBuilderSnapshotKey(key))
        return false;
    // Items and expressions share one namespace of variables, so a key must be free on both sides.
    return UIBuilder::isKeyUnique(key) && !exprKeyArray().contains(key);
}

// Keeps a free base as it is and otherwise counts up from 2: with "level" and "level_2" taken, the
// result is "level_3". The loop ends because only finitely many keys are in use. A null base or a
// deleted panel gives a null string, which _createCSItem refuses.
QString ControlSurfaceView::uniqueKeyForBaseString(const QString& base) const
{
    if (base.isNull() || deleted())
        return {};
    if (isKeyUnique(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1_%2").arg(base).arg(n);
        if (isKeyUnique(candidate))
            return candidate;
    }
}

// ---------------------------------------------------------------- value changes

void ControlSurfaceView::addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item)
{
    if (item && !deleted())
        _recordChange(item.get());
}

void ControlSurfaceView::csItemUsed(const std::shared_ptr<UIBuilderItem>& item)
{
    if (!item || deleted())
        return;
    // Recorded before the OSCQuery tests, so the item takes part in the next publish pass even
    // with OSCQuery off.
    _recordChange(item.get());
    ControlSurfaceItem* side = csSide(item.get());
    if (!side || !oscQueryEnableState())
        return;
    // Null when the item has no OSCQuery node; there is then no address to send to.
    const std::shared_ptr<OSCMessage> message = side->createOSCQValueMessage();
    if (!message)
        return;
    // Before the dispatch, so the item knows the message as its own when its node hands it back.
    side->setLastPublishedOSCQMsg(message);
    const QString address = message->address();
    DIZAZQueryServer& server = oscQueryServer();
    // The packet is built only if a client listens to this address. QByteArray copies the payload,
    // so the bytes do not depend on the packet's lifetime.
    if (server.isAnyClientListeningToOSCAddress(address))
        if (const std::shared_ptr<OSCPacket> packet = OSCPacket::createWithContent(message))
            server.sendOSCPacketDataToClientsListeningToOSCAddress(
                QByteArray(packet->payload(), int(packet->bufferLength())), address);
    // Runs whether or not a client listens, so the node in the OSCQuery space gets the value too.
    if (const auto space = oscQuerySpace())
        space->dispatchMessage(message);
}

// Elements report with a raw pointer, while the change handling needs the shared one, so the
// panel's items are searched for the same object. An element that is not in this panel is ignored.
void ControlSurfaceView::_csElementUsed(UIBuilderItem* element)
{
    if (!element || deleted())
        return;
    std::shared_ptr<UIBuilderItem> shared;
    forEachItem([&](const std::shared_ptr<UIBuilderItem>& item) {
        if (item.get() != element)
            return true;
        shared = item;
        return false;
    });
    // Called after the walk has ended, so nothing set off by the change runs in the middle of the
    // iteration.
    if (shared)
        csItemUsed(shared);
}

// These four cast from the element's own type to the item base. An element that is no
// UIBuilderItem becomes null, which _csElementUsed ignores.
void ControlSurfaceView::positionElementUsed(PositionElement* element) { _csElementUsed(dynamic_cast<UIBuilderItem*>(element)); }
void ControlSurfaceView::colorElementUsed(ElementBox* element) { _csElementUsed(dynamic_cast<UIBuilderItem*>(element)); }
void ControlSurfaceView::popUpElementUsed(PopUpElement* element) { _csElementUsed(dynamic_cast<UIBuilderItem*>(element)); }
void ControlSurfaceView::stringElementUsed(StringElement* element) { _csElementUsed(dynamic_cast<UIBuilderItem*>(element)); }

void ControlSurfaceView::publishCallback()
{
    if (deleted())
        return;
    const CSExpressionHooks hooks = expressionHooks();
    const auto triggered = takeTriggeredItems();
    // The hook replaces the loop below altogether, so it is also responsible for publishing the
    // values of the items it is given.
    if (hooks.publishPass) {
        hooks.publishPass(triggered);
        return;
    }
    // Without an expression side the items still send their values.
    CSVariableDict scratch;
    // The variables written to the scratch dictionary are thrown away, as there is no expression
    // to read them.
    for (auto it = triggered.cbegin(); it != triggered.cend(); ++it)
        if (ControlSurfaceItem* side = csSide(it.value().get()))
            side->publishValAndOutputToVariableDict(scratch);
}

// ---------------------------------------------------------------- layout

QVariantMap ControlSurfaceView::createLocalPresetSnapshot() const
{
    QVariantList classes;
    QVariantList keys;
    forEachItem([&](const std::shared_ptr<UIBuilderItem>& item) {
        const QString tag = classTagForItem(item.get());
        const QString key = item->key();
        // Tag and key are added together or not at all, because the two arrays are matched by
        // index: a slider "s" and a button "b" give "Slider", "Button" and "s", "b". The order is
        // that of the items in the panel.
        if (!tag.isNull() && !key.isNull()) {
            classes.append(tag);
            keys.append(key);
        }
        return true;
    });
    QVariantMap layout;
    layout.insert(kClassArrayKey, classes);
    layout.insert(kKeyArrayKey, keys);
    layout.insert(kUIBuilderKey, createSnapshot());
    QVariantList exprSnaps;
    QVariantList exprKeys;
    const CSExpressionHooks hooks = expressionHooks();
    if (hooks.snapshots) {
        const auto [snaps, snapKeys] = hooks.snapshots();
        // The shorter list sets the end, so a snapshot without a key, or a key without a snapshot,
        // is never read out of range.
        for (qsizetype i = 0; i < std::min(snaps.size(), snapKeys.size()); ++i) {
            // An empty snapshot or a null key drops the whole pair, which keeps the two lists in
            // step.
            if (snaps.at(i).toMap().isEmpty() || snapKeys.at(i).isNull())
                continue;
            exprSnaps.append(snaps.at(i));
            exprKeys.append(snapKeys.at(i));
        }
    }
    layout.insert(kExprSnapArrayKey, exprSnaps);
    layout.insert(kExprKeyArrayKey, exprKeys);
    return layout;
}

// The order matters: announcements off, old content cleared, items created, their state loaded,
// expressions loaded, announcements on again.
void ControlSurfaceView::loadLocalPresetSnapshot(const QVariantMap& layout)
{
    if (deleted())
        return;
    // Disarmed first: tearing the old nodes down announces nothing.
    _setSendOSCQChangesOfAll(false);
    clearInterface();
    const CSLayoutPlan plan = CSLayoutReader::read(layout);
    // The panel has already been cleared, so a layout without item arrays leaves it empty.
    if (!plan.hasItemArrays)
        return;
    // An entry named like one of the builder's grid settings gets a numbered key, since
    // isKeyUnique refuses those names and the grid shares the snapshot map with the items.
    for (const CSLayoutItemEntry& entry : plan.items)
        createItemWithClassTag(entry.tag, isBuilderSnapshotKey(entry.key) ? uniqueKeyForBaseString(entry.key) : entry.key);
    if (plan.uiBuilder)
        loadSnapshot(*plan.uiBuilder);
    // The task holds the panel weakly, so it does not prolong its life, and does nothing if the
    // panel is gone or deleted by the time it runs.
    std::weak_ptr<UIBuilder> weak = weak_from_this();
    runOnMain(
        [weak] {
            if (const auto self = weak.lock(); self && !self->deleted()) {
                self->autoPositionInterface();
                self->setNeedsDisplay();
            }
        },
        true);
    // Loaded after the items, so the variables that formulas refer to already have their items.
    const CSExpressionHooks hooks = expressionHooks();
    if (hooks.load)
        hooks.load(plan.exprSnapshots, plan.exprKeys);
    const bool on = oscQueryEnableState();
    _setSendOSCQChangesOfAll(on);
    // One change of the plugin's root path stands for the whole new layout, instead of one message
    // for each item.
    if (on)
        if (const auto cs = controlSurface())
            oscQueryServer().sendPathChangedToClients(oscQueryRootPath(cs->pluginName()));
}

// ---------------------------------------------------------------- editing

bool ControlSurfaceView::renameItemWithKey(const QString& from, const QString& to)
{
    // A key in use is refused, the item's own included, so renaming "a" to "a" returns false and
    // changes nothing.
    if (from.isNull() || to.isNull() || deleted() || !isKeyUnique(to))
        return false;
    const std::shared_ptr<UIBuilderItem> item = elementForKey(from);
    if (!item)
        return false;
    ControlSurfaceItem* side = csSide(item.get());
    // Read before setKey, because the names derive from the key. An item can have several: a
    // colour going from "c" to "d" pairs "c_r" with "d_r" and so on for its other components.
    const QStringList before = side ? side->expressionVariableNames() : QStringList();
    item->setKey(to);
    _reloadItemKeyArray();
    if (side && !side->useLabel())
        side->setTitle(to);
    const QStringList after = side ? side->expressionVariableNames() : QStringList();
    cascadeRenameVariablesFrom(before, after);
    // Comes after the cascade, so the formulas are compiled with the new names already in them.
    _recompileExpressions();
    return true;
}

bool ControlSurfaceView::renameExpressionWithKey(const QString& from, const QString& to)
{
    if (from.isNull() || to.isNull() || deleted() || !isKeyUnique(to))
        return false;
    const CSExpressionHooks hooks = expressionHooks();
    if (!hooks.rename || !exprKeyArray().contains(from))
        return false;
    // The hook renames the expression and hands back its variable names before and after; no
    // result means that it refused, and then no formula is touched.
    const auto names = hooks.rename(from, to);
    if (!names)
        return false;
    cascadeRenameVariablesFrom(names->first, names->second);
    _recompileExpressions();
    return true;
}

void ControlSurfaceView::cascadeRenameVariablesFrom(const QStringList& from, const QStringList& to)
{
    if (deleted())
        return;
    // Old and new names are paired by position. With four old names and three new ones the first
    // three pairs are applied and the fourth name is left alone.
    const qsizetype n = std::min(from.size(), to.size());
    if (n == 0)
        return;
    if (from.size() != to.size())
        PLLog("%s: WARN var-name count mismatch (%lu vs %lu), processing %lu pairs",
              "-[ControlSurfaceView cascadeRenameVariablesFrom:to:]", static_cast<unsigned long>(from.size()),
              static_cast<unsigned long>(to.size()), static_cast<unsigned long>(n));
    const CSExpressionHooks hooks = expressionHooks();
    if (!hooks.applyVariableRename)
        return;
    // Empty names and names that stayed the same are passed over, so the hook sees only real
    // changes.
    for (qsizetype i = 0; i < n; ++i)
        if (!from.at(i).isEmpty() && !to.at(i).isEmpty() && from.at(i) != to.at(i))
            hooks.applyVariableRename(from.at(i), to.at(i));
}

void ControlSurfaceView::deleteItemAtIndex(std::int32_t index)
{
    UIBuilder::deleteItemAtIndex(index);
    // Formulas that used the deleted item's variable must be compiled without it.
    _recompileExpressions();
}

void ControlSurfaceView::deleteItemsWithKeys(const QStringList& keys)
{
    if (keys.isEmpty() || deleted())
        return;
    // The index is looked up afresh for each key because a deletion shifts the items behind it:
    // with "a", "b" and "c", removing "a" moves "c" from 2 to 1. Keys that are not found are
    // skipped.
    for (const QString& key : keys) {
        std::int32_t index = -1;
        std::int32_t i = 0;
        forEachItem([&](const std::shared_ptr<UIBuilderItem>& item) {
            if (item->key() == key) {
                index = i;
                return false;
            }
            ++i;
            return true;
        });
        // Calls the base version after the walk has ended; the override would recompile the
        // expressions for every key instead of once at the end.
        if (index >= 0)
            UIBuilder::deleteItemAtIndex(index);
    }
    _recompileExpressions();
}

void ControlSurfaceView::clearInterface()
{
    UIBuilder::clearInterface();
    const CSExpressionHooks hooks = expressionHooks();
    if (hooks.clear)
        hooks.clear();
}

// Called for a rename that goes from the first key to the second. Undoing it renames back and, if
// that works, registers the same step with the keys swapped, which is how undo and redo alternate.
// If the old key has been taken meanwhile, the rename fails and nothing further is registered.
void ControlSurfaceView::registerUndoForRenamedItemKey(const QString& from, const QString& to)
{
    if (from.isNull() || to.isNull() || deleted())
        return;
    _registerUndoWithActionName(kRenameItemActionName, [from, to](UIBuilder& builder) {
        auto& view = static_cast<ControlSurfaceView&>(builder);
        if (view.renameItemWithKey(to, from))
            view.registerUndoForRenamedItemKey(to, from);
    });
}

void ControlSurfaceView::registerUndoForRenamedExpressionKey(const QString& from, const QString& to)
{
    if (from.isNull() || to.isNull() || deleted())
        return;
    // Captures the keys and not the panel, which may have been replaced by the time the action
    // runs.
    _registerUndoWithActionName(kRenameExpressionActionName, [from, to](UIBuilder& builder) {
        auto& view = static_cast<ControlSurfaceView&>(builder);
        if (view.renameExpressionWithKey(to, from))
            view.registerUndoForRenamedExpressionKey(to, from);
    });
}

void ControlSurfaceView::registerUndoForAddedExpressionKey(const QString& key)
{
    if (key.isNull() || deleted())
        return;
    _registerUndoWithActionName(kAddExpressionActionName, [key](UIBuilder& builder) {
        auto& view = static_cast<ControlSurfaceView&>(builder);
        if (!view.exprKeyArray().contains(key))
            return;
        // Has to come before the removal, because it takes the expression's snapshot and index,
        // which are gone afterwards.
        view.registerUndoForDeletingExpressionKey(key);
        const CSExpressionHooks hooks = view.expressionHooks();
        if (hooks.remove)
            hooks.remove(key);
    });
}

void ControlSurfaceView::registerUndoForDeletingExpressionKey(const QString& key)
{
    if (key.isNull() || deleted())
        return;
    const auto owner = pluginForUndoRegistration();
    const CSExpressionHooks hooks = expressionHooks();
    if (!owner || !hooks.snapshotAndIndex)
        return;
    // The hook gives the snapshot first and the index second, while the record takes the index
    // first. Without a result there is nothing to restore from, so no undo is registered.
    const auto found = hooks.snapshotAndIndex(key);
    if (!found)
        return;
    const auto record = UIItemUndoRecord::createWithPluginName(owner->pluginName, owner->pluginClass, key,
                                                               found->second, found->first);
    if (!record)
        return;
    // The lambda holds the record itself, so the snapshot lives as long as the undo action. A
    // successful restore registers the opposite step.
    _registerUndoWithActionName(kDeleteExpressionActionName, [record](UIBuilder& builder) {
        auto& view = static_cast<ControlSurfaceView&>(builder);
        if (view._restoreExpressionFromUndoRecord(*record))
            view.registerUndoForAddedExpressionKey(record->itemKey());
    });
}

bool ControlSurfaceView::_restoreExpressionFromUndoRecord(const UIItemUndoRecord& record)
{
    // The key may have been given to another item or expression since the deletion; restoring
    // would then break uniqueness.
    if (deleted() || !isKeyUnique(record.itemKey()))
        return false;
    const CSExpressionHooks hooks = expressionHooks();
    return hooks.restore && hooks.restore(record.itemSnapshot(), qsizetype(record.itemIndex()));
}

// Matches the plugin's present name and passes over deleted panels and those whose plugin is gone.
// An undo action thus reaches a panel made anew under the same plugin name, and finds nothing if
// there is none.
ControlSurfaceView::Ptr ControlSurfaceView::_undoViewForPlugin(const QString& pluginName)
{
    for (const Ptr& view : viewList().live()) {
        if (view->deleted())
            continue;
        const auto cs = view->controlSurface();
        if (cs && !cs->ownerDeleted() && cs->pluginName() == pluginName)
            return view;
    }
    return nullptr;
}

void ControlSurfaceView::willRegisterUndo()
{
    // Pending text edits of the inspected expression are committed ahead of the step about to be
    // registered, so the two keep their order.
    CSExprTextEdits::commitPendingOfInspected();
}

std::optional<UIBuilderUndoOwner> ControlSurfaceView::pluginForUndoRegistration() const
{
    const auto cs = controlSurface();
    if (deleted() || !cs)
        return std::nullopt;
    return UIBuilderUndoOwner{cs->pluginName(), QString::fromLatin1(kPluginClassName),
                              [](const QString& name, const QString& cls) -> std::shared_ptr<UIBuilder> {
                                  // Only the matching class name leads to a panel, and the lookup
                                  // returns nothing but ControlSurfaceView objects. The static
                                  // casts in the undo actions above rest on this.
                                  if (cls != QLatin1String(kPluginClassName))
                                      return nullptr;
                                  return _undoViewForPlugin(name);
                              }};
}

void ControlSurfaceView::_addUndoRecordExtra(UIItemUndoRecord& record, const std::shared_ptr<UIBuilderItem>& item) const
{
    // The item's kind is needed to make it again; _createItemForUndoRecord gives up on a record
    // without this entry.
    const QString tag = classTagForItem(item.get());
    if (!tag.isNull())
        record.extra().insert(kClassTagExtra, tag);
}

std::shared_ptr<UIBuilderItem> ControlSurfaceView::_createItemForUndoRecord(const UIItemUndoRecord& record)
{
    const QVariant tag = record.extra().value(kClassTagExtra);
    // A missing entry reads as an invalid variant, so this one test covers both an absent tag and
    // one of the wrong type.
    if (tag.typeId() != QMetaType::QString)
        return nullptr;
    return createItemWithClassTag(tag.toString(), record.itemKey());
}

void ControlSurfaceView::_finishRestoredItem(const std::shared_ptr<UIBuilderItem>& item, const UIItemUndoRecord& record)
{
    (void)record;
    // A new item starts with its announcements off for nearly every kind, so a restored one has to
    // be armed here.
    armOSCQueryPublishingForItem(csSide(item.get()));
}

// ---------------------------------------------------------------- selection and pasteboard

QStringList ControlSurfaceView::_keysOfSelectedItems() const
{
    QStringList keys;
    for (const auto& item : selectedItems())
        if (!item->key().isNull())
            keys.append(item->key());
    return keys;
}

void ControlSurfaceView::_pushSelectedToPasteboard()
{
    if (deleted())
        return;
    const UIBuilderItemList selected = selectedItems();
    if (selected.isEmpty())
        return;
    QVariantList classes;
    QVariantList snaps;
    QVariantList keys;
    for (const auto& item : selected) {
        const QString tag = classTagForItem(item.get());
        const QVariantMap snap = item->createSnapshot();
        // An item without a tag or with an empty snapshot is left out of all three arrays, so that
        // one index keeps meaning one item when they are pasted.
        if (tag.isNull() || snap.isEmpty())
            continue;
        classes.append(tag);
        snaps.append(snap);
        keys.append(item->key());
    }
    const QVariantMap content{{kClassArrayKey, classes}, {kSnapArrayKey, snaps}, {kKeyArrayKey, keys}};
    PLPasteboard::storeObject(content, QString::fromLatin1(kClassName), QString::fromLatin1(kPasteboardName));
}

void ControlSurfaceView::_ctxMenuCopy()
{
    if (!deleted() && !selectedItems().isEmpty())
        _pushSelectedToPasteboard();
}

void ControlSurfaceView::_ctxMenuCut()
{
    if (deleted() || selectedItems().isEmpty())
        return;
    // The copy comes first, because the deletion takes away the items it reads from.
    _pushSelectedToPasteboard();
    _ctxMenuDelBox();
}

void ControlSurfaceView::_ctxMenuDelBox()
{
    if (deleted())
        return;
    // Keys are collected up front, so the deletion does not depend on a selection that changes as
    // items disappear.
    const QStringList keys = _keysOfSelectedItems();
    if (keys.isEmpty())
        return;
    // Registered while the items still exist, since their state has to be recorded before they are
    // deleted.
    registerUndoForDeletingItemKeys(keys);
    deleteItemsWithKeys(keys);
}

void ControlSurfaceView::_ctxMenuDupBox()
{
    // Duplicating goes through the pasteboard, so the duplicated items replace what was copied
    // before.
    _ctxMenuCopy();
    _ctxMenuPaste();
}

void ControlSurfaceView::_ctxMenuPaste()
{
    if (deleted())
        return;
    const QVariant stored = PLPasteboard::objectForKey(QString::fromLatin1(kClassName), QString::fromLatin1(kPasteboardName));
    // The pasteboard may hold nothing or something of another shape, so each part is checked by
    // type before the selection is touched.
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap content = stored.toMap();
    const std::optional<QStringList> classes = stringList(content.value(kClassArrayKey));
    const std::optional<QStringList> keys = stringList(content.value(kKeyArrayKey));
    const QVariant snapsValue = content.value(kSnapArrayKey);
    if (!classes || !keys || snapsValue.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList snaps = snapsValue.toList();
    deselectAllGridItems();
    QStringList pasted;
    // The shortest array sets the end, which keeps every index below in range, and
    // kMaxLayoutEntries caps how many items one paste can add.
    const qsizetype n = std::min({classes->size(), keys->size(), snaps.size(), kMaxLayoutEntries});
    for (qsizetype i = 0; i < n; ++i) {
        if (keys->at(i).isNull() || classes->at(i).isNull())
            continue;
        // Asked anew for each entry, after the earlier ones were created, so pasted items cannot
        // clash with each other: if "level" exists, two entries named "level" become "level_2" and
        // "level_3".
        const QString key = uniqueKeyForBaseString(keys->at(i));
        const std::shared_ptr<UIBuilderItem> item = createItemWithClassTag(classes->at(i), key);
        if (!item)
            continue;
        // Only keys of items that were really made are kept; selection and undo below work from
        // this list, so skipped entries do not appear in either.
        pasted.append(key);
        // An entry whose snapshot is no map still gives an item, with the state it was created
        // with.
        if (snaps.at(i).typeId() == QMetaType::QVariantMap)
            item->loadSnapshot(snaps.at(i).toMap());
        armOSCQueryPublishingForItem(csSide(item.get()));
    }
    selectGridItemsWithKeys(pasted);
    // All pasted keys go into one registration, so the paste is undone as a whole.
    registerUndoForAddedItemKeys(pasted);
    autoPositionInterface();
}
