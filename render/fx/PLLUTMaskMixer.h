#pragma once
// The LUT mask mixer ("LUTMaskMixer"): two tables of the cube LUT library blended pixel by pixel
// by a mask, the current frame of the video tap chosen for "Mask" (the input itself when the tap
// gives none), with a PLLUTMTLMaskMixerComputeScene. Its controls: "Contrast" (-4..4, 1), "Bright"
// (-1..1, 0), a show-alpha toggle (off) and the mask sizing pop-up (Fit 0, Fit Width 1, Fill 2,
// Stretch 3, Copy 4; Fit), each reporting to the scene when used.
// Snapshot: the base keys, "lutAPUB", "lutBPUB", "mask" ({"rTap": the tap receiver's snapshot}),
// "contrastSlider", "brightSlider", "showAlpha", "maskSizingMode", loaded in that order.
// Threads: as LUTFXObject; the tap receiver is resolved on the render thread every frame, and
// locks itself.
#include "render/fx/LUTPairFXObject.h"
#include "render/fx/lut/PLLUTMTLMaskMixerComputeScene.h"

class PLTapReceive;

class PLLUTMaskMixer : public LUTPairFXObject<PLLUTMaskMixer, PLLUTMTLMaskMixerComputeScene> {
public:
    // initWithSharedContext:sized: — both ignored, as for the LUT effect; the controls report
    // their first values to the scene.
    static std::shared_ptr<PLLUTMaskMixer> createWithSharedContext(const std::shared_ptr<PLMTLDevice>& device,
                                                                   const QSizeF& size,
                                                                   std::shared_ptr<M5CubeLUTLibrary> library = nullptr);
    explicit PLLUTMaskMixer(std::shared_ptr<M5CubeLUTLibrary> library);   // use createWithSharedContext
    ~PLLUTMaskMixer() override;

    QString className() const override { return QStringLiteral("PLLUTMaskMixer"); }

    // The mask element: its title and the receiver of the chosen tap.
    QString maskTitle() const { return QStringLiteral("Mask"); }
    const std::shared_ptr<PLTapReceive>& maskTapReceiver() const { return maskTapReceiver_; }
    const std::shared_ptr<SliderUIObject>& contrastSlider() const { return contrastSlider_; }
    const std::shared_ptr<SliderUIObject>& brightSlider() const { return brightSlider_; }
    const std::shared_ptr<ButtonUIObject>& showAlpha() const { return showAlpha_; }
    const std::shared_ptr<PopUpButtonUIObject>& maskSizingMode() const { return maskSizingMode_; }

    void populateMaskSizingModePUB();
    void uiItemUsed(const std::shared_ptr<PLUIObjectProtocol>& sender) override;
    void prepareToBeDeleted() override;

protected:
    void awakeFromNib() override;
    // "mask" between the tables and the controls.
    void _putOwnSnapshot(QVariantMap& snapshot) const override;
    void _loadOwnSnapshot(const QVariantMap& snapshot) override;
    // The tap's frame (the input without one) is the mask for this frame only.
    bool _applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                      const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer) override;

private:
    std::shared_ptr<PLTapReceive> maskTapReceiver_;
    std::shared_ptr<SliderUIObject> contrastSlider_;
    std::shared_ptr<SliderUIObject> brightSlider_;
    std::shared_ptr<ButtonUIObject> showAlpha_;
    std::shared_ptr<PopUpButtonUIObject> maskSizingMode_;
};
