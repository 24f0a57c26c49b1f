#pragma once
// A real FFT of one size (forward and inverse FFTW plans with their own aligned arrays).
// FFTW's planner is not thread-safe: every plan is made and destroyed under one process-wide lock,
// so setups are made at set-up time, never per block. execute* may run on any one thread at a
// time per setup.
#include <complex>
#include <cstdint>
#include <memory>

class DSPFFTSetup {
public:
    // nullptr when size is 0 or FFTW cannot plan it.
    static std::unique_ptr<DSPFFTSetup> create(std::uint64_t size);
    ~DSPFFTSetup();
    DSPFFTSetup(const DSPFFTSetup&) = delete;
    DSPFFTSetup& operator=(const DSPFFTSetup&) = delete;

    std::uint64_t size() const { return size_; }
    std::uint64_t binCount() const { return size_ / 2 + 1; }
    float* real() { return real_; }                    // size values, in and out
    std::complex<float>* spectrum() { return spectrum_; }   // binCount values
    void executeForward();   // real -> spectrum
    void executeInverse();   // spectrum -> real, unnormalised (times size); spectrum is destroyed

private:
    DSPFFTSetup() = default;
    std::uint64_t size_ = 0;
    float* real_ = nullptr;
    std::complex<float>* spectrum_ = nullptr;
    void* forward_ = nullptr;
    void* inverse_ = nullptr;
};
