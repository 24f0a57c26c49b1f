#pragma once
// What every remote item of an OSCQuery client view answers, whatever its kind (slider, button,
// pop-up element, and the colour, text, position, multi-button and multi-slider items): the
// calls of the plugin's write-back pass and of its handling of incoming remote values. Remote
// items are UIBuilderItems too; the plugin finds this side with dynamic_pointer_cast.
//
// Keys: "<remote address>_<value index>" (M5OSCNodeValueRef::generateKeyString). setKey rebinds
// the item: listener on the mirror, send node "/<plugin name>/<key without its outer slashes>" in
// the application-wide address space, value index. The same key again rebinds after a rename of
// the plugin.
//
// Threads: setCs, setKey, sendEnabled changes on main; publishVal, writeRemoteValue on the
// write-back queue; receiveRemoteMessage on the thread the mirror delivers messages on.
#include "control/input/M5OSCNodeValue.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <QString>

#include <memory>

class OSCQRemoteItemOwner;

class OSCQRemoteItem {
public:
    virtual ~OSCQRemoteItem() = default;

    virtual void setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs) = 0;   // held weakly
    virtual std::shared_ptr<OSCQRemoteItemOwner> cs() const = 0;
    virtual QString key() const = 0;
    virtual void setKey(const QString& key) = 0;
    virtual bool sendEnabled() const = 0;
    virtual void setSendEnabled(bool enabled) = 0;
    virtual OSCNode::Ptr sendNode() const = 0;
    // The current value on the send node (and the kind's sub-nodes), to listeners in the program
    // only. Nothing once deleted or while sending is off.
    virtual void publishVal() = 0;
    // Writes the item's value into the remote node's values at `index` (the key's value index),
    // converted to the type there as the kind says; a type the kind cannot write is left as it is.
    virtual void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const = 0;
    // A message the remote server sent for the item's node: applied without output (so it is
    // never written back), then published locally.
    virtual void receiveRemoteMessage(const OSCMessage::Ptr& message) = 0;
    // "Slider", "Button", "Pop-Up Button", ...
    virtual QString itemTypeString() const = 0;
    virtual bool remoteItemInspected() const = 0;
    // Leaves the kind's inspector (the plugin's uninspectOSCQClientItems).
    virtual void uninspectRemoteItem() = 0;
};
