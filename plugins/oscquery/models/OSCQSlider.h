#pragma once
// The remote slider: shows one numeric value of a remote node (OSCQControlItem for the binding).
// Locally it publishes one float, the normalised value (publishNormalized) or the value in the
// slider's range; to the remote server the publish pass writes the value in range, rounded half
// away from zero for integer values. Drag-source offers: "FloatNodeReceiver" (and, not normalised,
// "IndexNodeReceiver") and "BoolNodeReceiver".
// Snapshot: the slider's plus "publishNorm", "sendEnabled", "maxRange", "minRange" and, while the
// label is in use, "label"; loading reads "publishNorm" and "label" (absent: useLabel off).
#include "plugins/oscquery/models/OSCQControlItem.h"
#include "plugins/oscquery/models/OSCQSliderUIObject.h"

class OSCQSlider : public OSCQControlItem {
public:
    static constexpr const char* kInspectorName = "OSCQSliderInspector";

    static std::shared_ptr<OSCQSlider> create();
    ~OSCQSlider() override;

    std::shared_ptr<OSCQSliderUIObject> sliderObject() const { return slider_; }

    bool publishNormalized() const { return publishNormalized_.load(); }
    void setPublishNormalized(bool normalized) { publishNormalized_.store(normalized); }

    void publishVal() override;
    void writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const override;
    void receiveRemoteMessage(const OSCMessage::Ptr& message) override;
    QString itemTypeString() const override { return QStringLiteral("Slider"); }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override { loadSnapshot(snapshot, true); }
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput);

protected:
    OSCQIncomingGate& _gate() const override { return slider_->gate(); }
    void _showName(const QString& name) override;
    QString _shownName() const override;
    void _rebuildOffers() override;
    QString _inspClassName() const override { return QStringLiteral("OSCQSlider"); }

private:
    explicit OSCQSlider(std::shared_ptr<OSCQSliderUIObject> slider);
    const std::shared_ptr<OSCQSliderUIObject> slider_;
    std::atomic<bool> publishNormalized_{true};
};
