#pragma once
// The model of a remote slider: a slider item that also keeps the OSCQuery value index (from its
// key) and the last OSCQuery message published for it, takes remote messages, and asks its remote
// item before a receiver follows a source (so no receiver listens to the item's own output).
//
// Threads: as SliderUIObject.
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "ui/items/slider/SliderUIObject.h"

class OSCQControlItem;

class OSCQSliderUIObject : public SliderUIObject {
public:
    static std::shared_ptr<OSCQSliderUIObject> create();

    // The base stores the key, then the value index is parsed from it (-1 when it does not parse).
    void setKey(const QString& key) override;
    OSCQIncomingGate& gate() const { return gate_; }
    int oscqValIndex() const { return gate_.valIndex(); }
    // A remote message: skipped as OSCQIncomingGate says; else its value, read as a double, is
    // set as a value in the slider's range, with output only when a node was passed.
    void nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message);

    // The remote item the receiver guard and inspection changes go to (held weakly).
    void setRemoteItem(const std::weak_ptr<OSCQControlItem>& item);
    std::shared_ptr<OSCQControlItem> remoteItem() const;
    void setInspected(bool inspected) override;

protected:
    OSCQSliderUIObject() = default;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;

private:
    mutable OSCQIncomingGate gate_;
    mutable std::mutex itemLock_;   // a leaf
    std::weak_ptr<OSCQControlItem> item_;
};
