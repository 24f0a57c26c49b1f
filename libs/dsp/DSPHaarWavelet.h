#pragma once
// Haar steps: smooth = a + b, detail = b - a (no normalisation); the inverse undoes them exactly.
// One thread at a time.
#include "libs/dsp/DSPWavelet.h"

class DSPHaarWavelet : public DSPWavelet {
public:
    static std::shared_ptr<DSPHaarWavelet> createWithData(const float* data, std::uint64_t count);
    bool processWavelet(float* array, std::uint64_t processSize) override;
    bool processInverseWavelet(float* array, std::uint64_t processSize) override;

protected:
    std::shared_ptr<DSPWavelet> makeEmpty() const override { return std::make_shared<DSPHaarWavelet>(); }
};
