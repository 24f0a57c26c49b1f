#pragma once
// Estimates the tempo of a mono stream and the time of its latest beat. Fed block by block
// (512-frame blocks at 24 kHz by default); every tempoHopSize samples the preprocessing chain
// turns the hop into onset-signal samples (rate / 64), and once 4 s of onset signal exist the
// tempo chain votes a BPM, which is folded once into the histogram's preferred range, confirmed
// over several hops before a change is accepted, and (on a change or when asked) followed by a
// search for the latest beat.
//
// No thread of its own: processSignalBuffer and the other operations run on the feeding thread
// (the clock's evaluation queue); the estimates, recomputeDownbeat and the settings may be used
// from any thread. Nothing is allocated per block once the chains have seen a full onset buffer.
#include "libs/dsp/DSPAutocorrelationFilter.h"
#include "libs/dsp/DSPBPMCorrelationFilter.h"
#include "libs/dsp/DSPBPMHistogram.h"
#include "libs/dsp/DSPPhaseDetectFilter.h"
#include "libs/dsp/DSPSignalFilterChain.h"
#include "libs/dsp/DSPSignalPeakFinder.h"

#include <atomic>
#include <memory>
#include <mutex>

class DSPTempoTracker {
public:
    DSPTempoTracker();
    DSPTempoTracker(const DSPTempoTracker&) = delete;
    DSPTempoTracker& operator=(const DSPTempoTracker&) = delete;

    // Feeds channel 0 of one block (all of its length). Samples that are not finite count as 0.
    void processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer);
    float estimatedBPM() const;
    // Measures since the latest beat (not reduced to one measure); 0 while no tempo is known.
    double estimatedMeasureTimeForNow() const;
    double estimatedPhaseForNow() const { return estimatedMeasureTimeForNow(); }
    double estimatedTimeSinceDownBeatForNow() const;
    double estimatedTimeSinceDownBeatForClockTime(std::uint64_t samples) const;
    std::uint64_t estimatedClockTimeSinceDownBeatForClockTime(std::uint64_t samples) const;

    void resetResults();        // keeps the tempo and the unprocessed samples
    void recomputeDownbeat();   // the next estimate also searches the beat
    void switchToBPMAndSetDownbeat(float bpm);   // a beat now at bpm; below 1 (or not finite) nothing
    // Rebuilds chains and buffers from the settings; everything accumulated is lost.
    void prepareFilterChainsAndBuffers();

    // Settings. A rate that is not finite or not in (0, 768000] and a hop of 0 are ignored.
    double incomingSampleRate() const { return incomingSampleRate_.load(); }
    void setIncomingSampleRate(double hz);
    std::uint64_t tempoHopSize() const { return tempoHopSize_.load(); }
    void setTempoHopSize(std::uint64_t samples);
    bool trackPhase() const { return trackPhase_.load(); }
    void setTrackPhase(bool track) { trackPhase_.store(track); }
    double bpmSmoothing() const { return bpmSmoothing_.load(); }
    void setBpmSmoothing(double weight) { bpmSmoothing_.store(weight); }
    double minBPMChangeDelta() const { return minBPMChangeDelta_.load(); }
    void setMinBPMChangeDelta(double bpm) { minBPMChangeDelta_.store(bpm); }
    std::uint64_t maxStablizationCount() const { return maxStablizationCount_.load(); }
    void setMaxStablizationCount(std::uint64_t count) { maxStablizationCount_.store(count); }

    // State.
    std::uint64_t receivedSamplesCount() const { return receivedSamplesCount_.load(); }
    std::uint64_t processedSamplesCount() const { return processedSamplesCount_.load(); }
    float lastEstimatedBPM() const { return lastEstimatedBPM_.load(); }
    float lastEstimatedMeasureDuration() const { return lastEstimatedMeasureDuration_.load(); }
    std::uint64_t bpmStablizationCount() const { return bpmStablizationCount_.load(); }
    std::uint64_t lastDownbeatSampleTime() const { return lastDownbeatSampleTime_.load(); }
    bool needsRecomputeDownbeat() const { return needsRecomputeDownbeat_.load(); }
    std::shared_ptr<DSPSignalBuffer> tempoPreBuffer() const;
    std::shared_ptr<DSPSignalBuffer> tempoBuffer() const;
    std::shared_ptr<DSPSignalFilterChain> tempoPreprocessFilters() const;
    std::shared_ptr<DSPSignalFilterChain> tempoFilters() const;
    std::shared_ptr<DSPAutocorrelationFilter> autocorrelationFilter() const;
    std::shared_ptr<DSPSignalPeakFinder> peakFinder() const;
    std::shared_ptr<DSPBPMHistogram> histogramFilter() const;
    std::shared_ptr<DSPBPMCorrelationFilter> bpmCorrelationFilter() const;
    std::shared_ptr<DSPPhaseDetectFilter> phaseDetectFilter() const;
    std::shared_ptr<DSPSignalBuffer> tempoResults() const;
    std::shared_ptr<DSPSignalBuffer> phaseResults() const;

private:
    // Everything prepareFilterChainsAndBuffers builds, installed and read as one.
    struct Parts {
        double rate = 0.0;            // incoming rate the parts were sized for
        double onsetRate = 0.0;       // rate / 64
        std::uint64_t hop = 0;
        std::shared_ptr<DSPSignalBuffer> preBuffer;
        std::shared_ptr<DSPSignalBuffer> tempoBuffer;
        std::shared_ptr<DSPSignalFilterChain> preprocess;
        std::shared_ptr<DSPSignalFilterChain> tempo;
        std::shared_ptr<DSPAutocorrelationFilter> autocorrelation;
        std::shared_ptr<DSPSignalPeakFinder> peakFinder;
        std::shared_ptr<DSPBPMHistogram> histogram;
        std::shared_ptr<DSPBPMCorrelationFilter> correlation;
        std::shared_ptr<DSPPhaseDetectFilter> phase;
    };
    Parts parts() const;
    void runTempoEstimate(const Parts& p, bool recomputePending);

    std::atomic<double> incomingSampleRate_{24000.0};
    std::atomic<std::uint64_t> tempoHopSize_{8192};
    std::atomic<bool> trackPhase_{true};
    std::atomic<double> bpmSmoothing_{0.0};
    std::atomic<double> minBPMChangeDelta_{0.1};
    std::atomic<std::uint64_t> maxStablizationCount_{3};

    std::atomic<std::uint64_t> receivedSamplesCount_{0};
    std::atomic<std::uint64_t> processedSamplesCount_{0};
    std::atomic<float> lastEstimatedBPM_{0.0f};
    std::atomic<float> lastEstimatedMeasureDuration_{0.0f};
    std::atomic<std::uint64_t> bpmStablizationCount_{0};
    std::atomic<std::uint64_t> lastDownbeatSampleTime_{0};
    std::atomic<bool> needsRecomputeDownbeat_{true};

    // Re-entrant: the measure-time query holds it while calling the time queries.
    mutable std::recursive_mutex lock_;
    Parts parts_;
    std::shared_ptr<DSPSignalBuffer> tempoResults_;
    std::shared_ptr<DSPSignalBuffer> phaseResults_;
};
