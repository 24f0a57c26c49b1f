#pragma once
// Publishing a data source: one float in a message for the node's full address, dispatched to
// the node on the calling thread (its receivers run there). Nothing for a null node.
#include "platform/osc/OSCAddressSpace.h"

#include <memory>

inline void AADispatchFloat(const std::shared_ptr<OSCNode>& node, float value)
{
    if (!node)
        return;
    if (auto msg = OSCMessage::createWithAddress(node->fullName())) {
        msg->addFloat(value);
        node->dispatchMessage(msg);
    }
}
