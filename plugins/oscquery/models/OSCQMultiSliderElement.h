#pragma once
// The remote multi-slider item: one grid of sliders (OSCQMultiSliderGroup) for a remote node's list
// of floats or wide-ranged integers, slider j standing for the value at the item's index plus j
// (OSCQElementItem for the binding). The send node (type 1) holds one node per slider ("<c>,<r>",
// type 2), each publishing one float: the slider's value in range, or its normalised value while
// publishNormalized (or without a send node). The publish pass writes n * (max - min) + min of
// each slider's normalised value n at the index plus j, converted to the remote value's type,
// whatever publishNormalized says. Every slider offers "BoolNodeReceiver" and
// "FloatNodeReceiver" on its own node.
// Snapshot: the element's plus "publishNorm" and "fill".
//
// Threads: as OSCQRemoteItem; the per-slider nodes are rebuilt outside every item lock.
#include "plugins/control-surface/models/MultiSliderElement.h"
#include "plugins/oscquery/models/OSCQElement.h"
#include "plugins/oscquery/models/OSCQGridNodes.h"
#include "plugins/oscquery/models/OSCQMultiSliderGroup.h"

#include <atomic>

class OSCQMultiSliderElement : public OSCQElement<MultiSliderElement>, public MultiSliderElementDelegate {
public:
    static constexpr const char* kInspectorName = "OSCQMultiSliderElementInspector";

    static std::shared_ptr<OSCQMultiSliderElement> create(const QRectF& frame = QRectF());
    ~OSCQMultiSliderElement() override;
    QString description() const override;

    std::shared_ptr<OSCQMultiSliderGroup> oscqGroup() const;
    QList<OSCNode::Ptr> sliderNodes() const { return gridNodes_.nodes(); }

    void setKey(const QString& key) override;
    void setSendEnabled(bool enabled) override;
    bool publishNormalized() const { return publishNormalized_.load(); }
    // A change bangs (so the view records the item) and refreshes the inspector.
    void setPublishNormalized(bool normalized);
    // Only while not deleted and with an owner.
    double fillValue() const;
    void setFillValue(double value);
    void setMinRange(double value);
    void setMaxRange(double value);

    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    QString itemTypeString() const override { return QStringLiteral("Multi-Slider"); }


    void multiSliderGroupChanged(MultiSliderGroup* group) override;
    void multiSliderGroupInspectChanged(MultiSliderGroup* group) override;
    bool isReceiverPathSafeForMultiSliderGroup(PLNodeReceiver* receiver, const QString& path,
                                               MultiSliderGroup* group) override;

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    // A user change of the element (its own delegate): reported to the owner.
    void multiSliderElementUsed(MultiSliderElement* element) override
    {
        (void)element;
        _reportUsed();
    }

protected:
    explicit OSCQMultiSliderElement(const QRectF& frame);
    MultiSliderGroup::Ptr makeGroup() const override { return OSCQMultiSliderGroup::create(); }

    bool _innerInspected() const override;
    void _inspectInner(bool too) override;
    void _uninspectInner() override;

private:
    void _rebuildSliderNodes();
    void _refreshOffers();
    void _clearOffers();
    bool _editable() const { return !deleted() && cs() != nullptr; }

    std::atomic<bool> publishNormalized_{true};
    OSCQGridNodes gridNodes_;
};
