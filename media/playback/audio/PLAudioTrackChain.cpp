#include "media/playback/audio/PLAudioTrackChain.h"

#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/audio/PLAudioSegmentRenderer.h"
#include "media/playback/audio/PLAudioVarispeedRenderer.h"

namespace {

// The largest period a device asks for, and a speed to make a stretch renderer ready for.
constexpr uint32_t kPreparedFrames = 4096;
constexpr double kPreparedRate = 2.0;

} // namespace

PLAudioTrackChain PLAudioTrackChain::build(const ProducerMaker& makeProducer,
                                           const std::optional<PLAudioChannelLayout>& mixLayout,
                                           const PLAudioTrackDecoder::Settings& decoderSettings, PLError* error,
                                           Failure* failure)
{
    PLAudioTrackChain chain;
    *failure = Failure::none;
    chain.cache = std::make_shared<PLAudioSampleCache>();
    auto producer = makeProducer(mixLayout, error);
    if (!producer) {
        *failure = Failure::producer;
        return chain;
    }
    chain.decoder = PLAudioTrackDecoder::create(producer, chain.cache, error, decoderSettings);
    if (!chain.decoder) {
        *failure = Failure::decoder;
        return chain;
    }
    chain.renderer = PLAudioVarispeedRenderer::create(chain.cache, chain.decoder->nativeSampleRate(),
                                                      chain.decoder->channelCount());
    if (!chain.renderer) {
        if (error)
            *error = PLError(PLAudioSourceErrorDomain, 0);
        *failure = Failure::renderer;
    }
    return chain;
}

PLAudioStretchRendererHandle PLAudioTrackChain::buildStretchRenderer(int64_t mode,
                                                                     const std::shared_ptr<PLAudioSampleCache>& cache,
                                                                     const std::shared_ptr<PLAudioTrackDecoder>& decoder,
                                                                     double kernelRate)
{
    if (mode < 1 || mode > 3 || !cache || !decoder)
        return {};
    if (!(kernelRate > 0))
        kernelRate = decoder->nativeSampleRate();
    const auto built = PLAudioTrackSourceSeams::makeStretchRenderer(mode, cache, decoder->nativeSampleRate(),
                                                                    decoder->channelCount(), kernelRate);
    if (!built || !*built)
        return {};
    // Made ready here, a layer that starts or switches mode during a show allocates nothing on
    // the audio thread, where malloc's locks would stall every other layer's sound.
    built->renderer->prepareToRender(kPreparedFrames, kPreparedRate, kernelRate);
    return *built;
}

bool PLAudioTrackChain::streams(int64_t cacheMode, int64_t threshold, const PLAudioSampleCache& cache,
                                const PLAudioTrackDecoder& decoder)
{
    if (cacheMode == 1)
        return false;
    if (cacheMode == 2)
        return true;
    const int64_t total = cache.totalFrames();
    // In doubles: a track's length comes from the file and the product must not wrap.
    return total > 0 && double(total) * double(decoder.channelCount()) * 4.0 > double(threshold);
}
