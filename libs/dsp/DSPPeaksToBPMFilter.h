#pragma once
// Turns positions in channel 0 (lags in samples) into BPM values: beatsPerMeasure × 60 / (x /
// rate), in place (on a copy with alwaysCopy), plus the conversions between BPM and beat length.
// Run by one thread at a time; beatsPerMeasure from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPPeaksToBPMFilter : public DSPSignalFilter {
public:
    DSPPeaksToBPMFilter() { DSPPeaksToBPMFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setBeatsPerMeasure(1); }

    static double bpmFromBeatDurationInSeconds(double seconds);
    static double bpmFromBeatDurationInSamples(double samples, double atSampleRate);
    static double beatDurationInSecondsFromBPM(double bpm);
    // Truncated; 0 when the BPM or the rate gives no finite, positive length.
    static std::uint64_t beatDurationInSamplesFromBPM(double bpm, double atSampleRate);

    std::uint64_t beatsPerMeasure() const { return beatsPerMeasure_.load(std::memory_order_relaxed); }
    void setBeatsPerMeasure(std::uint64_t beats) { beatsPerMeasure_.store(beats, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> beatsPerMeasure_{1};
};
