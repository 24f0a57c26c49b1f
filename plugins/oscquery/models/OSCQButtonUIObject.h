#pragma once
// The model of a remote button: a button item linked to its remote item (OSCQLinkedUIObject)
// that takes remote messages and tells the item when its button type changes.
//
// Threads: as ButtonUIObject.
#include "plugins/oscquery/models/OSCQLinkedUIObject.h"
#include "ui/items/button/ButtonUIObject.h"

class OSCQButtonUIObject : public OSCQLinkedUIObject<ButtonUIObject> {
public:
    static std::shared_ptr<OSCQButtonUIObject> create();

    // A remote message: skipped as OSCQIncomingGate says; else on when its value is not 0, with
    // output only when a node was passed.
    void nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message);
    // Base behaviour; a changed type rebuilds the remote item's drag-source offers.
    void setButtonType(qint64 type) override;

protected:
    OSCQButtonUIObject() = default;
};
