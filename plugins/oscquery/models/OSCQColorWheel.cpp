/*
 * Picks the colour out of a remote message and sets it on the colour element that is the wheel's
 * delegate.
 */
#include "plugins/oscquery/models/OSCQColorWheel.h"

#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "ui/builder/models/ColorElementHSV.h"

std::shared_ptr<OSCQColorWheel> OSCQColorWheel::create()
{
    auto wheel = std::make_shared<OSCQColorWheel>();
    wheel->generalInit();
    return wheel;
}

void OSCQColorWheel::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    const int index = oscqValIndex();
    // The echo test compares pointers: only the very message object last published is skipped, not
    // another one with equal content.
    if (!msg || index < 0 || msg == lastPublishedOSCQMsg())
        return;
    const auto value = index > 0 ? OSCQValueAtFlatIndex(*msg, index) : msg->value();
    if (!value || value->type() != OSCValColor)
        return;
    const QColor c = value->colorValue().toRgb();
    if (!c.isValid())
        return;
    // Our colour values always carry four components; alpha is 1.0 for a colour sent without one.
    const double alpha = c.alphaF();
    // The last argument false suppresses output; a delegate that is not a ColorElementHSV gets
    // nothing.
    if (const auto element = std::dynamic_pointer_cast<ColorElementHSV>(delegate()))
        element->setRawRGBColor(c.redF(), c.greenF(), c.blueF(), alpha, false);
}
