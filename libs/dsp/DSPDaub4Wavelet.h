#pragma once
// Daubechies-4 steps with periodic wrap-around (forward needs at least 5 values, so the smallest
// size transformed is 8; the inverse needs 4). One thread at a time.
#include "libs/dsp/DSPWavelet.h"

class DSPDaub4Wavelet : public DSPWavelet {
public:
    static std::shared_ptr<DSPDaub4Wavelet> createWithData(const float* data, std::uint64_t count);
    bool processWavelet(float* array, std::uint64_t processSize) override;
    bool processInverseWavelet(float* array, std::uint64_t processSize) override;

    // C0 = (1+√3)/(4√2), C1 = (3+√3)/(4√2), C2 = (3−√3)/(4√2), C3 = (1−√3)/(4√2)
    static const float kForwardSmooth[4];
    static const float kForwardDetail[4];
    static const float kInverseEven[4];
    static const float kInverseOdd[4];

protected:
    std::shared_ptr<DSPWavelet> makeEmpty() const override { return std::make_shared<DSPDaub4Wavelet>(); }
};
