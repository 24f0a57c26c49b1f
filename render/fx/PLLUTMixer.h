#pragma once
// The LUT mixer ("LUTMixer"): two tables of the cube LUT library, A and B, blended by its mix
// slider ("mixSlider": 0 gives A, 1 gives B) with a PLLUTMTLMixerComputeScene. A new mixer has
// Identity for both tables. Snapshot: the base keys, "lutAPUB", "lutBPUB", "mixSlider", loaded
// in that order, each control reporting its value.
// Threads: as LUTFXObject; the slider writes the scene's blend factor (an atomic) on the thread
// it outputs on, and the next frame reads it.
#include "render/fx/LUTPairFXObject.h"
#include "render/fx/lut/PLLUTMTLMixerComputeScene.h"

class PLLUTMixer : public LUTPairFXObject<PLLUTMixer, PLLUTMTLMixerComputeScene> {
public:
    explicit PLLUTMixer(std::shared_ptr<M5CubeLUTLibrary> library);   // use createWithSharedContext
    ~PLLUTMixer() override;

    QString className() const override { return QStringLiteral("PLLUTMixer"); }
    const std::shared_ptr<SliderUIObject>& mixSlider() const { return mixSlider_; }

    void uiItemUsed(const std::shared_ptr<PLUIObjectProtocol>& sender) override;
    void setUIItemDescription(const QString& description) override;

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<SliderUIObject> mixSlider_;
};
