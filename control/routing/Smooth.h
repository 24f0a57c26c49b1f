#pragma once
// Moves the output a share (1 - f) of the way toward the value on every evaluation, f the
// slider's normalised value, and closes the gap once the step is below 0.00001. Runs on every
// pass.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

#include <atomic>

class Smooth final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Smooth";
    static constexpr const char* kObjectName = "Smooth";
    static constexpr const char* kFxName = "Smooth";
    static constexpr const char* kObjectDescription =
        "Smooths the stream of passed values";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Smooth();
    QString className() const override { return QString::fromUtf8(kClassName); }
    bool evalConsistently() const override { return true; }
    void processPassedPtr(ObjectChainMessage* message) override;
    void sliderUsed(NumFXSlider* sender) override;
    const std::shared_ptr<NumFXSlider>& smoothSlider() const { return smoothSlider_; }
    double smoothFactor() const { return smoothFactor_.load(); }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> smoothSlider_;
    std::atomic<double> smoothFactor_{0.5};
    double lastVal_ = -1.0;
};
