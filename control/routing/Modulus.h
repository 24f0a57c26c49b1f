#pragma once
// Adds the slider's normalised value and wraps what lies above 1 back by whole steps of 1 (1
// itself, and values below it, stay).
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class Modulus final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Modulus";
    static constexpr const char* kObjectName = "Modulus";
    static constexpr const char* kFxName = "Modulus";
    static constexpr const char* kObjectDescription =
        "Apply a modulus operation to the incoming value";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Modulus();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& modSlider() const { return modSlider_; }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> modSlider_;
};
