#pragma once
// What the movie player asks of a backend's audio source (the track mixer), and what the player
// itself answers by forwarding to its current source. Optional operations come with an answers…
// query; the player calls one only after asking.
//
// Threads: the render calls come from the audio device thread and must not lock or allocate; the
// rest from any thread.
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/basics/PLTime.h"

#include <memory>
#include <optional>

class PLPlaybackClock;
class PLAudioOutputRouting;
class PLAudioPCMBuffer;
class PLAudioTime;

class PLMoviePlayerAudioSource {
public:
    virtual ~PLMoviePlayerAudioSource() = default;

    // Fills buffer.frameLength() frames of every channel of `buffer` (the output's channel count)
    // for the output time (host seconds; null: none); false when it wrote nothing.
    virtual bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) = 0;
    // The same at an explicit movie time and rate (scratching, the external time mode).
    virtual bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, double assetTimeInSeconds, double rate) = 0;
    virtual void transportDidSetRate(double rate, PLTime time, PLTime atHostTime) = 0;
    virtual void flushAudio() = 0;
    virtual std::optional<PLAudioFormat> nativeAudioFormat() const = 0;
    virtual std::optional<PLAudioFormat> audioOutputFormat() const = 0;
    virtual void setAudioOutputFormat(const std::optional<PLAudioFormat>& format) = 0;
    virtual std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const = 0;
    virtual void setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> routing) = 0;
    virtual int64_t audioPitchMode() const = 0;
    virtual void setAudioPitchMode(int64_t mode) = 0;
    virtual double audioPitchShiftCents() const = 0;
    virtual void setAudioPitchShiftCents(double cents) = 0;
    virtual std::shared_ptr<PLPlaybackClock> transportClock() const = 0;
    virtual void setTransportClock(std::shared_ptr<PLPlaybackClock> clock) = 0;

    // Optional.
    virtual bool answersPreloadAroundTimeInSeconds() const { return false; }
    virtual void preloadAroundTimeInSeconds(double /*seconds*/) {}
    virtual bool answersBeginAudioDecodingIfNeeded() const { return false; }
    virtual void beginAudioDecodingIfNeeded() {}
    virtual bool answersSetAudioCacheBudgetBytes() const { return false; }
    virtual void setAudioCacheBudgetBytes(int64_t /*budgetBytes*/, int64_t /*fullDecodeThresholdBytes*/) {}
    virtual bool answersSetColdSeekContinuationEnabled() const { return false; }
    virtual void setColdSeekContinuationEnabled(bool /*enabled*/) {}
    virtual bool answersScratchVinylResponse() const { return false; }
    virtual bool scratchVinylResponse() const { return false; }
    virtual void setScratchVinylResponse(bool /*on*/) {}
};
