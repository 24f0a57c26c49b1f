#pragma once
// The slider group of a remote multi-slider item: takes the values a remote server sends for the
// item's node, paired in order with its sliders, each read as a value in the group's range.
//
// Threads: as MultiSliderGroup; remote messages on the mirror's delivery thread.
#include "plugins/control-surface/models/MultiSliderGroup.h"

class OSCQMultiSliderGroup : public MultiSliderGroup {
public:
    static std::shared_ptr<OSCQMultiSliderGroup> create();

    // Skipped for no message, the last published one or a negative index. Each slider whose value
    // in range differs is set without output; with a node passed the group then echoes to its
    // receivers, without one (the client's case) nothing more happens.
    void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;

protected:
    OSCQMultiSliderGroup() = default;
};
