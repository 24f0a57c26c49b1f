/*
 * Applies a remote message's values to the buttons one by one, silently, and announces the outcome
 * once at the end, only if some button really flipped.
 */
#include "plugins/oscquery/models/OSCQMultiButtonGroup.h"

#include "platform/osc/OSCMessage.h"
#include "ui/items/button/ButtonUIObject.h"

std::shared_ptr<OSCQMultiButtonGroup> OSCQMultiButtonGroup::create()
{
    std::shared_ptr<OSCQMultiButtonGroup> g(new OSCQMultiButtonGroup());
    g->setMutexFlag(false, false);
    return g;
}

void OSCQMultiButtonGroup::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    // Comparing pointers drops the very message this group published last, so its echo is not
    // applied again.
    if (!msg || deleted() || oscqValIndex() < 0 || msg == lastPublishedOSCQMsg())
        return;
    const auto list = buttons();
    const auto& values = msg->valueArray();
    bool changed = false;
    for (int i = 0; i < list.size() && i < values.size(); ++i) {
        if (!values.at(i))
            continue;
        // 3 turns a button on, while 0 and -1 turn it off.
        const bool on = values.at(i)->calculateIntValue() > 0;
        if (list.at(i)->boolValue() == on)
            continue;
        _setButtonOn(list.at(i), on);
        changed = true;
    }
    if (!changed)
        return;
    if (node) {
        bang();
    } else {
        _publishSenders();
        _publishReceivers();
    }
}
