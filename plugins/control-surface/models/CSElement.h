#pragma once
// A control-surface item made of a builder element kind (Base: the colour, text or position
// element): the element with the node side items share (CSItemNodes), the plain parts of the item
// interface, sending on and off (the kind adds and drops its sub-nodes in _sendOn and _sendOff),
// the report of a use to the owner (csItemUsed, which queues the item and republishes its value on
// OSCQuery) and the teardown steps every item takes before its element's.
//
// Threads: as ControlSurfaceItem.
#include "plugins/control-surface/models/CSItemNodes.h"
#include "plugins/control-surface/models/ControlSurfaceItem.h"
#include "ui/builder/models/UIBuilderItem.h"

#include <functional>
#include <memory>
#include <utility>

template <class Base>
class CSElement : public Base, public ControlSurfaceItem {
public:
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) override { nodes_.setCs(cs); }
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override { return nodes_.cs(); }
    void setOSCQEnabled(bool enabled) override { nodes_.setOSCQEnabled(enabled); }
    bool oscqEnabled() const { return nodes_.oscqEnabled(); }
    void setSendOSCQChanges(bool send) override { nodes_.setSendOSCQChanges(send); }
    bool sendOSCQChanges() const override { return nodes_.sendOSCQChanges(); }
    OSCNode::Ptr oscqNode() const override { return nodes_.oscqNode(); }
    bool useLabel() const override { return Base::useLabel(); }
    void setTitle(const QString& title) override { Base::setTitle(title); }
    void uninspectKind() override { this->uninspectUnderlyingItem(); }

    bool sendEnabled() const { return nodes_.sendEnabled(); }
    OSCNode::Ptr sendNode() const { return nodes_.sendNode(); }
    // Nothing when unchanged; on makes the send node at the key's address (no move), off drops it.
    void setSendEnabled(bool enabled)
    {
        if (!nodes_.exchangeSendEnabled(enabled))
            return;
        if (enabled) {
            nodes_.updateSendNode(this->key(), false);
            _sendOn();
        } else {
            _sendOff();
            nodes_.setSendNode(nullptr);
        }
    }

protected:
    template <class... Args>
    explicit CSElement(int sendNodeType, Args&&... args)
        : Base(std::forward<Args>(args)...)
        , nodes_(sendNodeType)
    {
    }

    virtual void _sendOn() {}
    virtual void _sendOff() {}

    void _reportUsed()
    {
        const auto owner = nodes_.cs();
        if (this->deleted() || !owner || owner->ownerDeleted())
            return;
        owner->csItemUsed(std::static_pointer_cast<Base>(this->shared_from_this()));
    }
    // The value message for OSCQuery: these values to the OSCQuery node; null without a node.
    std::shared_ptr<OSCMessage> _oscqValueMessage(const QList<OSCValue::Ptr>& values) const
    {
        return this->deleted() ? nullptr : nodes_.createOSCQMessage(values);
    }
    // Uninspected, sending off, the key dropped (both nodes go, announced while armed); the kind
    // then tears down its own nodes and the element.
    void _itemTeardown()
    {
        this->uninspectUnderlyingItem();
        setSendEnabled(false);
        this->setKey(QString());
    }

    CSItemNodes nodes_;
};
