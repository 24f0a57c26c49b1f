#pragma once
// The remote multi-button item: one grid of buttons (OSCQMultiButtonGroup) for a remote node's
// list of int, bool, nil or infinitum values, button j standing for the value at the item's index
// plus j (OSCQElementItem for the binding). publishType 0 publishes the group's normalised value
// on the send node, 1 the group's value, 2 one bool per button on per-button nodes below it
// ("<c>,<r>"; the send node is then type 1, else 2). The publish pass writes each button's 1.0 or
// 0.0 at the index plus j, converted to the remote value's type. Every button offers
// "BoolNodeReceiver" and "FloatNodeReceiver" on the send node (types 0, 1) or its own node (2).
// Snapshot: the element's plus "pubType".
//
// Threads: as OSCQRemoteItem; the per-button nodes are rebuilt outside every item lock.
#include "plugins/control-surface/models/MultiButtonElement.h"
#include "plugins/oscquery/models/OSCQElement.h"
#include "plugins/oscquery/models/OSCQGridNodes.h"
#include "plugins/oscquery/models/OSCQMultiButtonGroup.h"

#include <atomic>
#include <cstdint>

class OSCQMultiButtonElement : public OSCQElement<MultiButtonElement>, public MultiButtonElementDelegate {
public:
    static constexpr const char* kInspectorName = "OSCQMultiButtonElementInspector";

    static std::shared_ptr<OSCQMultiButtonElement> create(const QRectF& frame = QRectF());
    ~OSCQMultiButtonElement() override;
    QString description() const override;

    std::shared_ptr<OSCQMultiButtonGroup> oscqGroup() const;
    // The per-button nodes, in button order (publish type 2).
    QList<OSCNode::Ptr> buttonNodes() const { return gridNodes_.nodes(); }

    void setKey(const QString& key) override;
    void setSendEnabled(bool enabled) override;
    std::int64_t publishType() const { return publishType_.load(); }
    void setPublishType(std::int64_t type);

    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    QString itemTypeString() const override { return QStringLiteral("Multi-Button"); }


    // ---- the group's reports
    void multiButtonGroupChanged(MultiButtonGroup* group) override;
    void multiButtonGroupInspectChanged(MultiButtonGroup* group) override;
    bool isReceiverPathSafeForMultiButtonGroup(PLNodeReceiver* receiver, const QString& path,
                                               MultiButtonGroup* group) override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    // A user change of the element (its own delegate): reported to the owner.
    void multiButtonElementUsed(MultiButtonElement* element) override
    {
        (void)element;
        _reportUsed();
    }

protected:
    explicit OSCQMultiButtonElement(const QRectF& frame);
    MultiButtonGroup::Ptr makeGroup() const override { return OSCQMultiButtonGroup::create(); }

    bool _innerInspected() const override;
    void _inspectInner(bool too) override;
    void _uninspectInner() override;

private:
    int _sendNodeType() const { return publishType() == 2 ? OSCQItemNodeGroup : OSCQItemNodeSingle; }
    // Per-button nodes and every button's offers anew.
    void _rebuildButtonNodes();
    // Every button's offers from the nodes as they are.
    void _refreshOffers();
    void _clearOffers();

    std::atomic<std::int64_t> publishType_{0};
    OSCQGridNodes gridNodes_;
};
