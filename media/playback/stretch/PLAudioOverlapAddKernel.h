#pragma once
// Time-domain stretch kernel (waveform-similarity overlap-add): Hann grains centred on the
// analysis position are overlap-added at a fixed hop of half a grain, each shifted within a small
// search range to where it best continues the previous grain, or, when a much louder sound starts
// within reach, to where that sound is heard on time. It cannot transpose.
// Thread affinity: one audio thread (the renderer's); buffers grow by doubling, nothing else
// allocates. The search's FFT set-up is made at creation under the signal-processing kit's
// process-wide lock. setTransposeFactor only keeps the factor; it never logs.
#include "media/playback/stretch/PLAudioStretchKernel.h"

#include <complex>
#include <memory>
#include <vector>

class DSPFFTSetup;

class PLAudioOverlapAddKernel final : public PLAudioStretchKernel {
public:
    // Grain 0.04 s, search 0.01 s. nullptr on out-of-range arguments.
    static std::unique_ptr<PLAudioOverlapAddKernel> create(uint32_t channelCount, double sampleRate);
    // grainSeconds 0.005..0.2, searchSeconds 0..0.05 (inclusive); nullptr otherwise.
    static std::unique_ptr<PLAudioOverlapAddKernel> create(uint32_t channelCount, double sampleRate,
                                                           double grainSeconds, double searchSeconds);

    ~PLAudioOverlapAddKernel() override;

    void processInput(const float* const* input, int32_t inputFrames, float* const* output,
                      int32_t outputFrames) override;
    void setTransposeFactor(double factor) override;
    int32_t outputSeekLengthForRate(double rate) const override;
    void outputSeekWithInput(const float* const* input, int32_t inputFrames) override;
    void reset() override;
    uint32_t channelCount() const override { return ch_; }
    int32_t inputLatencyFrames() const override { return D_; }
    int32_t outputLatencyFrames() const override { return Hs_; }
    bool primeIsExpensive() const override { return false; }
    bool transposes() const override { return false; }

    int32_t grainFrames() const { return W_; }
    int32_t hopFrames() const { return Hs_; }
    int32_t searchFrames() const { return D_; }
    double transposeFactor() const { return transpose_; }

private:
    PLAudioOverlapAddKernel() = default;
    void appendInput(const float* const* input, int32_t frames);
    void prime(const float* const* input, int32_t frames);
    void synthesizeHop(double position, double ratio);
    int32_t searchOffset(int64_t analysis, int64_t continuation, double ratio);
    // Start (from analysis − D) of the first block within reach of a grain at `analysis` that is
    // much louder than the continuation, or −1.
    int32_t onsetWithinReach(int64_t analysis, double continuationPower) const;
    void emitHop();

    uint32_t ch_ = 0;
    double sampleRate_ = 0;
    int32_t W_ = 0;
    int32_t Hs_ = 0;
    int32_t D_ = 0;
    std::vector<float> window_;

    std::vector<std::vector<float>> inBuf_;
    int64_t inCap_ = 0;
    int64_t inStartAbs_ = 0;
    int64_t inCount_ = 0;

    double nominal_ = 0;
    double lead_ = 0;
    int64_t prevStart_ = 0;
    bool primed_ = false;
    bool skipSearch_ = false;

    std::vector<std::vector<float>> ola_;
    std::vector<std::vector<float>> grainScratch_;
    std::vector<std::vector<float>> outBuf_;
    int64_t outCap_ = 0;
    int64_t outCount_ = 0;

    // The similarity search correlates by FFT: a plan as long as the search region, and the
    // region's spectrum while the continuation's is taken.
    std::unique_ptr<DSPFFTSetup> search_;
    std::vector<std::complex<float>> regionSpectrum_;
    std::vector<float> monoTarget_;
    std::vector<float> monoRegion_;
    std::vector<float> corr_;
    std::vector<double> cum_;
    std::vector<float> bias_;

    double transpose_ = 1.0;
};
