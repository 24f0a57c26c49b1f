#pragma once
// The base of the remote slider and button: a builder control item (shown by the builder view
// with the plain slider or button control) whose model is the kind's OSCQuery UI object, bound to
// a remote value through an OSCQRemoteItemBinding. It holds what both share: the owner, the
// binding steps of setKey, sending on and off, the label and the name shown, the drag-source
// offers' rebuild, the receiver guard, the user-change report to the owner and inspection.
//
// A user change fires the UI object's action, which reports the item to its owner
// (remoteItemUsed); incoming remote values are applied with output off and so report nothing.
//
// Threads: as OSCQRemoteItem. The label lock (a leaf) guards label and useLabel.
#include "plugins/oscquery/models/OSCQItemInspSteps.h"
#include "plugins/oscquery/models/OSCQLinkedUIObject.h"
#include "plugins/oscquery/models/OSCQRemoteItem.h"
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "platform/foundation/MirxObject.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <atomic>
#include <memory>
#include <mutex>

class InspectorPaneProtocol;
class OSCQIncomingGate;
class PLUIObject;

class OSCQControlItem : public MirxObject,
                        public UIBuilderControlItem,
                        public OSCQRemoteItem,
                        public OSCQLinkedItem,
                        public InspectableObjectProtocol,
                        public std::enable_shared_from_this<OSCQControlItem> {
public:
    ~OSCQControlItem() override;

    void setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs) override { binding_.setCs(cs); }
    std::shared_ptr<OSCQRemoteItemOwner> cs() const override { return binding_.cs(); }
    QString key() const override { return UIBuilderControlItem::key(); }
    // Rebinds (listener, send node, value index, offers) and stores the key; see OSCQRemoteItem.
    void setKey(const QString& key) override;
    bool sendEnabled() const override { return binding_.sendEnabled(); }
    void setSendEnabled(bool enabled) override;
    OSCNode::Ptr sendNode() const override { return binding_.sendNode(); }
    void setSendNode(const OSCNode::Ptr& node) { binding_.setSendNode(node); }
    const OSCQRemoteItemBinding& binding() const { return binding_; }

    // ---- the name shown: the label while useLabel, else the last component of the key's remote
    // address (the whole key when it does not parse)
    QString label() const;
    void setLabel(const QString& label);   // null is ignored
    bool useLabel() const;
    void setUseLabel(bool useLabel);

    // A receiver of the UI object may take `source` (see OSCQRemoteItemBinding::isPathSafe).
    bool isReceiverPathSafe(const QString& source) const override;

    // ---- inspection (the kind's inspector, found by name; see OSCQItemInspSteps)
    bool inspected() const override { return inspection_.inspected(); }
    void setInspected(bool inspected) override;
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return itemInspectorInstance(); }
    // Copy and paste through the inspector: the item's snapshot under its class name.
    QString inspClassName() const override { return _inspClassName(); }
    QVariantMap createInspSnapshot() const override { return createSnapshot(); }
    bool loadInspSnapshot(const QVariantMap& snapshot, PasteKind kind) override;
    // The UI object's inspection changed: the item follows it.
    void inspectDidChange() override;
    bool remoteItemInspected() const override { return inspected(); }
    void uninspectRemoteItem() override;
    std::shared_ptr<InspectorPaneProtocol> itemInspectorInstance() const;
    // Every remote item leaves its inspector, the UI object is inspected through its own class,
    // then the item is given to the kind's inspector (alone, or beside what it shows).
    void inspectThisItem();
    void inspectThisItemToo();
    void uninspectThisItem();
    void uninspectUnderlyingItem() override;

    // Uninspects, stops sending, drops the key (listener), then the base teardown.
    void prepareToBeDeleted() override;

protected:
    OSCQControlItem(Kind kind, std::shared_ptr<PLUIObject> object, const char* inspectorName);
    // After construction under a shared_ptr: the UI object's action reports to the owner.
    void _wireUIObject();

    // ---- kind hooks
    virtual OSCQIncomingGate& _gate() const = 0;
    virtual void _showName(const QString& name) = 0;
    virtual QString _shownName() const = 0;
    virtual void _rebuildOffers() = 0;
    virtual QString _inspClassName() const = 0;
    // A new label refreshes the inspector even when the name shown stays (the button's rule).
    virtual bool _labelAlwaysRefreshes() const { return false; }
    // Asked on the user change before the owner is told.
    virtual bool _reportsChange() const { return true; }
    // The item that reports, as the owner's builder item.
    std::shared_ptr<UIBuilderItem> _asBuilderItem();
    void _applyName();
    // The base load with the output flag: the grid frame ("grdFrm"), then the UI object.
    void _loadControlSnapshot(const QVariantMap& snapshot, bool andOutput);
    // Offers on the UI object: cleared, then (while sending and with a send node) `fill` runs
    // with the send address.
    void _resetOffers(const std::function<void(PLUIObject& object, const QString& src)>& fill);

    OSCQRemoteItemBinding binding_;

private:
    OSCQItemInspSteps inspection_;
    mutable std::mutex labelLock_;   // a leaf
    QString label_;
    bool useLabel_ = false;
};
