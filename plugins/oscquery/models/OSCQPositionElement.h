#pragma once
// The remote position item: a 2-D position element for a remote node of exactly two float values
// (OSCQElementItem for the binding). Send node type 3 with the children "X" and "Y" (type 2),
// each publishing one float: the slider's normalised value (publishNormalized) or its value in
// range (the point times the element's size). The publish pass writes the point in pixels, x at
// the item's index and y at the next, converted to the remote value's type. A remote message of
// exactly two values sets the point in pixels. The element is its own inner object: it is what
// the inspector shows. The size starts at 1 by 1. Snapshot: the position element's plus "pubNorm".
//
// Threads: as OSCQRemoteItem; the node lock guards the send node and the X and Y nodes.
#include "plugins/oscquery/models/OSCQElement.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <atomic>
#include <memory>

class OSCQPositionElement : public OSCQElement<PositionElement>, public PositionElementDelegate, public PLSliderDelegateProtocol {
public:
    static constexpr const char* kInspectorName = "OSCQPositionElementInspector";

    static std::shared_ptr<OSCQPositionElement> create(const QRectF& frame = QRectF());
    ~OSCQPositionElement() override;
    QString description() const override;

    void setKey(const QString& key) override;
    void setSendEnabled(bool enabled) override;
    OSCNode::Ptr sendNodeX() const;
    OSCNode::Ptr sendNodeY() const;
    void setSendNodeX(const OSCNode::Ptr& node);
    void setSendNodeY(const OSCNode::Ptr& node);
    bool publishNormalized() const { return publishNormalized_.load(); }
    void setPublishNormalized(bool normalized) { publishNormalized_.store(normalized); }

    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    // Skipped for no message or the last published one; used only with exactly two values.
    void nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message);
    QString itemTypeString() const override { return QStringLiteral("2D Position"); }


    // ---- the sliders' receiver question: only the x slider below the X node, the y slider below
    // the Y node, and never at or below their own node
    bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider) override;

    // ---- user changes and inspection: the element itself
    void positionUIUpdated(const QPointF& point) override;
    // A click on the element (shift toggles its inspection).
    void elementClicked(bool shift);
    void setItemInspected(bool inspected) override;
    // The theme colours for the pad: "unsync" of the button colours' "selected" half while
    // inspected, of the "unselected" half otherwise.
    QVariantMap getRelevantColorDict() const;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    // A user change of the element (its own delegate): reported to the owner.
    void positionElementUsed(PositionElement* element) override
    {
        (void)element;
        _reportUsed();
    }

protected:
    explicit OSCQPositionElement(const QRectF& frame);
    void generalInit() override;

    // No inner object: the low-level items leave their inspectors instead.
    void _inspectInner(bool too) override;

private:
    // The send node and its X and Y children, made when missing; with `move` the send node moves
    // to the key's address.
    void _ensureNodes(bool move);
    void _dropNodes();

    std::atomic<bool> publishNormalized_{true};
    std::weak_ptr<OSCNode> nodeX_;   // under binding_.nodeLock()
    std::weak_ptr<OSCNode> nodeY_;
};
