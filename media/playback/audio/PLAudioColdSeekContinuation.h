#pragma once
// Where a track source reads when the transport jumps into audio not decoded yet: it plays on
// from where it was (up to kLimitSeconds, while decoded audio lasts), then fades out over
// kFadeSeconds, until the decoder reports where its cold seek landed, and fades back in there.
// The source asks for the read time of each piece of a block (pick), renders it with the gain
// ramp it is told, and tells what it rendered (didRender).
//
// Threads: pick and didRender run on the device's audio thread only (one render at a time) and
// lock, allocate and log nothing; the state is that thread's. Other threads ask for a fresh start
// (requestReset) and switch the behaviour on and off through atomics.
#include <atomic>
#include <cstdint>

class PLAudioSampleCache;
class PLAudioTrackDecoder;

class PLAudioColdSeekContinuation {
public:
    static constexpr double kLimitSeconds = 1.5;
    static constexpr double kFadeSeconds = 0.015;

    // One piece of a block: the clock's time and rate for it, its length, the device's rate and
    // sample time, and "now" in host seconds.
    struct Piece {
        double time = 0;
        double rate = 0;
        uint32_t frames = 0;
        double outRate = 0;
        double now = 0;
        int64_t deviceSampleTime = 0;
        bool sampleTimeValid = false;
    };
    // Where to read and the gain ramp over the piece; !ok: nothing to play, the piece is silent.
    struct Pick {
        double time = 0;
        bool ok = true;
        bool fading = false;
        float fromGain = 1.0f;
        float toGain = 1.0f;
    };

    // Any thread.
    bool enabled() const { return enabled_.load(); }
    // Switched off, the next render also drops what it was continuing.
    void setEnabled(bool enabled);
    void requestReset() { resetCount_.fetch_add(1); }

    // Render thread. `cache` may be null (then the clock's time is read as it is).
    Pick pick(const Piece& piece, PLAudioSampleCache* cache, PLAudioTrackDecoder& decoder);
    void didRender(const Piece& piece, double readTime);

private:
    static bool isRenderableFrame(int64_t frame, PLAudioSampleCache& cache, const PLAudioTrackDecoder& decoder);
    static bool isRenderableTimeInSeconds(double seconds, PLAudioSampleCache& cache, const PLAudioTrackDecoder& decoder);
    static double renderableRunwaySecondsFromTime(double seconds, double rate, PLAudioSampleCache& cache,
                                                  const PLAudioTrackDecoder& decoder);

    std::atomic<uint64_t> resetCount_{0};
    std::atomic<bool> enabled_{true};

    // Render thread only.
    uint64_t resetCheck_ = 0;
    bool active_ = false;
    bool timeValid_ = false;
    double time_ = 0;
    double anchorSeconds_ = 0;
    float fadeGain_ = 1.0f;
    uint64_t stage1GenLanded_ = 0;
    bool stage1GenSeeded_ = false;
    bool devValid_ = false;
    int64_t devSampleTime_ = 0;
    uint32_t devRenderedFrames_ = 0;
    double devBlockRate_ = 0;
};
