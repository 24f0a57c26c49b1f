#pragma once
// The LUT mixer ("LUTMixer"): two tables of the cube LUT library, A and B, blended by its mix
// slider ("mixSlider": 0 gives A, 1 gives B) with a PLLUTMTLMixerComputeScene. A new mixer has
// Identity for both tables. Snapshot: the base keys, "lutAPUB", "lutBPUB", "mixSlider", loaded
// in that order, each control reporting its value.
// Threads: as LUTFXObject; the slider writes the scene's blend factor (an atomic) on the thread
// it outputs on, and the next frame reads it.
#include "render/fx/LUTFXObject.h"

class PLLUTMTLMixerComputeScene;

class PLLUTMixer : public LUTFXKind<PLLUTMixer> {
public:
    explicit PLLUTMixer(std::shared_ptr<M5CubeLUTLibrary> library);   // use createWithSharedContext
    ~PLLUTMixer() override;

    QString className() const override { return QStringLiteral("PLLUTMixer"); }
    bool hasScene() const override { return lutScene_ != nullptr; }
    PLLUTMTLMixerComputeScene* lutScene() const { return lutScene_.get(); }
    const std::shared_ptr<SliderUIObject>& mixSlider() const { return mixSlider_; }

    void uiItemUsed(const std::shared_ptr<PLUIObjectProtocol>& sender) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setUIItemDescription(const QString& description) override;
    void prepareToBeDeleted() override;

protected:
    void awakeFromNib() override;
    QList<std::shared_ptr<PLUIObjectProtocol>> _contentItems() const override;
    bool _applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                      const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer) override;

private:
    std::unique_ptr<PLLUTMTLMixerComputeScene> lutScene_;
    std::shared_ptr<SliderUIObject> mixSlider_;
};
