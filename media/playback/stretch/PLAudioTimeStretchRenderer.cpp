#include "media/playback/stretch/PLAudioTimeStretchRenderer.h"

std::shared_ptr<PLAudioTimeStretchRenderer> PLAudioTimeStretchRenderer::create(
    std::shared_ptr<PLAudioSampleCache> cache, double nativeSampleRate, uint32_t channelCount,
    std::shared_ptr<PLAudioStretchKernel> kernel)
{
    if (!cache || !kernel || !(nativeSampleRate > 0.0) || channelCount < 1 || channelCount > kMaxChannels ||
        kernel->channelCount() != channelCount)
        return nullptr;
    return std::make_shared<PLAudioTimeStretchRenderer>(std::move(cache), nativeSampleRate, channelCount,
                                                        std::move(kernel));
}

PLAudioTimeStretchRenderer::PLAudioTimeStretchRenderer(std::shared_ptr<PLAudioSampleCache> cache,
                                                       double nativeSampleRate, uint32_t channelCount,
                                                       std::shared_ptr<PLAudioStretchKernel> kernel)
    : _cache(std::move(cache)), _kernel(std::move(kernel)), _nativeRate(nativeSampleRate), _channelCount(channelCount)
{
}

bool PLAudioTimeStretchRenderer::renderFrames(uint32_t, float* const*, uint32_t, uint64_t, double, double, double,
                                              double, int64_t, bool)
{
    return false;
}

void PLAudioTimeStretchRenderer::resetPlayhead()
{
    disengage();
}

void PLAudioTimeStretchRenderer::disengage()
{
    _engaged = false;
}
