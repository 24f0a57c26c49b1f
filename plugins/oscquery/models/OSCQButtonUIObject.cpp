#include "plugins/oscquery/models/OSCQButtonUIObject.h"

#include "plugins/oscquery/models/OSCQButton.h"
#include "ui/controls/models/RedrawNotifications.h"

std::shared_ptr<OSCQButtonUIObject> OSCQButtonUIObject::create()
{
    std::shared_ptr<OSCQButtonUIObject> b(new OSCQButtonUIObject());
    b->generalInit();
    b->_observeRedrawNotification(QString::fromLatin1(RedrawNotifications::kButtons));
    return b;
}

void OSCQButtonUIObject::setKey(const QString& key)
{
    ButtonUIObject::setKey(key);
    const auto parsed = OSCQRemoteItemBinding::parseKey(key);
    gate_.setValIndex(parsed ? parsed->index : -1);
}

void OSCQButtonUIObject::nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message)
{
    const auto value = gate_.valueFor(message);
    if (!value)
        return;
    setBoolValue(value->calculateDoubleValue() != 0.0, node != nullptr);
}

void OSCQButtonUIObject::setButtonType(qint64 type)
{
    const qint64 was = buttonType();
    ButtonUIObject::setButtonType(type);
    if (was != buttonType())
        if (const auto item = std::dynamic_pointer_cast<OSCQButton>(remoteItem()))
            item->buttonTypeDidChange();
}

void OSCQButtonUIObject::setRemoteItem(const std::weak_ptr<OSCQControlItem>& item)
{
    std::lock_guard<std::mutex> lock(itemLock_);
    item_ = item;
}

std::shared_ptr<OSCQControlItem> OSCQButtonUIObject::remoteItem() const
{
    std::lock_guard<std::mutex> lock(itemLock_);
    return item_.lock();
}

void OSCQButtonUIObject::setInspected(bool inspected)
{
    const bool was = this->inspected();
    ButtonUIObject::setInspected(inspected);
    if (was != inspected)
        if (const auto item = remoteItem())
            item->inspectDidChange();
}

bool OSCQButtonUIObject::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    if (!ButtonUIObject::_receiverIsPathSafe(receiver, path))
        return false;
    const auto item = remoteItem();
    return !item || item->isReceiverPathSafe(path);
}
