#pragma once
// What the remote items that are builder elements share (colour, text, position, multi-button,
// multi-slider; the slider and button are OSCQControlItems): the binding of OSCQRemoteItem's
// owner, sending flag and send node, the kind's inspector found by name, and the inspection steps
// of every remote item: before one item is inspected every remote item of every client leaves its
// inspector, the item's inner object (its wheel, text field or group) is shown through its own
// class, then the item goes to its kind's inspector. The element itself (an ElementBox kind)
// derives from this and answers the hooks.
//
// Threads: as OSCQRemoteItem; the inspection flag is atomic.
#include "plugins/oscquery/models/OSCQRemoteItem.h"
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"

#include <atomic>
#include <memory>
#include <optional>

class InspectorPaneProtocol;
class MirxObject;

class OSCQElementItem : public OSCQRemoteItem {
public:
    void setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs) override { binding_.setCs(cs); }
    std::shared_ptr<OSCQRemoteItemOwner> cs() const override { return binding_.cs(); }
    bool sendEnabled() const override { return binding_.sendEnabled(); }
    OSCNode::Ptr sendNode() const override { return binding_.sendNode(); }
    void setSendNode(const OSCNode::Ptr& node) { binding_.setSendNode(node); }
    const OSCQRemoteItemBinding& binding() const { return binding_; }

    // ---- inspection
    std::shared_ptr<InspectorPaneProtocol> itemInspectorInstance() const;
    bool itemInspected() const { return itemInspected_.load(); }
    // Stores the flag; on false the inner object leaves its own inspector.
    virtual void setItemInspected(bool inspected);
    void inspectItem();
    void inspectItemToo();
    void uninspectItem();
    bool remoteItemInspected() const override { return itemInspected(); }
    void uninspectRemoteItem() override;
    // The inner object's inspection changed: the item follows it.
    void innerInspectDidChange();
    // The inspector re-reads the item at its next refresh (only while the item is inspected).
    void refreshItemInspector() const;

protected:
    OSCQElementItem(int nodeType, const char* inspectorName);

    // The element as the object the inspector shows (null while it is being destroyed).
    virtual std::shared_ptr<MirxObject> _inspectedSelf() = 0;
    virtual bool _itemDeleted() const = 0;
    // The inner object: its inspection through its own class. Kinds without one keep the defaults.
    virtual bool _innerInspected() const { return false; }
    virtual void _inspectInner(bool too) { (void)too; }
    virtual void _uninspectInner() {}

    // setKey's shared steps: the listener moves to the new key's address and, while sending, the
    // send node follows (found or created, then moved). Answers the new key's parse.
    std::optional<OSCQParsedKey> _rebind(const QString& oldKey, const QString& newKey, const char* opName);
    OSCQRemoteItemBinding binding_;

private:
    void _inspect(bool too);

    const char* const inspectorName_;
    std::atomic<bool> itemInspected_{false};
};
