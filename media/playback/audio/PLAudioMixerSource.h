#pragma once
// What the track mixer asks of each track's source: the movie player's audio-source operations,
// the unrouted renders (the source's mix channels in order, for the mixer to place), a volume,
// a duration and teardown. PLAudioMixerSourceFor<T> answers it for any track source class that
// has those operations (PLAudioTrackSource), so that the mixer depends on no decoder and its
// tests stand in sources of their own.
//
// Threads: as PLMoviePlayerAudioSource (the renders on the device audio thread).
#include "media/playback/player/PLMoviePlayerAudioSource.h"

#include <memory>

class PLAudioMixerSource : public PLMoviePlayerAudioSource {
public:
    // Fills buffer.frameLength() frames of the source's mix channels (the buffer's channel count
    // is the routing's mix channel count); false when it wrote nothing.
    virtual bool renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) = 0;
    virtual bool renderUnroutedToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate) = 0;
    virtual void setVolume(double volume) = 0;
    virtual double durationInSeconds() const = 0;
    virtual void prepareToBeDeleted() = 0;
};

template <class T>
class PLAudioMixerSourceFor final : public PLAudioMixerSource {
public:
    explicit PLAudioMixerSourceFor(std::shared_ptr<T> source) : _source(std::move(source)) {}
    const std::shared_ptr<T>& source() const { return _source; }

    bool renderAudioToBuffer(PLAudioPCMBuffer& b, const PLAudioTime* t) override { return _source->renderAudioToBuffer(b, t); }
    bool renderAudioToBuffer(PLAudioPCMBuffer& b, double s, double r) override { return _source->renderAudioToBuffer(b, s, r); }
    bool renderUnroutedToBuffer(PLAudioPCMBuffer& b, const PLAudioTime* t) override { return _source->renderUnroutedToBuffer(b, t); }
    bool renderUnroutedToBuffer(PLAudioPCMBuffer& b, double s, double r) override { return _source->renderUnroutedToBuffer(b, s, r); }
    void transportDidSetRate(double rate, PLTime time, PLTime atHostTime) override { _source->transportDidSetRate(rate, time, atHostTime); }
    void flushAudio() override { _source->flushAudio(); }
    std::optional<PLAudioFormat> nativeAudioFormat() const override { return _source->nativeAudioFormat(); }
    std::optional<PLAudioFormat> audioOutputFormat() const override { return _source->audioOutputFormat(); }
    void setAudioOutputFormat(const std::optional<PLAudioFormat>& f) override { _source->setAudioOutputFormat(f); }
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override { return _source->audioOutputRouting(); }
    void setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> r) override { _source->setAudioOutputRouting(std::move(r)); }
    int64_t audioPitchMode() const override { return _source->audioPitchMode(); }
    void setAudioPitchMode(int64_t m) override { _source->setAudioPitchMode(m); }
    double audioPitchShiftCents() const override { return _source->audioPitchShiftCents(); }
    void setAudioPitchShiftCents(double c) override { _source->setAudioPitchShiftCents(c); }
    std::shared_ptr<PLPlaybackClock> transportClock() const override { return _source->transportClock(); }
    void setTransportClock(std::shared_ptr<PLPlaybackClock> c) override { _source->setTransportClock(std::move(c)); }
    bool answersPreloadAroundTimeInSeconds() const override { return _source->answersPreloadAroundTimeInSeconds(); }
    void preloadAroundTimeInSeconds(double s) override { _source->preloadAroundTimeInSeconds(s); }
    bool answersBeginAudioDecodingIfNeeded() const override { return _source->answersBeginAudioDecodingIfNeeded(); }
    void beginAudioDecodingIfNeeded() override { _source->beginAudioDecodingIfNeeded(); }
    bool answersSetAudioCacheBudgetBytes() const override { return _source->answersSetAudioCacheBudgetBytes(); }
    void setAudioCacheBudgetBytes(int64_t b, int64_t t) override { _source->setAudioCacheBudgetBytes(b, t); }
    bool answersSetColdSeekContinuationEnabled() const override { return _source->answersSetColdSeekContinuationEnabled(); }
    void setColdSeekContinuationEnabled(bool e) override { _source->setColdSeekContinuationEnabled(e); }
    bool answersScratchVinylResponse() const override { return _source->answersScratchVinylResponse(); }
    bool scratchVinylResponse() const override { return _source->scratchVinylResponse(); }
    void setScratchVinylResponse(bool on) override { _source->setScratchVinylResponse(on); }
    void setVolume(double v) override { _source->setVolume(v); }
    double durationInSeconds() const override { return _source->durationInSeconds(); }
    void prepareToBeDeleted() override { _source->prepareToBeDeleted(); }

private:
    const std::shared_ptr<T> _source;
};
