#pragma once
// Limits the value to min..max (the sliders' normalised values); a value that is not a number
// gives the minimum; with min above max every value gives max.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class MinMax final : public NumFXObject {
public:
    static constexpr const char* kClassName = "MinMax";
    static constexpr const char* kObjectName = "Min/Max";
    static constexpr const char* kFxName = "Min/Max";
    static constexpr const char* kObjectDescription =
        "Limit the passed value to a min/max range";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    MinMax();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& minSlider() const { return minSlider_; }
    const std::shared_ptr<NumFXSlider>& maxSlider() const { return maxSlider_; }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> minSlider_;
    std::shared_ptr<NumFXSlider> maxSlider_;
};
