#pragma once
// Applies two colour tables to a picture and blends the results by lutMix (0 gives table A, 1
// table B, clamped) with the kernel "PLLUTMTLMixerComputeSceneFunc": texture slots 0 table A,
// 1 table B, 2 input, 3 render target; buffer slots 0 lutMix (32-bit float), 4 the input's
// geometry record.
// Made and owned by one effect; applied on its render thread. Tables may be replaced from any
// thread; lutMix is written by the controls on main and read once per dispatch.
#include "render/fx/lut/LUTComputeScene.h"

#include <atomic>

class PLLUTMTLMixerComputeScene : public LUTPairComputeScene {
public:
    // nullptr (logged) when the kernel is missing or its pipeline cannot be made.
    static std::unique_ptr<PLLUTMTLMixerComputeScene> create(std::shared_ptr<PLMTLDevice> device);

    double lutMix() const { return lutMix_.load(); }
    void setLutMix(double mix) { lutMix_.store(mix); }

protected:
    void renderCallback() override;

private:
    friend class LUTComputeScene;
    explicit PLLUTMTLMixerComputeScene(std::shared_ptr<PLMTLDevice> device)
        : LUTPairComputeScene(std::move(device), "PLLUTMTLMixerComputeScene::applyLUTToImg")
    {
    }

    std::atomic<double> lutMix_{0.0};
};
