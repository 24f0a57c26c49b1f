#pragma once
// Gives 1 when the value is above the threshold (its slider's normalised value), else 0; a value
// equal to the threshold gives 0.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

#include <atomic>

class Threshold final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Threshold";
    static constexpr const char* kObjectName = "Threshold";
    static constexpr const char* kFxName = "Threshold";
    static constexpr const char* kObjectDescription =
        "Value will be 1 or 0 depending on whether the passed value is above or below this threshold";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Threshold();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    void sliderUsed(NumFXSlider* sender) override;
    const std::shared_ptr<NumFXSlider>& threshSlider() const { return threshSlider_; }
    double threshVal() const { return threshVal_.load(); }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> threshSlider_;
    std::atomic<double> threshVal_{0.5};
};
