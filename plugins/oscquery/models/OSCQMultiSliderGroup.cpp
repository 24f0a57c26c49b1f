/*
 * Reads remote numbers as ranged slider values, sets the sliders silently and leaves any echo to a
 * single step after the loop.
 */
#include "plugins/oscquery/models/OSCQMultiSliderGroup.h"

#include "platform/osc/OSCMessage.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

std::shared_ptr<OSCQMultiSliderGroup> OSCQMultiSliderGroup::create()
{
    return std::shared_ptr<OSCQMultiSliderGroup>(new OSCQMultiSliderGroup());
}

void OSCQMultiSliderGroup::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    if (!msg || deleted() || oscqValIndex() < 0 || msg == lastPublishedOSCQMsg())
        return;
    const auto list = sliders();
    const auto& values = msg->valueArray();
    bool changed = false;
    // The shorter list ends the pairing: two values for four sliders leave the last two alone. A
    // null value still uses up its position.
    for (int i = 0; i < list.size() && i < values.size(); ++i) {
        if (!values.at(i))
            continue;
        const double v = values.at(i)->calculateDoubleValue();
        // NaN and infinity never reach a slider, and an equal value does not count as a change.
        if (!std::isfinite(v) || list.at(i)->rangedValue() == v)
            continue;
        list.at(i)->setValueWithRangedValue(v, false);
        changed = true;
    }
    if (changed && node)
        _publishReceivers();
}
