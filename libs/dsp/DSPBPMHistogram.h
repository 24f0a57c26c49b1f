#pragma once
// A decaying histogram of BPM votes: bins of 1/divisions BPM over bpmRange; channel 0 holds each
// bin's BPM label, channel 1 its weight. Each block decays every weight by (1 - decayFactor) and
// adds the input's (BPM, magnitude) entries; votes inside the preferred range count fully, and
// with harmonicEnhancement half and double tempos get a share. The histogram is the result (the
// input with passThruInput). Votes that are not finite are ignored and a bin that overflows starts
// again from 0, so nothing poisons the histogram for good.
// Run by one thread at a time; preparation and parameters from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPBPMHistogram : public DSPSignalFilter {
public:
    DSPBPMHistogram() : DSPBPMHistogram(DSPRange{}) {}
    explicit DSPBPMHistogram(DSPRange range, std::uint64_t divisions = 1);
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override;
    void clearStreamData() override;   // zeros, lengths 0
    void prepareHistogramBufferForRange(DSPRange range);
    void prepareHistogramBufferForRange(DSPRange range, std::uint64_t withDivisions);

    DSPRange bpmRange() const;
    std::uint64_t divisions() const;
    std::shared_ptr<DSPSignalBuffer> histogramBuffer() const;
    float preferredLowestBPM() const { return preferredLowest_.load(std::memory_order_relaxed); }
    void setPreferredLowestBPM(float bpm) { preferredLowest_.store(bpm, std::memory_order_relaxed); }
    float preferredHighestBPM() const { return preferredHighest_.load(std::memory_order_relaxed); }
    void setPreferredHighestBPM(float bpm) { preferredHighest_.store(bpm, std::memory_order_relaxed); }
    bool harmonicEnhancement() const { return harmonic_.load(std::memory_order_relaxed); }
    void setHarmonicEnhancement(bool on) { harmonic_.store(on, std::memory_order_relaxed); }
    float decayFactor() const { return decay_.load(std::memory_order_relaxed); }
    void setDecayFactor(float decay);   // a factor that is not finite is ignored
    float noiseFilterLevel() const { return noise_.load(std::memory_order_relaxed); }
    void setNoiseFilterLevel(float level) { noise_.store(level, std::memory_order_relaxed); }
    bool passThruInput() const { return passThru_.load(std::memory_order_relaxed); }
    void setPassThruInput(bool pass) { passThru_.store(pass, std::memory_order_relaxed); }

private:
    mutable std::mutex lock_;   // range, divisions and the histogram buffer
    DSPRange range_;
    std::uint64_t divisions_ = 1;
    std::shared_ptr<DSPSignalBuffer> histogram_;
    std::atomic<float> preferredLowest_{0.0f};
    std::atomic<float> preferredHighest_{0.0f};
    std::atomic<bool> harmonic_{false};
    std::atomic<float> decay_{0.0f};
    std::atomic<float> noise_{0.0f};
    std::atomic<bool> passThru_{false};
    std::shared_ptr<DSPSignalBuffer> output_;   // the copy given out with alwaysCopy
};
