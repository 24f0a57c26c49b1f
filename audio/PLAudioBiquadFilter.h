#pragma once
// One second-order section of the audio-EQ cookbook (bandwidth form), run over every channel of
// a block and continuing from its state between blocks. Mode 0 low-pass, 1 high-pass, 2 band-pass
// (0 dB peak), 3 notch; any other mode acts as 2. The gain is only stored: the band-filter data
// sources apply it to their peak.
//
// Blocks are planar float buffers, each channel filtered on its own with 4 floats of state
// (x[n-1], x[n-2], y[n-1], y[n-2]). NaN and infinite samples count as 0. Settings are held inside
// what describes a stable filter (1 Hz up to just below half the rate, 0.001 to 10 octaves);
// coefficients that still come out unstable pass the block through.
//
// Threads: processedAudioBuffer, setSampleRate and resetDelays on one thread (the analysis loop);
// the other setters and the getters from any thread, taking effect at the next block. Processing
// takes no lock and allocates only when a block of a new format or a larger size arrives
// (prepareForFormat does that ahead).
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>

class PLAudioBiquadFilter {
public:
    static constexpr float kSilence = 0.001f;   // blocks quieter than this pass unfiltered

    PLAudioBiquadFilter() = default;
    virtual ~PLAudioBiquadFilter() = default;
    PLAudioBiquadFilter(const PLAudioBiquadFilter&) = delete;
    PLAudioBiquadFilter& operator=(const PLAudioBiquadFilter&) = delete;

    // Each marks the coefficients for recomputation when the value differs (NaN always differs).
    int64_t mode() const { return mode_.load(std::memory_order_relaxed); }
    void setMode(int64_t mode);
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    void setGain(float gain);
    float frequency() const { return frequency_.load(std::memory_order_relaxed); }
    void setFrequency(float hz);
    float width() const { return width_.load(std::memory_order_relaxed); }   // octaves
    void setWidth(float octaves);
    double sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    // A new rate also clears the state.
    void setSampleRate(double hz);

    void resetDelays();
    void precomputeCoefficients();
    // b0, b1, b2, a1, a2, divided by a0, as the last precomputeCoefficients made them.
    const double* coefficients() const { return coeffs_; }

    // The filtered block (the filter's own buffer, valid until the next block), the block itself
    // (fewer than 3 frames, no channels, a rate of 0, near-silence: largest |sample| below
    // kSilence, or no output buffer), or null for no block.
    const PLAudioPCMBuffer* processedAudioBuffer(const PLAudioPCMBuffer* buffer);
    // Makes the output buffer for blocks of this format up to frames long.
    void prepareForFormat(const PLAudioFormat& format, uint32_t frames);

private:
    void markRefresh() { coeffsNeedRefresh_.store(true, std::memory_order_relaxed); }

    std::atomic<int64_t> mode_{2};
    std::atomic<float> gain_{1.0f};
    std::atomic<float> frequency_{1000.0f};
    std::atomic<float> width_{0.5f};
    std::atomic<double> sampleRate_{0.0};
    std::atomic<bool> coeffsNeedRefresh_{true};
    double coeffs_[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    float delays_[PLAudioPCMBuffer::kMaxChannels][4] = {};
    std::shared_ptr<PLAudioPCMBuffer> outputBuffer_;
};
