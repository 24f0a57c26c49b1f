#pragma once
// Smooths on a circle of circumference 1: the output moves toward the value the shorter way,
// across the ends of 0..1 when that is not longer. Runs on every pass.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

#include <atomic>

class SmoothWrap final : public NumFXObject {
public:
    static constexpr const char* kClassName = "SmoothWrap";
    static constexpr const char* kObjectName = "Smooth & Wrap";
    static constexpr const char* kFxName = "Smooth + Wrap";
    static constexpr const char* kObjectDescription =
        "Smooths the stream of passed values, wrapping from one end of a slider to another.  Useful for radial controls.";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    SmoothWrap();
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
