/*
 * The clock gives tests exact control of the player's time, and the audio source answers with
 * fixed or stored values, so a test can tell what came from the player.
 */
#pragma once
// Fakes shared by the movie player's and the holder's tests: host ticks that move only when the
// test says, and an audio source that records what the player sets on it.
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/player/PLMoviePlayerAudioSource.h"

#include <atomic>
#include <memory>
#include <optional>

struct ManualClock {
    // Far from 0: the play-to-end debounce starts at 0.
    std::atomic<uint64_t> ticks{uint64_t(1000) * 1000000000};
    // One tick is a nanosecond: 0.5 adds 500,000,000. The amount must not be negative, as the
    // conversion to unsigned is undefined for it.
    void advance(double seconds) { ticks += uint64_t(seconds * 1e9); }
    // The returned function holds this object's address, so the clock must outlive the player
    // reading it.
    PLPlaybackClock::HostTickSource source() { return [this] { return ticks.load(); }; }
};

struct FakeAudioSource : PLMoviePlayerAudioSource {
    explicit FakeAudioSource(int64_t initialPitchMode = 0) : pitchMode(initialPitchMode) {}
    bool renderAudioToBuffer(PLAudioPCMBuffer&, const PLAudioTime*) override { return true; }
    bool renderAudioToBuffer(PLAudioPCMBuffer&, double, double) override { return true; }
    void transportDidSetRate(double, PLTime, PLTime) override {}
    void flushAudio() override {}
    std::optional<PLAudioFormat> nativeAudioFormat() const override { return std::nullopt; }
    std::optional<PLAudioFormat> audioOutputFormat() const override { return std::nullopt; }
    void setAudioOutputFormat(const std::optional<PLAudioFormat>&) override {}
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override { return nullptr; }
    void setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting>) override {}
    int64_t audioPitchMode() const override { return pitchMode; }
    void setAudioPitchMode(int64_t m) override { pitchMode = m; }
    double audioPitchShiftCents() const override { return 0; }
    void setAudioPitchShiftCents(double) override {}
    std::shared_ptr<PLPlaybackClock> transportClock() const override { return clock; }
    void setTransportClock(std::shared_ptr<PLPlaybackClock> c) override { clock = std::move(c); }
    bool answersPreloadAroundTimeInSeconds() const override { return answersPreload; }
    void preloadAroundTimeInSeconds(double s) override { preloadedAround = s; }

    // Atomic because the player can set it off the test thread, as when an episode ends while the
    // test polls.
    std::atomic<int64_t> pitchMode;
    bool answersPreload = false;
    // Stays -1 until a preload is asked for.
    double preloadedAround = -1;
    std::shared_ptr<PLPlaybackClock> clock;
};
