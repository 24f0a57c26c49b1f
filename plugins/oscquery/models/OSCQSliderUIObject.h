#pragma once
// The model of a remote slider: a slider item linked to its remote item (OSCQLinkedUIObject) that
// takes remote messages.
//
// Threads: as SliderUIObject.
#include "plugins/oscquery/models/OSCQLinkedUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

class OSCQSliderUIObject : public OSCQLinkedUIObject<SliderUIObject> {
public:
    static std::shared_ptr<OSCQSliderUIObject> create();

    // A remote message: skipped as OSCQIncomingGate says; else its value, read as a double, is
    // set as a value in the slider's range, with output only when a node was passed.
    void nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message);

protected:
    OSCQSliderUIObject() = default;
};
