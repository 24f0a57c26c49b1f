/*
 * Ties a pop-up menu to one remote value and to the local nodes that publish its selection. The UI
 * object holds key and menu, the binding holds the send node, and the publish type decides between
 * one node and a node per title. Changes of key, sending, type or menu renew the title nodes, the
 * drag offers or both. publishVal reads the selection and sends it on these nodes; remote messages
 * go straight to the UI object, and writeRemoteValue takes the selected item's value back out.
 */
#include "plugins/oscquery/models/OSCQPopUpButton.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/osc/OSCStringAdditions.h"
#include "plugins/oscquery/models/OSCQPopUpElement.h"

namespace {
const QString kPubTypeKey = QStringLiteral("pubType");
} // namespace

std::shared_ptr<OSCQPopUpButton> OSCQPopUpButton::create()
{
    std::shared_ptr<OSCQPopUpButton> b(new OSCQPopUpButton(OSCQPopUpButtonUIObject::create()));
    // This link is how a menu edit in the UI object finds its way to buttonMenuContentsChanged. It
    // needs the button's shared_ptr, so it is made here and not in the constructor.
    b->popUp_->setRemoteItem(std::static_pointer_cast<OSCQLinkedItem>(b));
    return b;
}

OSCQPopUpButton::OSCQPopUpButton(std::shared_ptr<OSCQPopUpButtonUIObject> popUp)
    : popUp_(std::move(popUp))
{
}

OSCQPopUpButton::~OSCQPopUpButton()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString OSCQPopUpButton::key() const
{
    return popUp_->key();
}

void OSCQPopUpButton::setKey(const QString& key)
{
    if (deleted() && !key.isNull())
        return;
    // The old key is read from the UI object, so the rebinding has to come before the next line
    // overwrites it.
    binding_.rebindItem(weak_from_this(), static_cast<const void*>(this), popUp_->key(), key, "setKey");
    popUp_->setKey(key);
    if (key.isNull())
        _clearSubNodes();
    else if (publishType() == 1)
        _rebuildSubNodes();
    _rebuildOffers();
}

void OSCQPopUpButton::setSendEnabled(bool enabled)
{
    if (!binding_.setSendEnabledFlag(enabled))
        return;
    if (enabled) {
        // The send node must exist first, because _rebuildSubNodes returns at once without one.
        binding_.ensureSendNode(key(), false);
        _rebuildSubNodes();
    } else {
        binding_.setSendNode(nullptr);
        // Cleared directly, since with the send node gone _rebuildSubNodes would do nothing.
        _clearSubNodes();
    }
    _rebuildOffers();
}

QList<OSCNode::Ptr> OSCQPopUpButton::subNodes() const
{
    QList<OSCNode::Ptr> nodes;
    std::lock_guard<std::mutex> lock(binding_.nodeLock());
    // The list holds weak references, so nodes that are gone drop out and the result can be
    // shorter than the menu.
    for (const auto& weak : subNodes_)
        if (auto node = weak.lock())
            nodes.append(node);
    return nodes;
}

void OSCQPopUpButton::setPublishType(std::int32_t type)
{
    const std::int32_t was = publishType_.exchange(type);
    if (was == type)
        return;
    // Only a move into or out of type 1 changes the node layout. Between 0 and 2 the single node
    // stays, and just the offers and the published value differ.
    if (was == 1 || type == 1) {
        binding_.setNodeType(type == 1 ? OSCQItemNodeGroup : OSCQItemNodeSingle);
        _rebuildSubNodes();
    }
    _rebuildOffers();
}

void OSCQPopUpButton::setParentElement(const std::weak_ptr<OSCQPopUpElement>& element)
{
    std::lock_guard<std::mutex> lock(elementLock_);
    parentElement_ = element;
}

std::shared_ptr<OSCQPopUpElement> OSCQPopUpButton::parentElement() const
{
    std::lock_guard<std::mutex> lock(elementLock_);
    return parentElement_.lock();
}

void OSCQPopUpButton::buttonMenuContentsChanged()
{
    if (deleted() || popUp_->deleted())
        return;
    // The offers need no renewal here: they name the send node, not the menu's titles.
    _rebuildSubNodes();
}

void OSCQPopUpButton::_clearSubNodes()
{
    QList<std::weak_ptr<OSCNode>> taken;
    {
        std::lock_guard<std::mutex> lock(binding_.nodeLock());
        // Swapping empties the member in one step under the lock, so a concurrent reader sees the
        // full list or none.
        taken.swap(subNodes_);
    }
    // Outside the lock: removal tells the nodes' delegates.
    for (const auto& weak : std::as_const(taken))
        binding_.removeNode(weak.lock());
}

void OSCQPopUpButton::_rebuildSubNodes()
{
    const auto send = binding_.sendNode();
    if (!send)
        return;
    // Runs before the type check, which is how leaving type 1 removes the old nodes.
    _clearSubNodes();
    if (publishType() != 1)
        return;
    const QString base = send->fullName();
    QList<std::weak_ptr<OSCNode>> made;
    // A send node named /menu and a title Red give /menu/Red. Titles for which no node comes back
    // are left out.
    for (const QString& title : popUp_->topLevelTitles())
        if (auto node = binding_.findOrCreateNode(base + QLatin1Char('/') + title, OSCQItemNodeSingle))
            made.append(node);
    // Taken only to store the result; _clearSubNodes above locks the same non-recursive mutex, so
    // holding it throughout would deadlock.
    std::lock_guard<std::mutex> lock(binding_.nodeLock());
    subNodes_ = made;
}

void OSCQPopUpButton::_rebuildOffers()
{
    if (deleted())
        return;
    // Cleared before the checks, so a button that does not send, or has no named node, is left
    // without offers.
    popUp_->clearDSDragSourceSnapshotsDict();
    const auto node = binding_.sendNode();
    if (!sendEnabled() || !node || node->fullName().isEmpty())
        return;
    const QString src = node->fullName();
    switch (publishType()) {
    case 0: {
        // One snapshot serves both receiver types, in its non-normalised form because the index is
        // published unscaled.
        const auto plain = OSCQRemoteItemBinding::offer(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), src);
        popUp_->setDSDragSourceSnapshot(plain, QStringLiteral("FloatNodeReceiver"));
        popUp_->setDSDragSourceSnapshot(plain, QStringLiteral("IndexNodeReceiver"));
        break;
    }
    case 2:
        popUp_->setDSDragSourceSnapshot(OSCQRemoteItemBinding::offer(StringNodeReceiver::createGenericSnapshot(), src), QStringLiteral("StringNodeReceiver"));
        break;
    default:
        break;
    }
}

bool OSCQPopUpButton::isReceiverPathSafe(const QString& source) const
{
    return binding_.isPathSafe(source, deleted(), "isReceiverPathSafe");
}

void OSCQPopUpButton::publishVal()
{
    if (deleted() || !sendEnabled() || popUp_->deleted())
        return;
    // Without a selection the title reads "-": nothing to publish.
    if (popUp_->indexOfSelectedItem() < 0)
        return;
    const QString title = popUp_->titleOfSelectedItem();
    if (title.isEmpty())
        return;
    switch (publishType()) {
    case 0:
        OSCQRemoteItemBinding::dispatchOn(binding_.sendNode(), {OSCValue::createWithInt(std::int32_t(popUp_->indexOfSelectedItem()))});
        break;
    case 2:
        OSCQRemoteItemBinding::dispatchOn(binding_.sendNode(), {OSCValue::createWithString(title)});
        break;
    case 1:
        // With nodes Red, Green and Blue and Green selected, they receive false, true, false. A
        // selected title that matches no node name sends false on all of them.
        for (const auto& node : subNodes())
            OSCQRemoteItemBinding::dispatchOn(node, {OSCValue::createWithBool(node->nodeName() == title)});
        break;
    default:
        break;
    }
}

void OSCQPopUpButton::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    // With no selection, or an item that carries no OSC value, the remote value is left as it is.
    const auto chosen = popUp_->selectedValue();
    if (!chosen)
        return;
    if (auto converted = chosen->createValByConvertingToType(nodeValue.valTypeForIndex(index)))
        nodeValue.setVal(converted, index);
}

void OSCQPopUpButton::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    // The null node makes the UI object look for the item carrying the value instead of reading
    // the message as a title or index.
    popUp_->nodeReceivedOSCMessage(nullptr, message);
}

// ---- inspection

void OSCQPopUpButton::setInspected(bool inspected)
{
    inspection_.setInspected(inspected, *popUp_);
}

void OSCQPopUpButton::inspectThisItem()
{
    if (!deleted())
        inspection_.inspect(false, shared_from_this(), *popUp_, cs());
}

void OSCQPopUpButton::inspectThisItemToo()
{
    if (!deleted())
        inspection_.inspect(true, shared_from_this(), *popUp_, cs());
}

void OSCQPopUpButton::uninspectThisItem()
{
    // Teardown can run from the destructor, where shared_from_this would throw; lock() just gives
    // null there.
    inspection_.uninspect(weak_from_this().lock(), *popUp_);
}

void OSCQPopUpButton::inspectDidChange()
{
    if (!deleted())
        inspection_.innerDidChange(shared_from_this(), *popUp_);
}

bool OSCQPopUpButton::loadInspSnapshot(const QVariantMap& snapshot, PasteKind kind)
{
    if (deleted() || snapshot.isEmpty())
        return false;
    // A local paste goes straight to the UI object and so does not set the publish type, as
    // loadSnapshot does.
    if (kind == PasteKind::Local)
        popUp_->loadLocalSnapshot(snapshot, true);
    else
        loadSnapshot(snapshot);
    return true;
}

// ---- snapshots and teardown

QVariantMap OSCQPopUpButton::createSnapshot() const
{
    if (deleted() || popUp_->deleted())
        return {};
    QVariantMap snap = popUp_->createSnapshot();
    snap.insert(kPubTypeKey, publishType());
    return snap;
}

void OSCQPopUpButton::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted() || snapshot.isEmpty())
        return;
    bool ok = false;
    const int type = snapshot.value(kPubTypeKey).toInt(&ok);
    // A missing, non-numeric or out-of-range entry becomes 0, so 7 loads as 0. The type is set
    // before the pop-up loads, so anything published during that load already follows it.
    setPublishType(ok && type >= 0 && type <= 2 ? type : 0);
    popUp_->loadSnapshot(snapshot, andOutput);
}

void OSCQPopUpButton::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected() || popUp_->inspected())
        uninspectThisItem();
    setSendEnabled(false);
    // Covers the case where sending was already off and setSendEnabled may have returned early.
    _clearSubNodes();
    setKey(QString());
    // Set only after sending and key are gone, because _rebuildOffers returns at once on a deleted
    // button and would leave its offers in place.
    deleted_.store(true);
    popUp_->prepareToBeDeleted();
}
