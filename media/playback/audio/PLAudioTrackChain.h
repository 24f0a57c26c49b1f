#pragma once
// The pieces that play one audio track for one mix layout: the sample cache, the decoder that
// fills it through a producer, and the varispeed renderer that reads it; how such a chain is
// built, how its stretch renderers are built (through the track source's seam) and made ready,
// and whether its decoder streams. A track source holds one chain and builds a new one when a
// routing changes the mix layout.
// Threads: built and asked on the movie player's threads, never on the audio thread.
#include "media/playback/audio/PLAudioTrackDecoder.h"
#include "media/playback/audio/PLAudioTrackSourceSeams.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/foundation/PLError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class PLAudioSampleCache;
class PLAudioSampleProducer;
class PLAudioVarispeedRenderer;

struct PLAudioTrackChain {
    using ProducerMaker =
        std::function<std::shared_ptr<PLAudioSampleProducer>(const std::optional<PLAudioChannelLayout>& mixLayout,
                                                             PLError* error)>;
    enum class Failure { none, producer, decoder, renderer };

    std::shared_ptr<PLAudioSampleCache> cache;
    std::shared_ptr<PLAudioTrackDecoder> decoder;
    std::shared_ptr<PLAudioVarispeedRenderer> renderer;

    // A chain that decodes nothing yet. On failure *failure says which piece could not be made,
    // *error is the producer's or the decoder's (code 0 of the audio-source error domain for the
    // renderer), and the pieces made before it are in the answer.
    static PLAudioTrackChain build(const ProducerMaker& makeProducer,
                                   const std::optional<PLAudioChannelLayout>& mixLayout,
                                   const PLAudioTrackDecoder::Settings& decoderSettings, PLError* error,
                                   Failure* failure);

    // The stretch renderer of pitch mode 1 to 3 reading `cache`, made ready for the largest
    // device period; its kernel runs at `kernelRate` (the decoder's native rate when not above 0).
    // Empty when it cannot be built.
    static PLAudioStretchRendererHandle buildStretchRenderer(int64_t mode,
                                                             const std::shared_ptr<PLAudioSampleCache>& cache,
                                                             const std::shared_ptr<PLAudioTrackDecoder>& decoder,
                                                             double kernelRate);

    // Cache mode 0 (automatic) streams a track whose float samples take more than `threshold`
    // bytes; 1 keeps the whole track, 2 always streams.
    static bool streams(int64_t cacheMode, int64_t threshold, const PLAudioSampleCache& cache,
                        const PLAudioTrackDecoder& decoder);
};
