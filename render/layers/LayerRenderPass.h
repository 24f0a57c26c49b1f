#pragma once
// One layer's pass and upkeep on the canvas's rendering thread: the members first (a group), the
// frame from the compositor or the source tab, the published times and levels, the effect chain
// into the taps, the thumbnail, the held-back size and position on a new file's first frame, the
// pending opacity message, and the pass's timings. It reads the layer through its public calls.
//
// Threads: render and upkeep on the rendering thread only; timing copies from any thread. Made
// and destroyed with its layer, whose render thread is stopped first.
#include "app/canvas/LayerTimingDescriptor.h"
#include "platform/basics/PLStopwatch.h"

#include <memory>

class Layer;
class PLMTLTextureImage;

class LayerRenderPass {
public:
    // `layer` owns the pass and outlives it.
    explicit LayerRenderPass(Layer& layer) : layer_(layer) {}
    LayerRenderPass(const LayerRenderPass&) = delete;
    LayerRenderPass& operator=(const LayerRenderPass&) = delete;

    void render();
    void upkeep();
    // A copy of the last pass's timings.
    LayerTimingDescriptor timingDescriptor() const { return timing_; }
    std::shared_ptr<LayerTimingDescriptor> timingDescriptorCopy() const { return timing_.copy(); }

private:
    Layer& layer_;
    PLStopwatch stopwatch_;
    LayerTimingDescriptor timing_;
    // The source's last picture: one with its stamp again is a repeat. The pre-effects tap may
    // hold it under another stamp, for its readers of every frame.
    std::shared_ptr<PLMTLTextureImage> lastSource_;
};
