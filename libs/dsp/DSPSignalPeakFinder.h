#pragma once
// Finds the largest well-separated peaks of channel 0 (an autocorrelation) inside the lag window
// of a tempo range, at beat scales 0 ... maxTimeScale (scale s looks at lags of
// beatsPerMeasure^s beats). The result has two channels: positions (or BPM values) and
// magnitudes, desiredPeaks entries per scale; unfilled entries are position 0 (+infinity BPM).
// Run by one thread at a time; parameters from any thread.
#include "libs/dsp/DSPSignalFilter.h"

#include <vector>

class DSPSignalPeakFinder : public DSPSignalFilter {
public:
    DSPSignalPeakFinder() { DSPSignalPeakFinder::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    // All scales with one spacing (sets sampleRate from channel 0).
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer,
                                                         std::uint64_t withMinSpacing);
    // One scale; nullptr when the signal is shorter than the scale's window.
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer,
                                                         std::uint64_t withMinSpacing, std::uint64_t forBeatScale);
    void resetParametersToDefault() override;
    // The lags (in samples) of beatsPerMeasure^scale beats for tempos from the top of bpmRange down.
    DSPRange searchRangeForScale(std::uint64_t scale) const;

    float sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    void setSampleRate(float hz) { sampleRate_.store(hz, std::memory_order_relaxed); }
    DSPRange bpmRange() const;
    void setBpmRange(DSPRange range);
    std::uint64_t peakSpacing() const { return peakSpacing_.load(std::memory_order_relaxed); }
    void setPeakSpacing(std::uint64_t samples) { peakSpacing_.store(samples, std::memory_order_relaxed); }
    std::uint64_t desiredPeaks() const { return desiredPeaks_.load(std::memory_order_relaxed); }
    void setDesiredPeaks(std::uint64_t count) { desiredPeaks_.store(count, std::memory_order_relaxed); }
    std::uint64_t beatsPerMeasure() const { return beatsPerMeasure_.load(std::memory_order_relaxed); }
    void setBeatsPerMeasure(std::uint64_t beats) { beatsPerMeasure_.store(beats, std::memory_order_relaxed); }
    std::uint64_t maxTimeScale() const { return maxTimeScale_.load(std::memory_order_relaxed); }
    void setMaxTimeScale(std::uint64_t scale) { maxTimeScale_.store(scale, std::memory_order_relaxed); }
    bool autoAdjustSpacingIfNeeded() const { return autoAdjust_.load(std::memory_order_relaxed); }
    void setAutoAdjustSpacingIfNeeded(bool adjust) { autoAdjust_.store(adjust, std::memory_order_relaxed); }
    bool outputAsBPMs() const { return outputAsBPMs_.load(std::memory_order_relaxed); }
    void setOutputAsBPMs(bool bpms) { outputAsBPMs_.store(bpms, std::memory_order_relaxed); }

private:
    std::atomic<float> sampleRate_{0.0f};
    mutable std::mutex rangeLock_;
    DSPRange bpmRange_;
    std::atomic<std::uint64_t> peakSpacing_{2};
    std::atomic<std::uint64_t> desiredPeaks_{5};
    std::atomic<std::uint64_t> beatsPerMeasure_{4};
    std::atomic<std::uint64_t> maxTimeScale_{1};
    std::atomic<bool> autoAdjust_{true};
    std::atomic<bool> outputAsBPMs_{true};
    std::vector<std::uint64_t> order_;   // window positions by magnitude; grows to the largest window
    std::shared_ptr<DSPSignalBuffer> oneScale_;
    std::shared_ptr<DSPSignalBuffer> allScales_;
};
