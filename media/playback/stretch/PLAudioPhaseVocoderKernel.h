#pragma once
// Phase-vocoder stretch kernel: 75 %-overlap STFT with Hann windows on both sides, an analysis
// position that chases the requested clock, identity phase locking around spectral peaks,
// transient detection (weighted spectral flux against a running median) with an unstretched hold
// scheduled so that the onset sounds where the clock puts it, and at unity rate without
// transposition a return to exact overlap-add pass-through.
// It can transpose.
// Thread affinity: one audio thread (the renderer's); setTransposeFactor may come from any thread
// (atomic). The FFT set-up is made at creation under the signal-processing kit's process-wide
// lock; nothing on the audio thread allocates except the doubling of the input and output.
#include "media/playback/stretch/PLAudioStretchBuffers.h"
#include "media/playback/stretch/PLAudioStretchKernel.h"

#include <atomic>
#include <memory>
#include <vector>

class DSPFFTSetup;

class PLAudioSpectralKernel final : public PLAudioStretchKernel {
public:
    // FFT size 2 048 (4 096 in high quality), doubled above 52 kHz and again above 104 kHz.
    static std::unique_ptr<PLAudioSpectralKernel> create(uint32_t channelCount, double sampleRate, bool highQuality);
    // nullptr unless fftSize is a power of two in 256..32 768, 1..64 channels and a rate above 0,
    // or when the transform cannot be set up.
    static std::unique_ptr<PLAudioSpectralKernel> createWithFFTSize(uint32_t channelCount, double sampleRate,
                                                                    int32_t fftSize);
    ~PLAudioSpectralKernel() override;

    void processInput(const float* const* input, int32_t inputFrames, float* const* output,
                      int32_t outputFrames) override;
    // Factors that are not finite or not above 0 count as 1.
    void setTransposeFactor(double factor) override;
    int32_t outputSeekLengthForRate(double rate) const override;
    void outputSeekWithInput(const float* const* input, int32_t inputFrames) override;
    void reset() override;
    uint32_t channelCount() const override { return ch_; }
    int32_t inputLatencyFrames() const override { return N_ - H_; }
    int32_t outputLatencyFrames() const override { return H_; }
    bool primeIsExpensive() const override { return false; }
    int32_t outputSeekPrerollFrames() const override { return N_ - H_; }
    bool passesThroughAtUnity() const override { return true; }
    int64_t passThroughBacklog() const override;

    int32_t fftSize() const { return N_; }
    int32_t hopSize() const { return H_; }
    double transposeFactor() const { return transpose_.load(std::memory_order_relaxed); }
    bool phaseLocking() const { return phaseLocking_; }
    void setPhaseLocking(bool on) { phaseLocking_ = on; }
    bool transientPreservation() const { return transientPreservation_; }
    void setTransientPreservation(bool on) { transientPreservation_ = on; }

    // Frames analysed so far that were detected as onsets (for diagnostics and tests).
    int64_t transientCount() const { return transientCount_; }

private:
    struct Channel {
        std::vector<float> re, im, mag, phase, refPhase, synPhase, prevSynPhase, synRe, synIm, strongest,
            instFreq;
        std::vector<float> passRe, passIm;   // the spectrum of the last frame passed through
    };

    PLAudioSpectralKernel() = default;
    void appendInput(const float* const* input, int32_t frames);
    void prime(const float* const* input, int32_t frames);
    void runFrame(double position, double ratio, bool emitting);
    void emitHop(bool emitting);
    int32_t findPeaks(float maxSum);
    void analyse(int64_t p);
    void analysePhases();
    // The reference and synthesis phases of the frame last passed through, when still owed.
    void settleOwedPhases();
    int64_t locateOnset(int64_t p) const;

    uint32_t ch_ = 0;
    int32_t N_ = 0, H_ = 0, B_ = 0;
    std::unique_ptr<DSPFFTSetup> fft_;
    std::vector<float> window_, passWindow_;
    float outputScale_ = 0;
    std::vector<float> omega_, binWeight_;
    std::vector<Channel> chans_;
    PLAudioChannelBuffers acc_;   // overlap-add accumulator, N frames per channel

    PLAudioChannelBuffers inBuf_;
    int64_t inCap_ = 0, inStart_ = 0, inCount_ = 0;
    PLAudioChannelBuffers outBuf_;
    int64_t outCap_ = 0, outCount_ = 0;

    double clock_ = 0, lead_ = 0, position_ = 0;
    int64_t lastFramePos_ = 0, lastRefPos_ = 0;
    bool havePrev_ = false, resetPending_ = true, prevPassThrough_ = false, primed_ = false;
    bool phasesOwed_ = false;
    int32_t holdHops_ = 0;
    // Frames passed through one hop apart, up to the last one (saturating).
    int32_t passRun_ = 0;
    // An onset being held on its own schedule: frames are cut so that it sounds where the clock
    // puts it (onset_ < 0: none); anchor_ is where the schedule cuts the next frame.
    int64_t onset_ = -1;
    double anchor_ = 0;
    int32_t unityCount_ = 0;
    bool driftCorrected_ = false;
    float largestDrift_ = 0;
    int32_t hopsSinceTransient_ = 0;
    int32_t minTransientGap_ = 1;

    std::vector<float> curMagSum_, prevMagSum_, outPhase_;
    std::vector<float> synMag_, polarRe_, polarIm_;   // synthesis scratch, shared by the channels
    std::vector<int32_t> target_, peaks_, regionStart_, regionEnd_;
    bool havePrevMags_ = false;
    float fluxHistory_[32] = {};
    int32_t fluxCount_ = 0, fluxWrite_ = 0;
    int64_t transientCount_ = 0;

    std::atomic<double> transpose_{1.0};
    bool phaseLocking_ = true;
    bool transientPreservation_ = true;
};
