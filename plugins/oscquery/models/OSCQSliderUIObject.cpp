/*
 * Creates the slider inside a shared pointer before its setup runs, then feeds it the number of
 * each message the gate gives a value for.
 */
#include "plugins/oscquery/models/OSCQSliderUIObject.h"

std::shared_ptr<OSCQSliderUIObject> OSCQSliderUIObject::create()
{
    std::shared_ptr<OSCQSliderUIObject> s(new OSCQSliderUIObject());
    _setUpCreated(s);
    return s;
}

void OSCQSliderUIObject::nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message)
{
    const auto value = gate().valueFor(message);
    if (!value)
        return;
    setValueWithRangedValue(value->calculateDoubleValue(), node != nullptr);
}
