/*
 * Turns value references of a remote server into UI items and keeps a remembered copy of them for
 * when they cannot be built. A reference is resolved against the server's address space, its item
 * type is chosen, and the matching create function builds the item under the value's key string,
 * which is also how it is found, deleted and restored. The remembered copy, a key list plus a
 * state map guarded by serverDisappearLock_, is replaced on loading, merged on update, renamed
 * along with addresses and stripped on deletion. Loading and undo write that copy first and then
 * build items from keys, so a key whose item cannot be made now is still remembered.
 */
#include "plugins/oscquery/OSCQueryClientView.h"

#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCQueryServer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "plugins/oscquery/OSCQItemSetUp.h"
#include "plugins/oscquery/OSCQueryClient.h"
#include "plugins/oscquery/models/OSCQButton.h"
#include "plugins/oscquery/models/OSCQColorElementHSV.h"
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"
#include "plugins/oscquery/models/OSCQPositionElement.h"
#include "plugins/oscquery/models/OSCQStringElement.h"
#include "plugins/oscquery/models/OSCQPopUpElement.h"
#include "plugins/oscquery/models/OSCQRemoteItem.h"
#include "plugins/oscquery/models/OSCQSlider.h"
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/workspace/models/InspSeams.h"

#include <QSet>

#include <algorithm>
#include <cmath>

// Ordered list of item keys; loading creates the items in this order.
const QString OSCQueryClientView::kNodeNamesKey = QStringLiteral("nodeNames");
// The builder's own state map. Item states sit in it under the item's key, which is why renaming,
// stripping and undo edit it by key.
const QString OSCQueryClientView::kUIBuilderKey = QStringLiteral("uiBuilder");

namespace {

// Extras of an undo record: the server the item belonged to, and the key's position in the
// remembered key list.
const QString kServerFullNameExtra = QStringLiteral("serverFullName");
const QString kBackupIndexExtra = QStringLiteral("backupIdx");

QString lastPathComponent(const QString& address)
{
    // "/mixer/gain" gives "gain". An address without a slash comes back whole, and one ending in a
    // slash gives an empty title.
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? address : address.mid(slash + 1);
}

QStringList keyList(const QVariantMap& snapshot)
{
    // An absent entry reads as an empty list, so callers need no check of their own before
    // iterating or merging.
    return snapshot.value(OSCQueryClientView::kNodeNamesKey).toStringList();
}

// Walks both lists in step (see updateServerDisappearedSnapshot): the stored order wins, new
// keys land next to where they stood, nothing enters twice.
QStringList mergedKeys(const QStringList& a, const QStringList& b)
{
    QStringList merged;
    QSet<QString> seen;
    // Lets the loop tell a key that only a holds from one that will be reached later in b.
    const QSet<QString> inB(b.begin(), b.end());
    const auto take = [&](const QString& key) {
        if (!seen.contains(key)) {
            seen.insert(key);
            merged.append(key);
        }
    };
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size()) {
            take(b.at(i));
        } else if (i >= b.size()) {
            take(a.at(i));
        } else if (a.at(i) == b.at(i)) {
            take(a.at(i));
        } else {
            // A key that b also holds waits for its place in b, so [x, y] with [y, x] gives [y,
            // x]. A key only a holds goes in just before b's key at the same index: [x, y, z] with
            // [x, n, z] gives [x, y, n, z]. The result is the union of both lists.
            if (!inB.contains(a.at(i)))
                take(a.at(i));
            take(b.at(i));
        }
    }
    return merged;
}

} // namespace

// ---------------------------------------------------------------- life

OSCQueryClientView::Ptr OSCQueryClientView::create(const std::shared_ptr<OSCQueryClient>& client)
{
    Ptr view(new OSCQueryClientView(client));
    // A separate step after construction, because shared_from_this() works only once a shared
    // pointer owns the view.
    view->generalInit();
    return view;
}

// The client owns the view through a shared pointer, so the link back is weak; a strong one would
// keep both alive for good. Users of oscQueryClient() therefore have to expect null.
OSCQueryClientView::OSCQueryClientView(const std::shared_ptr<OSCQueryClient>& client) : client_(client) {}

OSCQueryClientView::~OSCQueryClientView()
{
    if (!deleted())
        prepareToBeDeleted();
    const std::lock_guard lock(serverDisappearLock_);
    serverDisappearedSnap_.clear();
}

void OSCQueryClientView::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The inspector lets go of the view before the base class tears it down.
    if (inspected())
        if (const auto inspector = clientViewInspectorInstance())
            inspector->uninspectThisObject(std::static_pointer_cast<MirxObject>(shared_from_this()));
    UIBuilder::prepareToBeDeleted();
}

std::shared_ptr<OSCQueryClient> OSCQueryClientView::oscQueryClient() const
{
    return client_.lock();
}

// ---------------------------------------------------------------- items for remote values

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createElementForNodeValueRef(const M5OSCNodeValueRef::Ptr& ref)
{
    // Returns null, after logging, when there is no live server, the node or value is not found,
    // or the value already has an item. The reference passed in may be one rebuilt from a stored
    // key, holding just an address and an index, so it serves for lookup and everything else comes
    // from the node found.
    const auto client = oscQueryClient();
    const auto server = client ? client->server() : nullptr;
    if (!ref || !client || !server || deleted()) {
        PLLog("\t\terr: bailing, prereq nil, %s:  %s/%s/%s", __func__, ref ? qPrintable(ref->description()) : "(null)",
              client ? qPrintable(client->pluginName()) : "(null)", server ? qPrintable(server->fullName()) : "(null)");
        return nullptr;
    }
    const auto node = std::dynamic_pointer_cast<M5OSCNode>(server->addressSpace()->findNodeForAddress(ref->address(), false));
    const M5OSCNodeValue::Ptr val = node ? node->nodeValue() : nullptr;
    const int i = ref->index();
    // The index may come from an old snapshot while the node now has fewer values: index 2 on a
    // node with two values is refused here instead of being passed to valueRefForIndex.
    const M5OSCNodeValueRef::Ptr own = val && i >= 0 && i < val->numberOfValues() ? val->valueRefForIndex(i) : nullptr;
    if (!own) {
        PLLog("\t\terr: bailing, problem with node or value, %s: %s, %s, %d", __func__, node ? "node" : "(null)",
              val ? qPrintable(val->typeTagString()) : "(null)", i);
        return nullptr;
    }
    // Taken from the node's own reference, not from the argument, so that the key matches the
    // address space as it is now.
    const QString key = own->generateKeyString();
    const QString title = lastPathComponent(own->address());
    // One item per key. This also makes a key listed twice in a snapshot harmless, as the second
    // creation stops here.
    if (elementForKey(key)) {
        PLLog("\t\terr: bailing, key already in use (%s), %s", qPrintable(key), __func__);
        return nullptr;
    }
    using namespace OSCQueryValRefItemType;
    const int code = itemTypeForValueRef(own.get(), val.get());
    std::shared_ptr<UIBuilderItem> made;
    switch (code) {
    case Toggle:
    case MomentaryButton:
        // Both kinds use the same class and differ in the button type set by their create
        // function. If creation fails the cast gives null, and made stays null.
        if (auto b = std::dynamic_pointer_cast<OSCQButton>(code == Toggle ? createOSCQButtonForKey(key)
                                                                          : createOSCQMomentaryButtonForKey(key))) {
            b->buttonObject()->setTitle(title);
            b->buttonObject()->setTitle2(title);
            // Just the toggle takes over the remote state; a momentary button has no lasting state
            // to show.
            if (code == Toggle)
                b->buttonObject()->setBoolValue(OSCQItemSetUp::toggleState(*val, i), false);
            made = b;
        }
        break;
    case Slider:
        if (auto s = std::dynamic_pointer_cast<OSCQSlider>(createOSCQSliderForKey(key))) {
            const auto range = sliderRangeForIndex(*val, i);
            const auto object = s->sliderObject();
            object->setSliderName(title);
            // The range goes in before the value, because the slider object itself converts the
            // remote number into its own scale.
            object->setMinRange(range.min);
            object->setMaxRange(range.max);
            object->setDoubleValue(object->convertRangedToVal(OSCQItemSetUp::currentNumber(*val, i, 0.5)), false, true);
            made = s;
        }
        break;
    case PopUpButton:
        if (auto p = std::dynamic_pointer_cast<OSCQPopUpElement>(createOSCQPopUpElementForKey(key))) {
            p->setTitle(title);
            p->setMenuValues(OSCQItemSetUp::popUpMenuItems(*val, i, title), val->currentValForIndex(i));
            made = p;
        }
        break;
    default:
        // The value count goes along because the multi-slider and multi-button kinds show several
        // values of the node in one item.
        made = _createOtherKind(code, key, title, *val, i, own->valueCount());
        break;
    }
    // Creation has already asked for a refresh, but before the title, range and value were set;
    // this one makes the inspector show the finished item.
    if (made)
        refreshInspectorIfInspected();
    return made;
}

void OSCQueryClientView::removeElementForNodeValueRef(const M5OSCNodeValueRef::Ptr& ref)
{
    if (!ref || deleted())
        return;
    // Also drops the key from the remembered snapshot, even when no item is showing for it, so a
    // later load does not bring the item back.
    deleteItemWithKey(ref->generateKeyString());
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::_createElementForItemKey(const QString& key)
{
    // Goes the opposite way to generateKeyString: the key is split into address and index, from
    // which a minimal reference is built and sent through the normal creation. Null for a key that
    // does not parse, and for whatever reason createElementForNodeValueRef refuses.
    QString address;
    int index = -1;
    if (!M5OSCQueryNodeValueRefParseOSCAddress(key, &address, &index))
        return nullptr;
    const auto ref = M5OSCNodeValueRef::createWithSnapshot(M5OSCNodeValueRef::createIncompleteSnapFromAddress(address, index));
    return ref ? createElementForNodeValueRef(ref) : nullptr;
}

void OSCQueryClientView::moveItemAtIndex(std::int32_t from, std::int32_t to)
{
    if (deleted() || from == to)
        return;
    moveItemToIndex(from, to);
    autoPositionInterface();
    setNeedsDisplay();
    refreshInspectorIfInspected();
}

// ---------------------------------------------------------------- the kind family

template <class E>
std::shared_ptr<UIBuilderItem> OSCQueryClientView::_createRemoteItem(const QString& key, double height,
                                                                     const std::function<void(E&)>& configure)
{
    // Shared path of the create functions. It refuses a null or used key, or a deleted view, then
    // lets the builder make the item from two callbacks: one constructs and links it, the other
    // sets it up.
    if (key.isNull() || deleted() || !isKeyUnique(key))
        return nullptr;
    const auto client = oscQueryClient();
    auto item = _createItem(
        key, height, UIBuilderSideList::None,
        // Linked before the builder keys it, so that its send node is made under the plugin's name.
        [&client] {
            auto e = E::create();
            e->setCs(client);
            return std::shared_ptr<UIBuilderItem>(e);
        },
        [&](const std::shared_ptr<UIBuilderItem>& made) {
            // The static cast holds because the callback above makes nothing but an E.
            if (configure)
                configure(static_cast<E&>(*made));
        });
    if (item)
        refreshInspectorIfInspected();
    return item;
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQSliderForKey(const QString& key)
{
    // The item starts out named by its full key. When it is made for a remote value,
    // createElementForNodeValueRef then replaces the slider's name with the last path component,
    // while the label remains the key.
    return _createRemoteItem<OSCQSlider>(key, 17, [&key](OSCQSlider& s) {
        s.setLabel(key);
        s.sliderObject()->setSliderName(key);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQButtonForKey(const QString& key)
{
    return _createRemoteItem<OSCQButton>(key, 17, [&key](OSCQButton& b) {
        b.setLabel(key);
        // Type 1 is the toggling button; the momentary variant below uses 0 and is otherwise set
        // up the same way.
        b.setButtonType(1);
        b.buttonObject()->setTitle(key);
        b.buttonObject()->setTitle2(key);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQMomentaryButtonForKey(const QString& key)
{
    if (deleted())
        return nullptr;
    return _createRemoteItem<OSCQButton>(key, 17, [&key](OSCQButton& b) {
        b.setLabel(key);
        b.setButtonType(0);
        b.buttonObject()->setTitle(key);
        b.buttonObject()->setTitle2(key);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQPopUpElementForKey(const QString& key)
{
    return _createRemoteItem<OSCQPopUpElement>(key, 27, [&key](OSCQPopUpElement& p) {
        p.setLabel(key);
        p.setTitle(key);
    });
}

QSize OSCQueryClientView::uiElementSplitForElementCount(std::int32_t count)
{
    const auto [columns, rows] = OSCQItemSetUp::splitForElementCount(count);
    return QSize(columns, rows);
}

void OSCQueryClientView::remoteItemUsed(UIBuilderItem* item)
{
    // An item without a key cannot be matched to a remote value, so its use is not recorded.
    if (!item || deleted() || item->key().isEmpty())
        return;
    _recordChange(item);
}

// ---------------------------------------------------------------- snapshots

QVariantMap OSCQueryClientView::createLocalPresetSnapshot() const
{
    // An empty map rather than empty lists: updateServerDisappearedSnapshot takes it as nothing to
    // merge and leaves the remembered items alone.
    if (deleted())
        return {};
    QStringList keys;
    forEachItem([&keys](const std::shared_ptr<UIBuilderItem>& item) {
        const QString key = item->key();
        QString address;
        int index = -1;
        // Only keys that parse are listed, since loading rebuilds items by parsing them. Items
        // with other keys still go into the builder's part of the snapshot.
        if (M5OSCQueryNodeValueRefParseOSCAddress(key, &address, &index))
            keys.append(key);
        return true;
    });
    return {{kNodeNamesKey, keys}, {kUIBuilderKey, UIBuilder::createSnapshot()}};
}

void OSCQueryClientView::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // The order matters. The snapshot is remembered first, so that keys whose items cannot be made
    // now, for instance with the server away, are not lost. Then the old items go, the new ones
    // are created from the keys, and last the builder's state is loaded onto items that exist by
    // then.
    replaceServerDisappearedSnapshot(snapshot);
    clearInterface();
    for (const QString& key : keyList(snapshot))
        _createElementForItemKey(key);
    if (const QVariant b = snapshot.value(kUIBuilderKey); b.typeId() == QMetaType::QVariantMap)
        UIBuilder::loadSnapshot(b.toMap());
    // Layout has to run on main. The block holds the view weakly and checks deleted(), so a view
    // that is gone by then is neither kept alive nor laid out.
    std::weak_ptr<UIBuilder> weak = shared_from_this();
    runOnMain([weak] {
        if (const auto self = weak.lock(); self && !self->deleted()) {
            self->autoPositionInterface();
            self->setNeedsDisplay();
        }
    }, true);
    refreshInspectorIfInspected();
}

// ---------------------------------------------------------------- server-disappeared snapshot

void OSCQueryClientView::updateServerDisappearedSnapshot()
{
    // The live items are collected before the other overload takes serverDisappearLock_, so the
    // builder's snapshot code does not run under it.
    updateServerDisappearedSnapshot(createLocalPresetSnapshot());
}

void OSCQueryClientView::updateServerDisappearedSnapshot(const QVariantMap& snapshot)
{
    const std::lock_guard lock(serverDisappearLock_);
    if (snapshot.isEmpty())
        return;
    // Adds and overwrites but removes nothing. With A and B stored and a snapshot holding only A,
    // A gets its new state and B stays as it was, which keeps items whose nodes are currently
    // gone.
    serverDisappearedSnap_.insert(kNodeNamesKey, mergedKeys(keyList(serverDisappearedSnap_), keyList(snapshot)));
    QVariantMap stored = serverDisappearedSnap_.value(kUIBuilderKey).toMap();
    const QVariantMap given = snapshot.value(kUIBuilderKey).toMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        stored.insert(it.key(), it.value());
    serverDisappearedSnap_.insert(kUIBuilderKey, stored);
}

void OSCQueryClientView::replaceServerDisappearedSnapshot(const QVariantMap& snapshot)
{
    // QVariantMap copies are deep already; what is checked is that only plain values are kept.
    QVariantMap copy;
    // Done before taking the lock, which then covers just the assignment. If the snapshot does not
    // normalize, it is still kept, with its two known entries forced to a string list and a map.
    if (const QVariant plist = PLPropertyList::normalized(QVariant(snapshot)); plist.isValid()) {
        copy = plist.toMap();
    } else {
        PLLog("\t\terr: snapshot isn't a property list, copying containers only, %s", __func__);
        copy = snapshot;
        copy.insert(kNodeNamesKey, keyList(snapshot));
        copy.insert(kUIBuilderKey, snapshot.value(kUIBuilderKey).toMap());
    }
    const std::lock_guard lock(serverDisappearLock_);
    serverDisappearedSnap_ = copy;
}

void OSCQueryClientView::renameAddressInServerDisappearedSnapshot(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return;
    const std::lock_guard lock(serverDisappearLock_);
    if (!serverDisappearedSnap_.contains(kNodeNamesKey))
        return;
    const QVariantMap oldBuilder = serverDisappearedSnap_.value(kUIBuilderKey).toMap();
    QVariantMap builder = oldBuilder;
    QStringList keys;
    for (const QString& key : keyList(serverDisappearedSnap_)) {
        // Null means the rename does not affect this key, which then keeps its name and its state.
        const QString renamed = M5OSCQueryNodeValueRefKeyByRenamingAddressFrom(key, from, to);
        if (renamed.isNull()) {
            if (!keys.contains(key))
                keys.append(key);
            continue;
        }
        // The new name may already be in the list, either stored before or produced by an earlier
        // turn of this loop; it must appear once.
        if (!keys.contains(renamed))
            keys.append(renamed);
        // The state moves along with the key. If /a becomes /b and /b already has a state, that
        // state stays and the one of /a is dropped.
        if (builder.contains(key)) {
            const QVariant entry = builder.take(key);
            if (!builder.contains(renamed))
                builder.insert(renamed, entry);
        }
    }
    serverDisappearedSnap_.insert(kNodeNamesKey, keys);
    serverDisappearedSnap_.insert(kUIBuilderKey, builder);
}

void OSCQueryClientView::loadServerDisappearedSnapshot()
{
    // Works from a copy because loading begins by replacing the very snapshot it reads from.
    loadLocalPresetSnapshot(createServerDisappearedSnapshotCopy());
}

void OSCQueryClientView::clearServerDisappearedSnapshot()
{
    replaceServerDisappearedSnapshot(QVariantMap());
}

QVariantMap OSCQueryClientView::createServerDisappearedSnapshotCopy() const
{
    const std::lock_guard lock(serverDisappearLock_);
    QVariantMap copy;
    // Entries not stored are left out, so a snapshot that was never filled gives an empty map.
    if (serverDisappearedSnap_.contains(kNodeNamesKey))
        copy.insert(kNodeNamesKey, keyList(serverDisappearedSnap_));
    if (serverDisappearedSnap_.contains(kUIBuilderKey))
        copy.insert(kUIBuilderKey, serverDisappearedSnap_.value(kUIBuilderKey).toMap());
    return copy;
}

void OSCQueryClientView::_stripKeyFromServerDisappearedSnapshot(const QString& key)
{
    // Key and state go together: a key left in the list would recreate the item on the next load,
    // and a state left in the map would be handed to the builder without its item.
    const std::lock_guard lock(serverDisappearLock_);
    if (serverDisappearedSnap_.contains(kNodeNamesKey)) {
        QStringList keys = keyList(serverDisappearedSnap_);
        keys.removeAll(key);
        serverDisappearedSnap_.insert(kNodeNamesKey, keys);
    }
    if (serverDisappearedSnap_.contains(kUIBuilderKey)) {
        QVariantMap builder = serverDisappearedSnap_.value(kUIBuilderKey).toMap();
        builder.remove(key);
        serverDisappearedSnap_.insert(kUIBuilderKey, builder);
    }
}

// ---------------------------------------------------------------- the builder's

void OSCQueryClientView::deleteItemAtIndex(std::int32_t index)
{
    const UIBuilderItemList items = itemArray();
    if (index < 0 || index >= items.size())
        return;
    // Read before the deletion, since the index no longer refers to this item afterwards.
    const QString key = items.at(index)->key();
    UIBuilder::deleteItemAtIndex(index);
    _stripKeyFromServerDisappearedSnapshot(key);
    refreshInspectorIfInspected();
}

void OSCQueryClientView::deleteItemWithKey(const QString& key)
{
    // The item may exist only in the remembered snapshot, for instance while its server is away;
    // then there is nothing to delete in the builder but still something to strip.
    if (elementForKey(key))
        UIBuilder::deleteItemWithKey(key);
    _stripKeyFromServerDisappearedSnapshot(key);
    refreshInspectorIfInspected();
}

bool OSCQueryClientView::setGridSize(const QSizeF& size)
{
    const bool changed = UIBuilder::setGridSize(size);
    if (changed)
        refreshInspectorIfInspected();
    return changed;
}

void OSCQueryClientView::setInspected(bool inspected)
{
    // Read before the base class changes it, so that the steps below run only on the change from
    // uninspected to inspected and a repeated call does not refresh or resize again.
    const bool was = UIBuilder::inspected();
    UIBuilder::setInspected(inspected);
    if (!inspected || was)
        return;
    if (const auto inspector = clientViewInspectorInstance())
        inspector->setNeedsRefresh(true);
    // The base's function is named outright: this class's static of the same name would also hand
    // the view to the client-view inspector, which here is just asked to refresh.
    UIBuilder::inspectThisObject(shared_from_this());
    InspectionSeams::resizeChainViews();
}

void OSCQueryClientView::_doubleClickedGridItem(const std::shared_ptr<UIBuilderItem>& item)
{
    if (deleted() || !item)
        return;
    // The client is inspected first so that its pane is showing the items before one is scrolled
    // to and selected; the item's own inspection comes last.
    if (!inspected())
        if (const auto client = oscQueryClient())
            OSCQueryClient::inspectThisObject(client);
    if (const auto insp = std::dynamic_pointer_cast<OSCQueryClientViewInspProtocol>(clientViewInspectorInstance()))
        insp->scrollToAndSelectItemWithKey(item->key());
    // The pop-up is not a control item itself, so the button inside it is inspected instead. What
    // fits neither goes to _inspectOtherKind.
    if (const auto control = std::dynamic_pointer_cast<OSCQControlItem>(item))
        control->inspectThisItem();
    else if (const auto popUp = std::dynamic_pointer_cast<OSCQPopUpElement>(item))
        popUp->popUpButton()->inspectThisItem();
    else
        _inspectOtherKind(item);
}

// ---------------------------------------------------------------- the client-view inspector

std::shared_ptr<InspectorPaneProtocol> OSCQueryClientView::clientViewInspectorInstance()
{
    // No inspector under that name gives null, which callers treat as no pane to update rather
    // than as a failure.
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kClientViewInspectorName)).value_or(nullptr);
}

void OSCQueryClientView::inspectThisObject(const Ptr& view)
{
    if (!view)
        return;
    // The pane is optional, while the base's bookkeeping is done either way; the two functions
    // below follow the same pattern.
    if (const auto inspector = clientViewInspectorInstance())
        inspector->inspectThisObject(view);
    UIBuilder::inspectThisObject(view);
}

void OSCQueryClientView::uninspectThisObject(const Ptr& view)
{
    if (!view)
        return;
    if (const auto inspector = clientViewInspectorInstance())
        inspector->uninspectThisObject(view);
    UIBuilder::uninspectThisObject(view);
}

void OSCQueryClientView::uninspectAll()
{
    if (const auto inspector = clientViewInspectorInstance())
        inspector->uninspectAll();
    UIBuilder::uninspectAll();
}

void OSCQueryClientView::refreshInspectorIfInspected() const
{
    if (!inspected())
        return;
    if (const auto inspector = clientViewInspectorInstance())
        inspector->setNeedsRefresh(true);
}

// ---------------------------------------------------------------- undo

OSCQueryClientView::Ptr OSCQueryClientView::_undoViewForPlugin(const QString& pluginName)
{
    // Names are compared at the time of the undo, and the first match in creation order wins. Null
    // when no client has that name any more, and also when the client found has no view left.
    for (const auto& client : OSCQueryClient::allClients())
        if (client->pluginName() == pluginName)
            return client->clientView();
    return nullptr;
}

std::optional<UIBuilderUndoOwner> OSCQueryClientView::pluginForUndoRegistration() const
{
    const auto client = oscQueryClient();
    if (!client)
        return std::nullopt;
    // Identifies the owner by name and class instead of by pointer. The lookup captures nothing,
    // so an undo record does not keep a closed client alive, and it can find one recreated under
    // the same name.
    return UIBuilderUndoOwner{client->pluginName(), client->pluginClassName(),
                              [](const QString& name, const QString& cls) -> std::shared_ptr<UIBuilder> {
                                  if (cls != QLatin1String(OSCQueryClient::kClassName))
                                      return nullptr;
                                  return _undoViewForPlugin(name);
                              }};
}

void OSCQueryClientView::_addUndoRecordExtra(UIItemUndoRecord& record, const std::shared_ptr<UIBuilderItem>& item) const
{
    const auto client = oscQueryClient();
    record.extra().insert(kServerFullNameExtra, client ? client->desiredServerFullName() : QString());
    if (!item)
        return;
    const std::lock_guard lock(serverDisappearLock_);
    // Finds the position only while the key is still remembered, so this has to run before the
    // deletion strips it. Without a position, undo puts the key at the end.
    const qsizetype at = keyList(serverDisappearedSnap_).indexOf(item->key());
    if (at >= 0)
        record.extra().insert(kBackupIndexExtra, static_cast<qulonglong>(at));
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::_createItemForUndoRecord(const UIItemUndoRecord& record)
{
    const auto client = oscQueryClient();
    // An item is brought back only while the client still follows the server it was deleted from;
    // on another server the same key could name an unrelated value.
    if (!client || record.extra().value(kServerFullNameExtra).toString() != client->desiredServerFullName())
        return nullptr;
    const QString key = record.itemKey();
    {
        // The key and state are remembered before the item is made, so the undo still counts when
        // the item cannot be built now. The scope ends the lock before creation starts.
        const std::lock_guard lock(serverDisappearLock_);
        QStringList keys = keyList(serverDisappearedSnap_);
        if (!keys.contains(key)) {
            const QVariant backup = record.extra().value(kBackupIndexExtra);
            // The list may have shrunk since the deletion: a recorded position 5 with three keys
            // left becomes 3, the end of the list.
            const qsizetype at = backup.isValid() ? std::clamp<qsizetype>(backup.toLongLong(), 0, keys.size()) : keys.size();
            keys.insert(at, key);
        }
        serverDisappearedSnap_.insert(kNodeNamesKey, keys);
        QVariantMap builder = serverDisappearedSnap_.value(kUIBuilderKey).toMap();
        builder.insert(key, record.itemSnapshot());
        serverDisappearedSnap_.insert(kUIBuilderKey, builder);
    }
    return _createElementForItemKey(key);
}

// ---------------------------------------------------------------- the element kinds

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQColorElementHSVForKey(const QString& key)
{
    return _createRemoteItem<OSCQColorElementHSV>(key, 120, [&key](OSCQColorElementHSV& e) {
        e.setLabel(key);
        e.setTitle(key);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQStringElementForKey(const QString& key)
{
    return _createRemoteItem<OSCQStringElement>(key, 37, [&key](OSCQStringElement& e) {
        e.setLabel(key);
        e.setTitle(key);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQPositionElementForKey(const QString& key)
{
    return _createRemoteItem<OSCQPositionElement>(key, 50, [&key](OSCQPositionElement& e) {
        e.setLabel(key);
        e.setTitle(key);
        e.setSkipBoundsRotation(true);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQMultiButtonElementForKey(const QString& key, bool toggling)
{
    // Serves both multi-button kinds; toggling is all that distinguishes them.
    return _createRemoteItem<OSCQMultiButtonElement>(key, 54, [&key, toggling](OSCQMultiButtonElement& e) {
        e.setLabel(key);
        e.setTitle(key);
        e.mbg()->setToggleFlag(toggling, false);
        e.mbg()->setMutexFlag(false, false);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::createOSCQMultiSliderElementForKey(const QString& key)
{
    return _createRemoteItem<OSCQMultiSliderElement>(key, 54, [&key](OSCQMultiSliderElement& e) {
        e.setLabel(key);
        e.setTitle(key);
    });
}

std::shared_ptr<UIBuilderItem> OSCQueryClientView::_createOtherKind(int code, const QString& key, const QString& title,
                                                                    const M5OSCNodeValue& val, int index, int count)
{
    using namespace OSCQueryValRefItemType;
    // May be null when the server gave no current value, so each kind that uses it has a fallback.
    const OSCValue::Ptr current = val.currentValForIndex(index);
    switch (code) {
    case TextInput:
        if (auto e = std::dynamic_pointer_cast<OSCQStringElement>(createOSCQStringElementForKey(key))) {
            e->setTitle(title);
            e->setCurrentString(current ? current->stringValue() : QString(""), false);
            return e;
        }
        break;
    case ColorInput:
        if (auto e = std::dynamic_pointer_cast<OSCQColorElementHSV>(createOSCQColorElementHSVForKey(key))) {
            e->setTitle(title);
            // A value of another type is not read as a colour; it shows as white, as an absent one
            // does.
            const QColor c = current && current->type() == OSCValColor ? current->colorValue() : QColor(Qt::white);
            e->setRawRGBColor(c.redF(), c.greenF(), c.blueF(), c.alphaF(), false);
            return e;
        }
        break;
    case Position2D:
        if (auto e = std::dynamic_pointer_cast<OSCQPositionElement>(createOSCQPositionElementForKey(key))) {
            e->setTitle(title);
            // The item covers two neighbouring values, index for x and index + 1 for y, and their
            // maxima give its size. An absent, non-finite or non-positive maximum becomes 1: a
            // maximum of 1920 for x and none for y gives 1920 by 1.
            const auto bound = [&val](int i) {
                const OSCValue::Ptr m = val.maxValForIndex(i);
                const double d = m ? m->calculateDoubleValue() : 1.0;
                return std::isfinite(d) && d > 0 ? d : 1.0;
            };
            e->setSize(QSizeF(bound(index), bound(index + 1)));
            // The point is set after the size it is measured in, and only if both coordinates are
            // known; half a position would put the other axis at 0.
            if (current && val.currentValForIndex(index + 1))
                e->setPointInPixels(QPointF(OSCQItemSetUp::currentNumber(val, index, 0),
                                            OSCQItemSetUp::currentNumber(val, index + 1, 0)));
            return e;
        }
        break;
    case MultiSlider:
        if (auto e = std::dynamic_pointer_cast<OSCQMultiSliderElement>(createOSCQMultiSliderElementForKey(key))) {
            e->setTitle(title);
            // One range for all the sliders, taken from the first value the item stands for; 0 to
            // 1 where the node gives no limits.
            const OSCValue::Ptr lo = val.minValForIndex(index), hi = val.maxValForIndex(index);
            e->setMinRange(lo ? lo->calculateDoubleValue() : 0.0);
            e->setMaxRange(hi ? hi->calculateDoubleValue() : 1.0);
            // Must come before sliders() is read, since the counts decide how many sliders there
            // are to fill.
            e->msg()->setSliderCounts(uiElementSplitForElementCount(count), false);
            const auto sliders = e->msg()->sliders();
            // Bounded by both numbers because the grid need not have exactly count cells. A slider
            // without a current value is left as created.
            for (int k = 0; k < count && k < sliders.size(); ++k)
                if (val.currentValForIndex(k))
                    sliders.at(k)->setValueWithRangedValue(OSCQItemSetUp::currentNumber(val, k, 0), false);
            return e;
        }
        break;
    case MultiMomentary:
    case MultiToggle:
        if (auto e = std::dynamic_pointer_cast<OSCQMultiButtonElement>(createOSCQMultiButtonElementForKey(key, code == MultiToggle))) {
            e->setTitle(title);
            e->mbg()->setButtonCounts(uiElementSplitForElementCount(count), false);
            return e;
        }
        break;
    default:
        break;
    }
    // Reached for a code not handled above and when a creation failed, for instance on a key
    // already in use. The caller passes the null on without refreshing the inspector.
    return nullptr;
}

void OSCQueryClientView::_inspectOtherKind(const std::shared_ptr<UIBuilderItem>& item)
{
    // An item that is not an OSCQElementItem has nothing to open here and is ignored.
    if (const auto element = std::dynamic_pointer_cast<OSCQElementItem>(item))
        element->inspectItem();
}
