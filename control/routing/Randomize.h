#pragma once
// Mixes the value with a fresh random number on every evaluation: out = (1 - f) * x + f * r,
// r uniform in 0..1 and f the slider's normalised value. Draws only when its chain runs (a new
// value or a parameter change), not on every pass.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

#include <atomic>
#include <random>

class Randomize final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Randomize";
    static constexpr const char* kObjectName = "Randomize";
    static constexpr const char* kFxName = "Randomize";
    static constexpr const char* kObjectDescription =
        "Generates random numbers";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Randomize();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    void sliderUsed(NumFXSlider* sender) override;
    const std::shared_ptr<NumFXSlider>& randomSlider() const { return randomSlider_; }
    double randomFactor() const { return randomFactor_.load(); }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> randomSlider_;
    std::atomic<double> randomFactor_{0.5};
    std::minstd_rand random_;   // each object its own, seeded at creation
};
