#pragma once
// The single audio source of a movie with one or more audio tracks: one entry per track source,
// fixed at creation. Every configuration call goes to all sources; per-track volume times the
// master volume is pushed to each source; on the device's audio thread the enabled tracks are
// mixed into the caller's buffer through the output routing (the first renders routed straight
// into it, the others unrouted through a scratch buffer and are added onto their device channels).
//
// Threads: configuration from the movie player's threads; the render calls from the device audio
// thread, one at a time. The audio thread never allocates, locks or waits: the routing map and the
// scratch buffer reach it published (borrowed for a block, swapped whole by configuration calls).
// Entry flags and volumes are atomics read without a lock; a change is heard at the next block.
#include "media/playback/audio/PLAudioMixerSource.h"
#include "platform/basics/PLPublished.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/foundation/MirxObject.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioMixerEntry : public MirxObject {
public:
    PLAudioMixerEntry(std::shared_ptr<PLAudioMixerSource> source, int32_t trackID)
        : source(std::move(source)), trackID(trackID) {}

    std::atomic<bool> enabled{true};
    const std::shared_ptr<PLAudioMixerSource> source;
    const int32_t trackID;
    std::atomic<double> trackVolume{1.0};
};

class PLAudioTrackMixer : public MirxObject, public PLMoviePlayerAudioSource {
public:
    // Frames of the scratch buffer made off the audio thread; longer blocks mix the later tracks
    // in pieces of this length.
    static constexpr uint32_t kScratchFrames = 8192;

    // Null unless both lists are non-empty and of the same length.
    static std::shared_ptr<PLAudioTrackMixer> create(const QList<std::shared_ptr<PLAudioMixerSource>>& trackSources,
                                                     const QList<int32_t>& trackIDs);
    ~PLAudioTrackMixer() override;

    // Per track; the entry for an ID is the first with it.
    QList<int32_t> audioTrackIDs() const;
    bool enabledForTrackID(int32_t trackID) const;
    void setEnabled(bool enabled, int32_t forTrackID);
    double volumeForTrackID(int32_t trackID) const;   // 0 for an unknown ID
    void setVolume(double volume, int32_t forTrackID);
    double volume() const;
    void setVolume(double volume);
    double durationInSeconds() const;
    const std::vector<std::shared_ptr<PLAudioMixerEntry>>& entries() const { return _entries; }

    // PLMoviePlayerAudioSource.
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate) override;
    void transportDidSetRate(double rate, PLTime time, PLTime atHostTime) override;
    void flushAudio() override;
    std::optional<PLAudioFormat> nativeAudioFormat() const override;
    std::optional<PLAudioFormat> audioOutputFormat() const override;
    void setAudioOutputFormat(const std::optional<PLAudioFormat>& format) override;
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override;
    void setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> routing) override;
    int64_t audioPitchMode() const override;
    void setAudioPitchMode(int64_t mode) override;
    double audioPitchShiftCents() const override;
    void setAudioPitchShiftCents(double cents) override;
    std::shared_ptr<PLPlaybackClock> transportClock() const override;
    void setTransportClock(std::shared_ptr<PLPlaybackClock> clock) override;
    bool answersPreloadAroundTimeInSeconds() const override { return true; }
    void preloadAroundTimeInSeconds(double seconds) override;
    bool answersBeginAudioDecodingIfNeeded() const override { return true; }
    void beginAudioDecodingIfNeeded() override;
    bool answersSetAudioCacheBudgetBytes() const override { return true; }
    void setAudioCacheBudgetBytes(int64_t budgetBytes, int64_t fullDecodeThresholdBytes) override;
    bool answersSetColdSeekContinuationEnabled() const override { return true; }
    void setColdSeekContinuationEnabled(bool enabled) override;
    bool answersScratchVinylResponse() const override { return true; }
    bool scratchVinylResponse() const override;
    void setScratchVinylResponse(bool on) override;

    // Tears the sources down; renders answer false afterwards. The destructor runs it.
    void prepareToBeDeleted();

    QString description() const override;

private:
    // Renders one source into a buffer, routed or not, at the block's time.
    struct Block {
        const PLAudioTime* atTime = nullptr;   // clock-driven when `explicitTime` is false
        bool explicitTime = false;
        double assetTimeInSeconds = 0;
        double rate = 0;
    };
    PLAudioTrackMixer(std::vector<std::shared_ptr<PLAudioMixerEntry>> entries);
    bool _renderToBuffer(PLAudioPCMBuffer& buffer, const Block& block);
    // The later enabled tracks added onto their device channels; false when none of them rendered.
    bool _mixLaterSources(PLAudioPCMBuffer& buffer, const Block& block, size_t firstIndex, const PLAudioRoutingMap& map);
    void _pushVolumes();
    // Off the audio thread: a scratch buffer for the output format and mix channel count, when the
    // one held does not fit.
    void _prepareScratch();
    std::shared_ptr<PLAudioMixerEntry> _entryForTrackID(int32_t trackID) const;
    // Every entry's source, enabled or not, in entry order.
    template <class F>
    void _forEachSource(F&& f) const
    {
        for (const auto& e : _entries)
            f(*e->source);
    }

    mutable std::mutex _propertyLock;
    const std::vector<std::shared_ptr<PLAudioMixerEntry>> _entries;
    // Guarded by _propertyLock.
    double _masterVolume = 1.0;
    bool _deleted = false;
    std::shared_ptr<const PLAudioOutputRouting> _outputRouting;
    int64_t _audioPitchMode = 0;
    bool _scratchVinylResponse = false;
    double _audioPitchShiftCents = 0;
    PLAudioRoutingMap _routingMap;
    std::optional<PLAudioFormat> _outputFormat;

    std::atomic<bool> _deletedFlag{false};   // read by the audio thread
    // _routingMap as the audio thread reads it, published with each change.
    PLPublished<const PLAudioRoutingMap> _ioRoutingMap{std::make_shared<const PLAudioRoutingMap>()};
    // The later tracks render here; replaced whole when the output format changes.
    PLPublished<PLAudioPCMBuffer> _scratch;
};
