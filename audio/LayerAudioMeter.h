#pragma once
// Measures a layer's (or a device's) audio on its audio thread and shows it as left, right and
// mono levels on a 60 dB scale (-60 dB full-scale power reads 0, 0 dB reads 1) with a fast attack
// and a 60 ms decay. The audio thread adds weighted pair products into running sums and publishes
// them through a sequence counter; each read shows the mean power since the previous read.
// Nobody reading for kUnreadSeconds of audio, the audio thread stops measuring until the next
// read: that read shows the mean power of the frames measured since the one before.
// Threads: one writer (ioMeasureBuffer, audio thread: no lock, no allocation); any number of
// readers on any thread, a render pass too (no lock, no allocation). Nobody waits for anybody: a
// read advances the display when no other read is under way, and otherwise answers the display
// the last one left (kept in two slots with sequence counts, so that it is never torn); a
// restart asked for while a read is under way is done by the next read.
#include "audio/LayerAudioDeviceBuffer.h"
#include "audio/LayerAudioMeterWeights.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/basics/PLSeqSlots.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

class PLAudioPCMBuffer;

class LayerAudioMeter {
public:
    // Where the reader's "now" (seconds of the monotonic clock) comes from; tests pass their own.
    using Clock = std::function<double()>;
    explicit LayerAudioMeter(Clock clock = {});
    LayerAudioMeter(const LayerAudioMeter&) = delete;
    LayerAudioMeter& operator=(const LayerAudioMeter&) = delete;

    // Audio thread.
    // The audio thread, ahead of ioMeasureBuffer: asks for the memory it writes.
    void prefetchForIO() const
    {
        __builtin_prefetch(&seq_);
        __builtin_prefetch(&reads_);
        __builtin_prefetch(&ioLeft_);
        __builtin_prefetch(&ioReadsSeen_);
    }
    // What ioWanted reads, for a caller that asks for it still earlier.
    const void* ioHotMemory() const { return &reads_; }
    size_t ioHotBytes() const
    {
        return size_t(reinterpret_cast<const char*>(&ioUnreadSeconds_ + 1) - reinterpret_cast<const char*>(&reads_));
    }
    // Whether ioMeasureBuffer would measure: false while no one has read for kUnreadSeconds, when
    // the call would change nothing, so the caller may skip it.
    bool ioWanted() const { return reads_.load(std::memory_order_relaxed) != ioReadsSeen_ || ioUnreadSeconds_ < kUnreadSeconds; }
    void ioMeasureBuffer(const PLAudioPCMBuffer* buffer, const PLAudioRoutingMap* routingMap,
                         const LayerAudioMeterWeights* weights);
    void ioMeasureBuffer(const LayerAudioDeviceBuffer& buffer, const PLAudioRoutingMap* routingMap,
                         const LayerAudioMeterWeights* weights);

    // Reads and advances the display: levels (left, right, mono) before the gain, and gained
    // levels after `gain`, capped at (peak gain × channelPeak)² when channelPeak is finite and
    // >= 0. Either output may be null.
    void readLevels(float* levels, double gain, double channelPeak, float* gainedLevels);
    // The next read only sets a new baseline.
    void restartReading();

    // The level of a mean-square power: clamp((10 log10 p + 60) / 60, 0, 1); 0 for p <= 0.
    static float levelForPower(double power);

    static constexpr double kUnreadSeconds = 2.0;

private:
    Clock clock_;
    std::atomic<uint64_t> seq_{0};
    std::atomic<double> totalLeft_{0}, totalRight_{0}, totalMono_{0};
    std::atomic<uint64_t> totalFrames_{0};
    std::atomic<float> peakGain_{1.0f};
    // What ioWanted reads, together within one line.
    alignas(32) std::atomic<uint64_t> reads_{0};    // readLevels calls: the audio thread measures while they go on
    // Audio thread only.
    uint64_t ioReadsSeen_ = 0;
    double ioUnreadSeconds_ = kUnreadSeconds;   // none read yet: nothing to measure for
    double ioLeft_ = 0, ioRight_ = 0, ioMono_ = 0;
    uint64_t ioFrames_ = 0;

    // The reader's turn: the one that takes it owns everything below up to the shown slots.
    std::atomic<bool> reading_{false};
    std::atomic<bool> restartWanted_{false};
    bool rdStarted_ = false;
    double rdLeft_ = 0, rdRight_ = 0, rdMono_ = 0;
    uint64_t rdFrames_ = 0;
    double rdLastRead_ = 0;
    double rdLastAudio_ = 0;
    double rdPower_[3] = {0, 0, 0};
    float rdValue_[6] = {0, 0, 0, 0, 0, 0};
    // Under the turn.
    void restartNow();
    void show();

    // rdValue_ as the last read left it, for a read that finds another under way.
    struct Shown {
        float value[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    };
    PLSeqSlots<Shown> shown_;
    void readShown(float* levels, float* gainedLevels) const;
};
