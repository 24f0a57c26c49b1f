#pragma once
// The 2-D position item of a control surface: the position element, size 1 x 1 at creation. Send
// node "/N/K" type 3 with number children "X" and "Y" that carry the point on publish, normalised
// or scaled by the size (publishNormalizedDS). OSCQuery node "/OSCQUERY/N/K": type 2, type tag
// "ff", description "2d Position K", one range per axis (0..1, or 0..width and 0..height when
// publishNormalizedOSCQ is off); the item takes two numbers there as the
// point or the point in pixels by the same setting. Variables <send node name>_x, _y: the publish
// pass writes the scaled point, a full rebuild the point the X and Y nodes carry.
// Snapshot: the element's plus "sendEnabled" (missing: off), "pubNorm" (missing: off),
// "pubNormOSCQ" (missing: on), "width" and "height" (the size, only when both are there).
//
// Threads: as ControlSurfaceItem; the node lock guards the four node references only.
#include "plugins/control-surface/models/CSElement.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <atomic>
#include <memory>

class CSPositionElement : public CSElement<PositionElement>,
                          public PositionElementDelegate,
                          public PLSliderDelegateProtocol {
public:
    static constexpr const char* kClassTag = "PositionElement";

    static std::shared_ptr<CSPositionElement> create(const QRectF& frame = QRectF());
    ~CSPositionElement() override;
    QString description() const override;

    // ---- nodes
    void setKey(const QString& key) override;
    OSCNode::Ptr sendNodeX() const;
    OSCNode::Ptr sendNodeY() const;
    void setSendNodeX(const OSCNode::Ptr& node);
    void setSendNodeY(const OSCNode::Ptr& node);
    bool publishNormalizedDS() const { return publishNormalizedDS_.load(); }
    void setPublishNormalizedDS(bool normalized) { publishNormalizedDS_.store(normalized); }
    bool publishNormalizedOSCQ() const { return publishNormalizedOSCQ_.load(); }
    void setPublishNormalizedOSCQ(bool normalized);
    // The element's, refusing sizes without area; the OSCQuery node is described again when the
    // size changed.
    void setSize(const QSizeF& size);
    void updateOSCQNode();

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message) override
    {
        PositionElement::setLastPublishedOSCQMsg(message);
    }
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("2D Position"); }
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override;

    // ---- OSCQuery writes: exactly two finite numbers; the item's own message is skipped
    void nodeReceivedOSCMessage(const std::shared_ptr<OSCMessage>& msg);

    // ---- the sliders' receiver question: the x slider never at or below the X node, the y
    // slider never at or below the Y node; any other slider never
    bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider) override;
    void positionElementUsed(PositionElement* element) override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

protected:
    explicit CSPositionElement(const QRectF& frame);
    void generalInit() override;

private:
    void _ensureNodes(bool rename);
    void _dropNodes();
    void _sendOn() override { _ensureNodes(false); }
    void _sendOff() override { _dropNodes(); }
    void _setChild(std::weak_ptr<OSCNode>& held, const OSCNode::Ptr& node);

    std::weak_ptr<OSCNode> nodeX_;   // under nodes_.nodeLock()
    std::weak_ptr<OSCNode> nodeY_;
    std::atomic<bool> publishNormalizedDS_{true};
    std::atomic<bool> publishNormalizedOSCQ_{true};
};
