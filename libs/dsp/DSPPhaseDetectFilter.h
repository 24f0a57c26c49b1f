#pragma once
// Finds where the latest beat lies in an onset signal whose newest sample comes first: a comb of
// beat-spaced teeth (four when the signal holds them, else two) is slid over one beat and the best
// offset is the distance back to the beat. The result is one sample, that distance in seconds.
// Run by one thread at a time; estimatedBPM, the last results and clearStreamData from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPPhaseDetectFilter : public DSPSignalFilter {
public:
    DSPPhaseDetectFilter();
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setEstimatedBPM(0.0f); }
    void clearStreamData() override;

    // Samples back from the newest one to the latest beat; 0 below 30 BPM or without a signal.
    std::uint64_t computeIndexForSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer, float withBPM) const;
    std::uint64_t computeIncompleteIndexForSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer,
                                                        float withBPM) const;
    float computePhaseForSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer, float withBPM) const;

    float estimatedBPM() const { return estimatedBPM_.load(std::memory_order_relaxed); }
    void setEstimatedBPM(float bpm) { estimatedBPM_.store(bpm, std::memory_order_relaxed); }
    float lastEstimatedPhase() const { return phase_.load(std::memory_order_relaxed); }
    float lastEstimatedPhaseInSamples() const { return phaseSamples_.load(std::memory_order_relaxed); }
    float lastEstimatedPhaseInSeconds() const { return phaseSeconds_.load(std::memory_order_relaxed); }
    std::shared_ptr<DSPSignalBuffer> phaseResultsBuffer() const { return results_; }

private:
    // Samples per beat, or 0 when the BPM (below 30) or the rate gives none.
    static std::uint64_t beatLength(const DSPSignalData& signal, float bpm);

    std::atomic<float> estimatedBPM_{0.0f};
    std::atomic<float> phase_{0.0f};
    std::atomic<float> phaseSamples_{0.0f};
    std::atomic<float> phaseSeconds_{-1.0f};
    std::mutex lock_;   // clearStreamData against itself
    const std::shared_ptr<DSPSignalBuffer> results_;
    std::shared_ptr<DSPSignalBuffer> output_;   // the copy given out with alwaysCopy
};
