#pragma once
// The wheel of a control-surface colour item. The item hands it what an OSCQuery client writes
// to the item's OSCQuery node; it takes a colour: set on its element with output, so the surface
// queues the item and republishes the colour. The message the item published itself is skipped.
//
// Threads: as ColorWheel; OSCQuery writes on the thread that dispatches them to the node.
#include "ui/items/colour/ColorWheel.h"

class CSColorWheel : public ColorWheel {
public:
    static std::shared_ptr<CSColorWheel> create();
    CSColorWheel() : ColorWheel(Key{}) {}

    // Only a colour value is taken: red, green, blue, alpha (alpha 1 for a colour sent without
    // one); anything else is ignored.
    void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override;
};
