#pragma once
// The control-surface slider: one fader publishing one float on "/N/K" each pass (the value in
// 0..1 while publishNormalizedDS, else in the slider's range) and writing its value in range as
// the variable K. Its OSCQuery node (type 2, tag "f", "Slider <name>", range 0..1 while
// publishNormalizedOSCQ, else minRange..maxRange) takes client writes: normalised, the number is
// the 0..1 value; else it is a value in range (mapped, and clamped in linear mode).
// Drag-source offers: "FloatNodeReceiver" (not normalised: the non-normalised one, also as
// "IndexNodeReceiver") and "BoolNodeReceiver".
// Snapshot: the slider's plus "publishNorm", "publishNormOSCQ" (absent: on), "sendEnabled",
// "maxRange", "minRange" and, while the label is in use, "label". A key of the wrong kind reads
// as absent.
#include "plugins/control-surface/models/CSControlItem.h"
#include "ui/items/slider/SliderUIObject.h"

// The slider's model: the node follows its name and range.
class CSSliderUIObject : public CSLinkedUIObject<SliderUIObject> {
public:
    static std::shared_ptr<CSSliderUIObject> create();
    void setSliderName(const QString& name) override;
    void setMinRange(double value) override;
    void setMaxRange(double value) override;

protected:
    CSSliderUIObject() = default;
};

class CSSlider : public CSControlItem {
public:
    static constexpr const char* kInspectorName = "CSSliderInspector";

    static std::shared_ptr<CSSlider> create();
    ~CSSlider() override;

    std::shared_ptr<CSSliderUIObject> slider() const { return slider_; }

    bool publishNormalizedDS() const { return publishNormalizedDS_.load(); }
    void setPublishNormalizedDS(bool normalized) { publishNormalizedDS_.store(normalized); }
    bool publishNormalizedOSCQ() const { return publishNormalizedOSCQ_.load(); }
    void setPublishNormalizedOSCQ(bool normalized);

    // ---- ControlSurfaceItem
    QStringList expressionVariableNames() const override;
    void addValueToVariableDict(CSVariableDict& dict) const override;
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override;
    QString itemTypeString() const override { return QStringLiteral("Slider"); }

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    void _showName(const QString& name) override { slider_->setSliderName(name); }
    QString _shownName() const override { return slider_->sliderName(); }
    void _rebuildOffers() override;
    void _setOSCQAttributes(OSCNode& node) const override;
    void _addOSCQValue(OSCMessage& message) const override;
    void _takeOSCQValue(const OSCMessage& message) override;
    const char* _className() const override { return "CSSlider"; }
    const char* _guardName() const override { return "-[CSSlider isReceiver:pathSafe:forSlider:]"; }

private:
    explicit CSSlider(std::shared_ptr<CSSliderUIObject> slider);
    const std::shared_ptr<CSSliderUIObject> slider_;
    std::atomic<bool> publishNormalizedDS_{true};
    std::atomic<bool> publishNormalizedOSCQ_{true};
};
