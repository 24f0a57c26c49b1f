#pragma once
// Snaps the value to the nearest mark of the owning slider item within the proximity (its own
// slider's normalised value); unchanged without a slider item or with no mark that near.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

#include <atomic>

class Snap final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Snap";
    static constexpr const char* kObjectName = "Snap";
    static constexpr const char* kFxName = "Snap";
    static constexpr const char* kObjectDescription =
        "Snaps the passed value to the nearest mark on the slider";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Snap();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    void sliderUsed(NumFXSlider* sender) override;
    const std::shared_ptr<NumFXSlider>& proximitySlider() const { return proximitySlider_; }
    double proximityVal() const { return proximityVal_.load(); }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> proximitySlider_;
    std::atomic<double> proximityVal_{0.03};
};
