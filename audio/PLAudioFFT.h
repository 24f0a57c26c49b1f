#pragma once
// The spectrum of a block of mono samples, in two forms.
//
// processFloatsWithFFT / processAudioBufferWithFFT (the analysis): the packed real transform of
// size N = 1024 (smaller for shorter blocks: the largest power of two the block has, at least 4),
// no window. Its input is the first N/2 samples with zeros between them, so entry k of the
// results, 0 < k < N/2, is 2 × S(k) with S the N/2-point DFT of those samples; entry 0 holds
// 2 × S(0) in both parts; entries N/2 … N−1 are 0. Bin k lies at k × rate ÷ (N/2). Each block also
// updates a running energy (0.5 × previous + 2.5 × the largest |sample|) and finds its peak
// frequency at once. NaN and infinite samples count as 0; samples are clamped to ±kSampleLimit so
// no sum over a block overflows.
//
// processSignalDataWithFFT (the device taps' spectrum, as they have always drawn it): the lower
// quarter of the bins of a Hann-windowed FFT of the largest power of two of samples the block has,
// DC left out, x = the bin's frequency, y = its amplitude (a full-scale sine reads about 1) times
// log10 of its frequency. Only resultsArray is filled.
//
// Any thread: the transform runs under the object's own lock. Not for the JACK callback (results
// are allocated per block; a new block size makes an FFT plan).
#include <QList>
#include <QPointF>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DSPFFTSetup;
class DSPSignalData;
class PLAudioPCMBuffer;

// One block's spectrum. Immutable once made (resultsArray is filled before it is handed out).
class PLFFTResults {
public:
    // Takes the two arrays of count values each; computes the display points and the peak.
    static std::shared_ptr<PLFFTResults> createWithResults(std::vector<float> realp, std::vector<float> imagp,
                                                           double sampleRate, float overallEnergy);
    PLFFTResults() = default;

    const float* realp() const { return realp_.data(); }
    const float* imagp() const { return imagp_.data(); }
    uint32_t resultsCount() const { return uint32_t(realp_.size()); }
    float sampleRate() const { return sampleRate_; }
    // Hz; 0 for a block of zeros; −1 for results without arrays.
    float peakFrequency() const { return peakFrequency_; }
    // 10 × (RMS of the lower quarter's magnitudes ÷ 64)²; −1 for results without arrays.
    float peakFrequencyMagnitude() const { return peakFrequencyMagnitude_; }
    float overallEnergy() const { return overallEnergy_; }

    // Display points: n/4 of them from 0 Hz in steps of rate ÷ (n/2); y = mag(0) ÷ ln(bw) at 0 Hz,
    // else mag(i) × log10(f) ÷ ln(bw) (mag = |entry| ÷ 2 below n/2). Empty for n < 4.
    QList<QPointF> resultsArray;

    // mag(i) = |entry i|, halved below n/2: what the display points and compare vectors read.
    float magnitudeAtIndex(uint32_t i) const;

private:
    void computeDisplayPoints();
    void computePeakFrequency();

    std::vector<float> realp_, imagp_;
    float sampleRate_ = 0;
    float peakFrequency_ = -1;
    float peakFrequencyMagnitude_ = -1;
    float overallEnergy_ = 0;
};

class PLAudioFFT {
public:
    static constexpr uint32_t kLog2n = 10;   // transform size 1024
    static constexpr float kSampleLimit = 1.0e6f;

    PLAudioFFT();
    virtual ~PLAudioFFT();
    PLAudioFFT(const PLAudioFFT&) = delete;
    PLAudioFFT& operator=(const PLAudioFFT&) = delete;

    // Null for no samples, length 0 or a rate that is not above 0 (or not finite).
    std::shared_ptr<PLFFTResults> processFloatsWithFFT(const float* samples, uint32_t length, double sampleRate);
    // The mean of the buffer's channels; null for no buffer or 0 frames.
    std::shared_ptr<PLFFTResults> processAudioBufferWithFFT(const PLAudioPCMBuffer* buffer);
    // The device taps' display points (see above). Null for no data, fewer than 8 samples or no rate.
    std::shared_ptr<PLFFTResults> processSignalDataWithFFT(const std::shared_ptr<DSPSignalData>& data);

    // The running energy starts again from 0.
    void resetHistory();
    float lastOverallEnergy() const;
    // Makes the 1024-size plan now (otherwise the first block makes it).
    void _prepareFFTSetup();

private:
    DSPFFTSetup* setupForHalfSize(uint32_t half);   // under lock_

    mutable std::recursive_mutex lock_;
    std::unique_ptr<DSPFFTSetup> packedSetups_[kLog2n + 1];   // by log2 of N/2
    std::vector<float> mono_;                                  // folded channels, 1024
    float lastOverallEnergy_ = 0;
    // The device taps' windowed transform.
    std::unique_ptr<DSPFFTSetup> setup_;
    std::vector<float> window_;
};
