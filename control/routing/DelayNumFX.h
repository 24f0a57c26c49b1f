#pragma once
// Gives the value of some time ago: a ring of 325 time-stamped samples, one written per
// evaluation, searched by age for the oldest sample not older than the delay (its slider's ranged
// value, seconds). Until the delay has passed since creation the output is 0. Runs on every pass.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

#include <array>

class DelayNumFX final : public NumFXObject {
public:
    static constexpr const char* kClassName = "DelayNumFX";
    static constexpr const char* kObjectName = "Delay";
    static constexpr const char* kFxName = "Delay";
    static constexpr const char* kObjectDescription =
        "Delay incoming values for a period of time";
    static constexpr int kSampleCount = 325;
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    DelayNumFX();
    QString className() const override { return QString::fromUtf8(kClassName); }
    bool evalConsistently() const override { return true; }
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& delaySlider() const { return delaySlider_; }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> delaySlider_;
    struct Sample {
        double time = 0.0;   // seconds, NumFXClock
        double value = 0.0;
    };
    std::array<Sample, kSampleCount> samples_{};
    int writeIndex_ = 0;
};
