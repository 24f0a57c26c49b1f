#pragma once
// The model of a remote button: a button item that also keeps the OSCQuery value index and the
// last published OSCQuery message, takes remote messages, and asks its remote item before a
// receiver follows a source.
//
// Threads: as ButtonUIObject.
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "ui/items/button/ButtonUIObject.h"

class OSCQControlItem;

class OSCQButtonUIObject : public ButtonUIObject {
public:
    static std::shared_ptr<OSCQButtonUIObject> create();

    void setKey(const QString& key) override;
    OSCQIncomingGate& gate() const { return gate_; }
    int oscqValIndex() const { return gate_.valIndex(); }
    // A remote message: skipped as OSCQIncomingGate says; else on when its value is not 0, with
    // output only when a node was passed.
    void nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message);
    // Base behaviour; a changed type rebuilds the remote item's drag-source offers.
    void setButtonType(qint64 type) override;

    void setRemoteItem(const std::weak_ptr<OSCQControlItem>& item);
    std::shared_ptr<OSCQControlItem> remoteItem() const;
    void setInspected(bool inspected) override;

protected:
    OSCQButtonUIObject() = default;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;

private:
    mutable OSCQIncomingGate gate_;
    mutable std::mutex itemLock_;   // a leaf
    std::weak_ptr<OSCQControlItem> item_;
};
