#pragma once
// The base of the control-surface slider, button and pop-up button: a builder control item whose
// model is the kind's UI object (CSLinkedUIObject), with the node side every item shares
// (CSItemNodes): setKey moves the send node in place, then the model takes the key, then the
// drag-source offers and the OSCQuery node follow; the label; the receiver guard; the report of
// a user change to the owner (csItemUsed); OSCQuery values the node receives (the item's own
// last published message ignored) handed to the kind; inspection by the kind's pane, found by
// name; teardown.
//
// Threads: setKey, sending, snapshots and labels on main; publish and variables on
// "ControlSurfaceDS"; OSCQuery intake on the thread that dispatches into the OSCQuery space. The
// label lock is a leaf.
#include "plugins/control-surface/models/CSItemNodes.h"
#include "plugins/control-surface/models/CSLinkedUIObject.h"
#include "plugins/control-surface/models/ControlSurfaceItem.h"
#include "platform/foundation/MirxObject.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CSControlItem : public MirxObject,
                      public UIBuilderControlItem,
                      public ControlSurfaceItem,
                      public CSLinkedItem,
                      public InspectableObjectProtocol,
                      public std::enable_shared_from_this<CSControlItem> {
public:
    ~CSControlItem() override;

    // ---- ControlSurfaceItem (the shared part)
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs) override { nodes_.setCs(cs); }
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override { return nodes_.cs(); }
    void setOSCQEnabled(bool enabled) override { nodes_.setOSCQEnabled(enabled); }
    bool oscqEnabled() const { return nodes_.oscqEnabled(); }
    void setSendOSCQChanges(bool send) override { nodes_.setSendOSCQChanges(send); }
    bool sendOSCQChanges() const override { return nodes_.sendOSCQChanges(); }
    OSCNode::Ptr oscqNode() const override { return nodes_.oscqNode(); }
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override { nodes_.setLastPublishedOSCQMsg(message); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;
    bool useLabel() const override;
    void setTitle(const QString& title) override { _showName(title); }
    void uninspectKind() override;

    QString key() const override { return UIBuilderControlItem::key(); }
    void setKey(const QString& key) override;
    bool sendEnabled() const { return nodes_.sendEnabled(); }
    void setSendEnabled(bool enabled);
    OSCNode::Ptr sendNode() const { return nodes_.sendNode(); }
    const CSItemNodes& nodes() const { return nodes_; }

    // ---- label: the name shown is the label while useLabel, else the key
    QString label() const { return _shownName(); }
    void setLabel(const QString& label);   // null, or useLabel off: nothing
    void setUseLabel(bool useLabel);       // off (from on) shows the key again

    // ---- CSLinkedItem
    bool isReceiverPathSafe(const QString& source) const override;
    void updateOSCQNode() override;
    // The model's own inspection changed (a click on the control): the item follows it into or
    // out of its kind's pane, the other control-surface items leaving theirs first.
    void inspectDidChange() override;

    // ---- inspection (the kind's pane, found by name)
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QString::fromLatin1(_className()); }
    QVariantMap createInspSnapshot() const override { return createSnapshot(); }

    // Uninspects, stops sending, drops the key (both nodes go), then the base teardown.
    void prepareToBeDeleted() override;

protected:
    CSControlItem(Kind kind, std::shared_ptr<PLUIObject> object, const char* inspectorName, int sendNodeType);
    // After construction under a shared_ptr: the model's action and the OSCQuery intake.
    void _wire();
    std::weak_ptr<CSLinkedItem> _link() { return std::static_pointer_cast<CSLinkedItem>(shared_from_this()); }

    // ---- kind hooks
    virtual void _showName(const QString& name) = 0;
    virtual QString _shownName() const = 0;
    virtual void _rebuildOffers() = 0;
    virtual void _setOSCQAttributes(OSCNode& node) const = 0;
    virtual void _addOSCQValue(OSCMessage& message) const = 0;
    virtual void _takeOSCQValue(const OSCMessage& message) = 0;
    virtual const char* _className() const = 0;
    virtual const char* _guardName() const = 0;
    // The model fired its action (a user change or output on): tell the owner.
    virtual void _used();
    // After the send node was made, moved or dropped (sub-nodes follow it).
    virtual void _sendNodeChanged() {}
    virtual QList<OSCNode::Ptr> _guardedSubNodes() const { return {}; }

    std::shared_ptr<UIBuilderItem> _asBuilderItem();
    // Offers on the model: cleared, then (while sending, with a send node) `fill` with its address.
    void _resetOffers(const std::function<void(PLUIObject& object, const QString& src)>& fill);
    // The label keys of the kinds' snapshots: "label" while useLabel; absent turns it off.
    void _writeLabel(QVariantMap& snap) const;
    void _loadLabel(const QVariantMap& snap);

    CSItemNodes nodes_;

private:
    const char* const inspectorName_;
    std::atomic<bool> inspected_{false};
    mutable std::mutex labelLock_;   // a leaf
    bool useLabel_ = false;
};
