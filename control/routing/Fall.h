#pragma once
// Lets the output decay by its speed (the slider's ranged value) on every evaluation and jump up
// only to a new input above it. Runs on every pass.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class Fall final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Fall";
    static constexpr const char* kObjectName = "Fall";
    static constexpr const char* kFxName = "Fall";
    static constexpr const char* kObjectDescription =
        "Incoming values \"fall\"";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Fall();
    QString className() const override { return QString::fromUtf8(kClassName); }
    bool evalConsistently() const override { return true; }
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& speedSlider() const { return speedSlider_; }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> speedSlider_;
    double lastOutput_ = -1.0;
    double lastInput_ = -1.0;
};
