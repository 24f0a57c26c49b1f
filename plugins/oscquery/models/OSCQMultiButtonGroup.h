#pragma once
// The button group of a remote multi-button item: takes the values a remote server sends for the
// item's node, paired in order with its buttons. Starts with its mutex flag off.
//
// Threads: as MultiButtonGroup; remote messages on the mirror's delivery thread.
#include "plugins/control-surface/models/MultiButtonGroup.h"

class OSCQMultiButtonGroup : public MultiButtonGroup {
public:
    static std::shared_ptr<OSCQMultiButtonGroup> create();

    // Skipped for no message, the last published one or a negative index. Each button whose state
    // differs from whether its value's integer is above 0 is set so without output; when any
    // changed, with a node the group bangs, without one it sends to its senders and receivers.
    void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;

protected:
    OSCQMultiButtonGroup() = default;
};
