#pragma once
// The remote pop-up button, hosted by a remote pop-up element (OSCQPopUpElement): binds its UI
// object (OSCQPopUpButtonUIObject) to one remote value like every remote item (see
// OSCQRemoteItemBinding). publishType says what it publishes locally: 0 the selected index (one
// int on the send node), 1 one bool node per top-level menu item below the send node (true on the
// selected title's node), 2 the selected title (one string on the send node). To the remote server
// the publish pass writes the selected item's value converted to the remote value's type.
// Drag-source offers: 0 "FloatNodeReceiver" and "IndexNodeReceiver", 1 none, 2 "StringNodeReceiver".
// Snapshot: the pop-up's plus "pubType".
//
// Threads: as OSCQRemoteItem; publishType and the sending flag are atomic, the per-item node list
// changes under the binding's node lock.
#include "plugins/oscquery/models/OSCQItemInspSteps.h"
#include "plugins/oscquery/models/OSCQPopUpButtonUIObject.h"
#include "plugins/oscquery/models/OSCQRemoteItem.h"
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QList>

#include <atomic>
#include <memory>

class InspectorPaneProtocol;
class OSCQPopUpElement;

class OSCQPopUpButton : public MirxObject,
                        public OSCQLinkedItem,
                        public InspectableObjectProtocol,
                        public std::enable_shared_from_this<OSCQPopUpButton> {
public:
    static constexpr const char* kInspectorName = "OSCQPopUpButtonInspector";

    static std::shared_ptr<OSCQPopUpButton> create();
    ~OSCQPopUpButton() override;

    std::shared_ptr<OSCQPopUpButtonUIObject> popUpObject() const { return popUp_; }

    void setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs) { binding_.setCs(cs); }
    std::shared_ptr<OSCQRemoteItemOwner> cs() const { return binding_.cs(); }
    QString key() const;
    void setKey(const QString& key);
    bool sendEnabled() const { return binding_.sendEnabled(); }
    void setSendEnabled(bool enabled);
    OSCNode::Ptr sendNode() const { return binding_.sendNode(); }
    void setSendNode(const OSCNode::Ptr& node) { binding_.setSendNode(node); }
    const OSCQRemoteItemBinding& binding() const { return binding_; }
    // The per-item nodes (publishType 1), in menu order.
    QList<OSCNode::Ptr> subNodes() const;

    std::int32_t publishType() const { return publishType_.load(); }
    void setPublishType(std::int32_t type);
    void setParentElement(const std::weak_ptr<OSCQPopUpElement>& element);
    std::shared_ptr<OSCQPopUpElement> parentElement() const;
    // The menu changed: the per-item nodes are made again from its top-level titles.
    void buttonMenuContentsChanged();
    bool isReceiverPathSafe(const QString& source) const override;

    void publishVal();
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const;
    // Applied to the UI object without a node (so without output).
    void receiveRemoteMessage(const OSCMessage::Ptr& message);

    // ---- inspection (the pop-up button's inspector, found by name; see OSCQItemInspSteps)
    bool inspected() const override { return inspection_.inspected(); }
    void setInspected(bool inspected) override;
    void inspectDidChange() override;
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return inspection_.inspector(); }
    QString inspClassName() const override { return QStringLiteral("OSCQPopUpButton"); }
    QVariantMap createInspSnapshot() const override { return createSnapshot(); }
    bool loadInspSnapshot(const QVariantMap& snapshot, PasteKind kind) override;
    void inspectThisItem();
    void inspectThisItemToo();
    void uninspectThisItem();

    QVariantMap createSnapshot() const;   // empty once deleted
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);

    bool deleted() const { return deleted_.load(); }
    // Uninspects, stops sending, removes the per-item nodes, drops the key, tears the UI object down.
    void prepareToBeDeleted();

private:
    explicit OSCQPopUpButton(std::shared_ptr<OSCQPopUpButtonUIObject> popUp);
    void _rebuildSubNodes();
    void _clearSubNodes();
    void _rebuildOffers();

    const std::shared_ptr<OSCQPopUpButtonUIObject> popUp_;
    OSCQRemoteItemBinding binding_;
    std::atomic<std::int32_t> publishType_{0};
    OSCQItemInspSteps inspection_{kInspectorName};
    std::atomic<bool> deleted_{false};
    QList<std::weak_ptr<OSCNode>> subNodes_;   // under the binding's node lock
    mutable std::mutex elementLock_;           // a leaf
    std::weak_ptr<OSCQPopUpElement> parentElement_;
};
