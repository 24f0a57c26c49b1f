#include "plugins/oscquery/models/OSCQSliderUIObject.h"

#include "plugins/oscquery/models/OSCQControlItem.h"

std::shared_ptr<OSCQSliderUIObject> OSCQSliderUIObject::create()
{
    std::shared_ptr<OSCQSliderUIObject> s(new OSCQSliderUIObject());
    _setUpCreated(s);
    return s;
}

void OSCQSliderUIObject::setKey(const QString& key)
{
    SliderUIObject::setKey(key);
    const auto parsed = OSCQRemoteItemBinding::parseKey(key);
    gate_.setValIndex(parsed ? parsed->index : -1);
}

void OSCQSliderUIObject::nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message)
{
    const auto value = gate_.valueFor(message);
    if (!value)
        return;
    setValueWithRangedValue(value->calculateDoubleValue(), node != nullptr);
}

void OSCQSliderUIObject::setRemoteItem(const std::weak_ptr<OSCQControlItem>& item)
{
    std::lock_guard<std::mutex> lock(itemLock_);
    item_ = item;
}

std::shared_ptr<OSCQControlItem> OSCQSliderUIObject::remoteItem() const
{
    std::lock_guard<std::mutex> lock(itemLock_);
    return item_.lock();
}

void OSCQSliderUIObject::setInspected(bool inspected)
{
    const bool was = this->inspected();
    SliderUIObject::setInspected(inspected);
    if (was != inspected)
        if (const auto item = remoteItem())
            item->inspectDidChange();
}

bool OSCQSliderUIObject::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    if (!SliderUIObject::_receiverIsPathSafe(receiver, path))
        return false;
    const auto item = remoteItem();
    return !item || item->isReceiverPathSafe(path);
}
