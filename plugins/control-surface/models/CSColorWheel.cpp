/*
 * Builds the wheel in two steps and turns an incoming OSC colour into wheel output: the message is
 * filtered, its colour unpacked into four fractions, then given to the owning element or, without
 * one, to the wheel itself.
 */
#include "plugins/control-surface/models/CSColorWheel.h"

#include "platform/osc/OSCMessage.h"
#include "ui/builder/models/ColorElementHSV.h"

std::shared_ptr<CSColorWheel> CSColorWheel::create()
{
    auto wheel = std::make_shared<CSColorWheel>();
    wheel->generalInit();
    return wheel;
}

void CSColorWheel::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    // Compared by pointer, so an equal colour in a new message is still taken.
    if (!msg || msg == lastPublishedOSCQMsg())
        return;
    const auto value = msg->value();
    if (!value || value->type() != OSCValColor)
        return;
    const QColor c = value->colorValue().toRgb();
    if (!c.isValid())
        return;
    // The element sets the wheel (which sends it on through its senders), follows it and fires
    // its action.
    if (const auto element = std::dynamic_pointer_cast<ColorElementHSV>(delegate()))
        element->setRawRGBColor(c.redF(), c.greenF(), c.blueF(), c.alphaF(), true);
    else
        setRawRGBColor(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}
