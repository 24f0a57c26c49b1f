/*
 * Builds, runs and frees a pair of FFTW plans over shared arrays; the destructor also has to clean
 * up a half-built setup from a failed create, hence its test of each plan.
 */
#include "libs/dsp/DSPFFTSetup.h"

#include <fftw3.h>
#include <mutex>

namespace {

std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

std::unique_ptr<DSPFFTSetup> DSPFFTSetup::create(std::uint64_t size)
{
    // The upper bound keeps size within int, which the FFTW planning calls take.
    if (size == 0 || size > (std::uint64_t(1) << 30))
        return nullptr;
    // Declared before the guard: on failure the lock is released before the destructor takes it.
    std::unique_ptr<DSPFFTSetup> setup(new DSPFFTSetup);
    setup->size_ = size;
    const int n = static_cast<int>(size);
    std::lock_guard<std::mutex> guard(plannerLock());
    setup->real_ = fftwf_alloc_real(size);
    // The spectrum of real input is conjugate-symmetric, so size / 2 + 1 bins describe it fully:
    // 512 samples need 257.
    auto* bins = fftwf_alloc_complex(size / 2 + 1);
    setup->spectrum_ = reinterpret_cast<std::complex<float>*>(bins);
    if (!setup->real_ || !bins)
        return nullptr;
    // FFTW_ESTIMATE picks a plan without timing trial transforms, which keeps the lock short.
    setup->forward_ = fftwf_plan_dft_r2c_1d(n, setup->real_, bins, FFTW_ESTIMATE);
    setup->inverse_ = fftwf_plan_dft_c2r_1d(n, bins, setup->real_, FFTW_ESTIMATE);
    if (!setup->forward_ || !setup->inverse_)
        return nullptr;
    return setup;
}

DSPFFTSetup::~DSPFFTSetup()
{
    std::lock_guard<std::mutex> guard(plannerLock());
    if (forward_)
        fftwf_destroy_plan(static_cast<fftwf_plan>(forward_));
    if (inverse_)
        fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
    fftwf_free(real_);
    fftwf_free(spectrum_);
}

void DSPFFTSetup::executeForward()
{
    fftwf_execute(static_cast<fftwf_plan>(forward_));
}

void DSPFFTSetup::executeInverse()
{
    fftwf_execute(static_cast<fftwf_plan>(inverse_));
}
