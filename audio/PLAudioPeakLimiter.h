#pragma once
// A look-ahead peak limiter: delays the signal by a short look-ahead, lowers the gain at once to
// what the loudest sample of the window needs, releases exponentially and smooths the gain with a
// moving average as long as the look-ahead, so every gain drop is a linear ramp. Below the
// ceiling the delayed signal passes bit-identical. The delay is the same whether limiting or not.
// Threads: processChannelData and processDeviceBuffer run on one audio thread at a time and
// allocate, lock and log nothing; the settings and requestReset are atomics any thread may set.
#include "platform/audio/PLAudioOutputRouting.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PLAudioPCMBuffer;

class alignas(64) PLAudioPeakLimiter {
public:
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kMaxChunk = 4096;
    static constexpr uint32_t kMaxLookahead = 256;

    // sampleRate / 750 to the nearest frame, limited to 8..256; 8 when not finite.
    static uint32_t lookaheadFramesForSampleRate(double sampleRate);
    // Null outside 1..8 channels.
    static std::unique_ptr<PLAudioPeakLimiter> createWithChannelCount(uint32_t channelCount);

    uint32_t channelCount() const { return channelCount_; }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool on) { enabled_.store(on); }
    float ceiling() const { return ceiling_.load(); }
    void setCeiling(float ceiling);          // only above 0 and finite
    double releaseSeconds() const { return release_.load(); }
    void setReleaseSeconds(double seconds);  // only above 0 and finite
    // The next processing call starts from silence.
    void requestReset() { resetRequested_.store(true); }
    uint32_t lookaheadFrames() const { return L_; }

    // Asks for the memory a quiet buffer reads, so that it arrives while the buffer is made. The
    // audio thread, before the processing call.
    void prefetchForProcessing() const;
    // The bytes from the object's start that a quiet buffer reads, for a caller that asks for
    // them still earlier.
    size_t processingHotBytes() const { return size_t(reinterpret_cast<const char*>(&peaks_) - reinterpret_cast<const char*>(this)); }
    // Limits planar (stride 1) or strided float channels in place. Audio thread.
    void processChannelData(float* const* channels, uint32_t channelCount, uint32_t stride, uint32_t frameCount,
                            double sampleRate);
    // Limits the mix channels of a device buffer where the map puts them (each device channel
    // once), at the buffer's rate. A map that differs from the previous buffer's resets first, so
    // delayed audio never lands on other channels. Audio thread.
    void processDeviceBuffer(PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap);
    // What processDeviceBuffer does, then the buffer's channels added into `into` (of `intoCount`
    // channels, each from its first frame); the buffer is left as it came or as limited. A quiet
    // buffer is added with its delay applied in the same pass, so it is never slid in place.
    // Audio thread.
    void processDeviceBufferAddingInto(PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap, float* const* into,
                                       uint32_t intoCount);

private:
    // The delayed audio, the peaks and the gains live in rings that hold the look-ahead and a
    // block, so nothing slides per buffer; a chunk is worked through in blocks. A quiet planar
    // buffer slides in its own memory instead, with only the look-ahead's frames in the ring.
    static constexpr uint32_t kRing = 1024;
    static constexpr uint32_t kRingMask = kRing - 1;
    static constexpr uint32_t kBlock = kRing - kMaxLookahead;

    explicit PLAudioPeakLimiter(uint32_t channelCount);
    void internalReset();
    // The buffer's limiter channels where the map puts them (null: none there), at most m; false
    // for a buffer the limiter leaves alone.
    bool deviceChannels(PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap, float** channels, uint32_t* m);
    // Takes the settings for a call at that rate: false when there is nothing to do.
    bool beginCall(float* const* channels, uint32_t channelCount, uint32_t stride, uint32_t frameCount, double sampleRate);
    // A planar chunk that needs no gain is added into `into` (per limiter channel, null: not
    // added) with the look-ahead's delay, only its tail kept; false (nothing written) when it
    // needs gain.
    bool addQuiet(float* const* channels, uint32_t c, uint32_t n, float* const* into, bool on, float ceiling);
    // A planar chunk that needs no gain slides by the look-ahead in place; false (the chunk as it
    // came) when it does.
    bool passQuietInPlace(float* const* channels, uint32_t c, uint32_t offset, uint32_t n, bool on, float ceiling);
    void processChunk(float* const* channels, uint32_t c, uint32_t stride, uint32_t offset, uint32_t n,
                      bool enabled, float ceiling, float target, float a);
    // A channel left out of earlier chunks keeps the history it had then.
    void catchUpChannel(uint32_t ch);
    void setPeak(uint32_t at, float peak);

    float* ringOf(uint32_t ch) const { return rings_.get() + size_t(ch) * kRing; }

    // What a quiet buffer reads comes first, in as few lines as it takes (the object starts a
    // line); the limiting path's arrays are after it.
    const uint32_t channelCount_;
    uint32_t L_ = 64;
    const std::unique_ptr<float[]> rings_;   // the delayed audio, kRing frames per channel, in one block
    std::atomic<bool> enabled_{true};
    std::atomic<bool> resetRequested_{false};
    // The last look-ahead of peaks_ reads 0 and of envelope_ 1 without having been written: the
    // quiet path leaves them so.
    bool quietHistory_ = true;
    bool hasLastMap_ = false;
    std::atomic<float> ceiling_{0.944f};
    std::atomic<double> release_{0.03};
    double sampleRate_ = 0;
    double releaseRate_ = 0, releaseSeconds_ = 0;   // what releaseStep_ was worked out for
    float releaseStep_ = 0;
    uint32_t pos_ = 0;   // ring index of the next frame
    float ePrev_ = 1;
    uint64_t sinceHot_ = 0, sinceDown_ = 0;
    uint32_t channelEnd_[kMaxChannels] = {};   // ring index after each channel's last frame
    PLAudioRoutingMap lastMap_;
    std::vector<float> peaks_;   // the loudest channel per frame; the first entries repeated past the end
    std::vector<float> envelope_;   // the gain before smoothing, per frame
    std::vector<float> gain_;       // one block's smoothed gain
};
