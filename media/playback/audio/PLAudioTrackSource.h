#pragma once
// The audio of one audio track of a movie: it owns the track's sample cache, the decoder that
// fills it through a sample producer, the varispeed renderer and, built on demand, one
// time-stretch renderer per stretch pitch mode. Configured from the movie player (clock, pitch
// mode, output format and routing, cache budget) and pulled for audio on the device's thread.
// A render follows the transport clock, splits the block where a loop wraps, and when the clock
// jumps into audio not decoded yet it keeps playing on from where it was (up to 1.5 s, while
// decoded audio lasts, then a 15 ms fade) until the decoder reports where the cold seek landed.
//
// Thread affinity: configuration from the movie player's threads (main thread, its queue);
// renders on the device's audio thread, which allocates nothing, never waits for a build or a
// decoder cancel and takes no lock: what a render reads (chain, clock, flags) is published to it
// as one snapshot after every change. The continuation state belongs to the render thread; other threads ask for its reset
// through an atomic counter. Only one render runs at a time per source.
//
// Parts of their own: the chain and how it is built (PLAudioTrackChain), the cold-seek
// continuation (PLAudioColdSeekContinuation) and where a piece of a block is written
// (PLAudioBlockOutputs).
//
// Pitch modes: 0 varispeed, 1 overlap-add stretch, 2 spectral stretch, 3 spectral stretch in high
// quality. Cache modes: 0 automatic, 1 keep the whole track, 2 always stream.
#include "audio/PLAudioPublished.h"
#include "media/playback/PLAssetTrack.h"
#include "media/playback/audio/PLAudioColdSeekContinuation.h"
#include "media/playback/audio/PLAudioTrackDecoder.h"
#include "media/playback/audio/PLAudioTrackSourceSeams.h"
#include "media/playback/player/PLMoviePlayerAudioSource.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PLAudioPCMBuffer;
class PLAudioSampleCache;
class PLAudioSampleProducer;
class PLAudioSegmentRenderer;
class PLAudioVarispeedRenderer;
class PLPlaybackClock;

class PLAudioTrackSource : public MirxObject, public PLMoviePlayerAudioSource {
public:
    static constexpr int64_t kDefaultFullDecodeThresholdBytes = 46137344;
    static constexpr double kLoopLookAheadSeconds = 2.0;
    static constexpr uint32_t kMinWrapPieceFrames = 16;
    static constexpr int kMaxWrapsPerBlock = 8;
    static constexpr double kContinuationLimitSeconds = PLAudioColdSeekContinuation::kLimitSeconds;
    static constexpr double kContinuationFadeSeconds = PLAudioColdSeekContinuation::kFadeSeconds;
    static constexpr double kDeferredDecodingGraceSeconds = 0.3;

    // Makes the producer of a track for a mix layout (none: stereo); the choice rule of the
    // producers when not given.
    using ProducerMaker = std::function<std::shared_ptr<PLAudioSampleProducer>(
        const PLAssetTrack& track, const std::optional<PLAudioChannelLayout>& mixLayout, PLError* error)>;

    struct Settings {
        PLSecondsClock hostSeconds;   // "now" in host seconds; the monotonic clock when empty
        ProducerMaker makeProducer;   // tests hand in their own producers
        // For every decoder made; its clock follows hostSeconds when it has none of its own.
        PLAudioTrackDecoder::Settings decoder;
    };

    // Null and *error (the producer's, the decoder's, or code 0 of the audio-source error domain
    // for a renderer) when the track cannot be played.
    static std::shared_ptr<PLAudioTrackSource> create(const PLAssetTrack& track, PLError* error = nullptr);
    static std::shared_ptr<PLAudioTrackSource> create(const PLAssetTrack& track, bool deferDecoding,
                                                      PLError* error = nullptr);
    static std::shared_ptr<PLAudioTrackSource> create(const PLAssetTrack& track, bool deferDecoding,
                                                      const Settings& settings, PLError* error = nullptr);
    ~PLAudioTrackSource() override;

    // Rendering (device audio thread). Routed renders place the mix channels on device channels
    // through the routing map; unrouted ones write them into the first channels of the buffer.
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate) override;
    bool renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime);
    bool renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate);

    // Transport.
    void transportDidSetRate(double rate, PLTime time, PLTime atHostTime) override;
    void flushAudio() override;
    bool answersPreloadAroundTimeInSeconds() const override { return true; }
    void preloadAroundTimeInSeconds(double seconds) override;
    bool answersBeginAudioDecodingIfNeeded() const override { return true; }
    void beginAudioDecodingIfNeeded() override;

    // Formats and routing.
    std::optional<PLAudioFormat> nativeAudioFormat() const override;
    std::optional<PLAudioFormat> audioOutputFormat() const override;
    void setAudioOutputFormat(const std::optional<PLAudioFormat>& format) override;
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override;
    void setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> routing) override;
    PLAudioRoutingMap routingMap() const;

    // Pitch and rate.
    int64_t audioPitchMode() const override;
    void setAudioPitchMode(int64_t mode) override;
    double audioPitchShiftCents() const override;
    void setAudioPitchShiftCents(double cents) override;
    bool answersScratchVinylResponse() const override { return true; }
    bool scratchVinylResponse() const override;
    void setScratchVinylResponse(bool on) override;
    double maxRate() const;
    void setMaxRate(double maxRate);

    std::shared_ptr<PLPlaybackClock> transportClock() const override;
    void setTransportClock(std::shared_ptr<PLPlaybackClock> clock) override;
    double volume() const;
    void setVolume(double volume);
    bool answersSetColdSeekContinuationEnabled() const override { return true; }
    bool coldSeekContinuationEnabled() const { return _continuation.enabled(); }
    void setColdSeekContinuationEnabled(bool enabled) override;

    // Cache policy.
    int64_t cacheMode() const;
    void setCacheMode(int64_t mode);
    int64_t cacheBudgetBytes() const;
    void setCacheBudgetBytes(int64_t bytes);
    int64_t fullDecodeThresholdBytes() const;
    void setFullDecodeThresholdBytes(int64_t bytes);
    bool answersSetAudioCacheBudgetBytes() const override { return true; }
    void setAudioCacheBudgetBytes(int64_t budgetBytes, int64_t fullDecodeThresholdBytes) override;
    int64_t residentBytes() const;
    bool fullyDecoded() const;
    double durationInSeconds() const;

    // The chain in use now (a routing change replaces it).
    std::shared_ptr<PLAudioSampleCache> cache() const;
    std::shared_ptr<PLAudioTrackDecoder> decoder() const;
    // Whether the stretch renderer of a pitch mode (1 to 3) has been built.
    bool hasStretchRendererForMode(int64_t mode) const;

    // Stops decoding and empties the cache; later renders write nothing. Only the first call acts.
    void prepareToBeDeleted();

    PLAudioTrackSource(const PLAssetTrack& track, const Settings& settings);

private:
    bool initChain(bool deferDecoding, PLError* error);
    std::shared_ptr<PLAudioSampleProducer> makeProducer(const std::optional<PLAudioChannelLayout>& mixLayout,
                                                        PLError* error) const;
    PLAudioTrackDecoder::Settings decoderSettings() const;
    double nowSeconds() const;
    void _applyCachePolicy();
    // At the rate of the output format, the decoder's without one.
    PLAudioStretchRendererHandle _buildStretchRendererForMode(int64_t mode,
                                                              const std::shared_ptr<PLAudioSampleCache>& cache,
                                                              const std::shared_ptr<PLAudioTrackDecoder>& decoder) const;

    // What a render reads, as it stood after the last change.
    struct RenderState {
        std::shared_ptr<PLPlaybackClock> clock;
        std::shared_ptr<PLAudioTrackDecoder> decoder;
        std::shared_ptr<PLAudioSampleCache> cache;
        std::shared_ptr<PLAudioSegmentRenderer> varispeed;
        std::shared_ptr<PLAudioSegmentRenderer> stretch[3];
        int64_t pitchMode = 0;
        double volume = 1.0;
        bool deleted = false;
        PLAudioRoutingMap map;
        double safetyNetEarliestSeconds = 0;
        // The renderer of the pitch mode, the varispeed one when its stretch renderer is missing.
        PLAudioSegmentRenderer* rendererFor(bool clockDriven) const;
    };
    // Not on the audio thread: publishes the fields as they are now. Call after every change of
    // one a render reads.
    void _publishRenderState();

    bool _renderToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime, bool routed);
    bool _renderToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate, bool routed);
    bool _renderRegionOfBuffer(PLAudioPCMBuffer& buffer, uint32_t frameOffset, uint32_t frameCount,
                               double assetTimeInSeconds, double rate, int64_t deviceSampleTime,
                               bool sampleTimeValid, double outRate, bool routed, bool clockDriven,
                               const RenderState& state);

    const Settings _settings;

    mutable std::mutex _propertyLock;   // every non-atomic field below but the continuation state
    PLAssetTrack _track;
    std::shared_ptr<PLAudioSampleCache> _cache;
    std::shared_ptr<PLAudioTrackDecoder> _decoder;
    std::shared_ptr<PLAudioVarispeedRenderer> _renderer;
    PLAudioStretchRendererHandle _stretchRenderers[3];
    int64_t _audioPitchMode = 0;
    bool _scratchVinylResponse = false;
    double _audioPitchShiftCents = 0;
    std::optional<PLAudioFormat> _outputFormat;
    std::shared_ptr<PLPlaybackClock> _transportClock;
    double _volume = 1.0;
    bool _deleted = false;
    int64_t _cacheMode = 0;
    int64_t _fullDecodeThresholdBytes = kDefaultFullDecodeThresholdBytes;
    std::shared_ptr<const PLAudioOutputRouting> _outputRouting;
    PLAudioRoutingMap _routingMap;
    double _renderSafetyNetEarliestSeconds = 0;
    PLAudioPublished<const RenderState> _renderState;

    PLAudioSampleClock _sampleClock;   // the host times of the device's buffers; render thread only
    PLAudioColdSeekContinuation _continuation;
    // Renderers whose playhead the next render resets (bit 0 varispeed, bit k stretch mode k), so
    // that only the render thread ever touches a renderer's playhead.
    static constexpr uint32_t kResetAllRenderers = 0xF;
    std::atomic<uint32_t> _playheadResetMask{0};
    std::atomic<double> _maxRate{32.0};
    std::atomic<uint64_t> _maxRateGeneration{0};
    uint64_t _maxRateApplied = 0;   // render thread
};
