#pragma once
// Applies two colour tables to a picture and blends the results pixel by pixel by a mask image
// with the kernel "PLLUTMTLMaskMixerComputeSceneFunc". The mask's weight is its luminance times
// its alpha, then (w − ½) × contrast + ½ + bright, clamped to 0…1 (0 table A, 1 table B); the mask
// is placed over the picture by maskSizingMode (0 Fit, 1 Fit Width, 2 Fill, 3 Stretch, 4 Copy,
// all centred; other values Fit), and where it does not reach the weight is 0. showAlpha writes
// the weight as grey instead. Texture slots 0 table A, 1 table B, 2 mask, 3 input, 4 render
// target; buffer slots 5 bright, 6 contrast (32-bit floats), 7 showAlpha (one byte, passed in a
// 32-bit word), 8 maskSizingMode (32-bit integer), 9 and 10 the geometry records of input and mask.
// Made and owned by one effect; applied on its render thread. Images and tables may be replaced
// from any thread; the numbers are written by the controls on main and read once per dispatch.
#include "render/fx/lut/LUTComputeScene.h"

#include <atomic>
#include <cstdint>

class PLLUTMTLMaskMixerComputeScene : public LUTPairComputeScene {
public:
    // nullptr (logged) when the kernel is missing or its pipeline cannot be made.
    static std::unique_ptr<PLLUTMTLMaskMixerComputeScene> create(std::shared_ptr<PLMTLDevice> device);
    ~PLLUTMTLMaskMixerComputeScene() override;

    std::shared_ptr<PLMTLTextureImage> maskImage() const;
    void setMaskImage(std::shared_ptr<PLMTLTextureImage> image);

    double contrast() const { return contrast_.load(); }
    void setContrast(double v) { contrast_.store(v); }
    double bright() const { return bright_.load(); }
    void setBright(double v) { bright_.store(v); }
    bool showAlpha() const { return showAlpha_.load(); }
    void setShowAlpha(bool on) { showAlpha_.store(on); }
    int32_t maskSizingMode() const { return maskSizingMode_.load(); }
    void setMaskSizingMode(int32_t mode) { maskSizingMode_.store(mode); }

protected:
    void renderCallback() override;
    // The mask with its texture.
    bool _ownImagesReady() const override;

private:
    friend class LUTComputeScene;
    explicit PLLUTMTLMaskMixerComputeScene(std::shared_ptr<PLMTLDevice> device)
        : LUTPairComputeScene(std::move(device), "PLLUTMTLMaskMixerComputeScene::applyLUTToImg")
    {
    }

    std::shared_ptr<PLMTLTextureImage> maskImage_;   // under lock_
    std::atomic<double> contrast_{0.0};
    std::atomic<double> bright_{0.0};
    std::atomic<bool> showAlpha_{false};
    std::atomic<int32_t> maskSizingMode_{0};
};
