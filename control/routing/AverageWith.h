#pragma once
// Mixes the value with a second value: out = v * w + (1 - w) * x, with v and w the normalised
// values of its two sliders.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class AverageWith final : public NumFXObject {
public:
    static constexpr const char* kClassName = "AverageWith";
    static constexpr const char* kObjectName = "Average With";
    static constexpr const char* kFxName = "Average With";
    static constexpr const char* kObjectDescription =
        "Average the passed value with another weighted value";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    AverageWith();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& valSlider() const { return valSlider_; }
    const std::shared_ptr<NumFXSlider>& weightSlider() const { return weightSlider_; }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> valSlider_;
    std::shared_ptr<NumFXSlider> weightSlider_;
};
