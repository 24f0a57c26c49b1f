/*
 * Picks a stretch kernel by mode, wraps it with the sample cache in a renderer, and returns that
 * renderer together with its pitch setter.
 */
#include "media/playback/stretch/PLAudioStretchRendererBuilder.h"

#include "media/playback/stretch/PLAudioOverlapAddKernel.h"
#include "media/playback/stretch/PLAudioPhaseVocoderKernel.h"
#include "media/playback/stretch/PLAudioTimeStretchRenderer.h"

namespace PLAudioStretchRendererBuilder {

PLAudioStretchRendererHandle build(int64_t mode, std::shared_ptr<PLAudioSampleCache> cache, double nativeSampleRate,
                                   uint32_t channelCount, double kernelSampleRate)
{
    if (!cache)
        return {};
    std::shared_ptr<PLAudioStretchKernel> kernel;
    // Mode 3 only turns the last argument true: at 48 kHz the FFT is then 4 096 instead of 2 048.
    if (mode == 1)
        kernel = PLAudioOverlapAddKernel::create(channelCount, kernelSampleRate);
    else if (mode == 2 || mode == 3)
        kernel = PLAudioSpectralKernel::create(channelCount, kernelSampleRate, mode == 3);
    if (!kernel)
        return {};
    auto renderer = PLAudioTimeStretchRenderer::create(std::move(cache), nativeSampleRate, channelCount, kernel);
    if (!renderer)
        return {};
    PLAudioStretchRendererHandle handle;
    handle.renderer = renderer;
    // The captured shared_ptr keeps the renderer alive as long as this setter; the cents are
    // merely stored, and a later render call applies them.
    handle.setPitchShiftCents = [renderer](double cents) { renderer->setPitchShiftCents(cents); };
    return handle;
}

void install() { PLAudioTrackSourceSeams::makeStretchRenderer.set(&build); }

} // namespace PLAudioStretchRendererBuilder
