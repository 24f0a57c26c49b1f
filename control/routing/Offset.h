#pragma once
// Adds its slider's ranged value; the slider shows a mark at 0 and fills from its middle.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class Offset final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Offset";
    static constexpr const char* kObjectName = "Offset";
    static constexpr const char* kFxName = "Offset";
    static constexpr const char* kObjectDescription =
        "Add (or subtract) from the incoming value";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Offset();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& offsetSlider() const { return offsetSlider_; }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<NumFXSlider> offsetSlider_;
};
