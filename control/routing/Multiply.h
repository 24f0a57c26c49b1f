/*
 * Declares one modifier of a value chain. awakeFromNib() makes the slider, and processPassedPtr()
 * then reads it on every pass that has a carrier ready, so awakeFromNib() has to run before the
 * first value arrives.
 */
#pragma once
// Multiplies the value by its slider's ranged value; the slider shows a mark at 1.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class Multiply final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Multiply";
    static constexpr const char* kObjectName = "Multiply";
    static constexpr const char* kFxName = "Multiply";
    static constexpr const char* kObjectDescription =
        "Multiply the incoming value by another value";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Multiply();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& multiplySlider() const { return multiplySlider_; }

protected:
    void awakeFromNib() override;

private:
    // Null until awakeFromNib() has run, so multiplySlider() can answer null before that.
    std::shared_ptr<NumFXSlider> multiplySlider_;
};
