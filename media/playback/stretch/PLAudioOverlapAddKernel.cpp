#include "media/playback/stretch/PLAudioOverlapAddKernel.h"

#include "libs/dsp/DSPFFTSetup.h"
#include "media/playback/stretch/PLAudioStretchBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::unique_ptr<PLAudioOverlapAddKernel> PLAudioOverlapAddKernel::create(uint32_t channelCount, double sampleRate)
{
    return create(channelCount, sampleRate, 0.04, 0.01);
}

std::unique_ptr<PLAudioOverlapAddKernel> PLAudioOverlapAddKernel::create(uint32_t channelCount, double sampleRate,
                                                                         double grainSeconds, double searchSeconds)
{
    // Negated comparisons so that NaN fails them too.
    if (channelCount == 0 || !(sampleRate > 0) || !std::isfinite(sampleRate) || !(grainSeconds >= 0.005)
        || !(grainSeconds <= 0.2) || !(searchSeconds >= 0) || !(searchSeconds <= 0.05))
        return nullptr;
    std::unique_ptr<PLAudioOverlapAddKernel> k(new PLAudioOverlapAddKernel);
    k->ch_ = channelCount;
    k->sampleRate_ = sampleRate;
    int64_t w = std::max<int64_t>(64, std::llround(grainSeconds * sampleRate));
    if (w % 2)
        ++w;
    k->W_ = int32_t(w);
    k->Hs_ = k->W_ / 2;
    k->D_ = int32_t(std::max<long long>(0, std::llround(searchSeconds * sampleRate)));
    const int32_t W = k->W_, Hs = k->Hs_, D = k->D_;
    k->window_.resize(size_t(W));
    for (int32_t i = 0; i < W; ++i)
        k->window_[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / W));
    k->bias_.assign(size_t(2 * D + 1), 0.0f);
    if (D > 0)
        for (int32_t i = 0; i <= 2 * D; ++i)
            k->bias_[size_t(i)] = float(std::abs(i - D) / double(D) * 0.05);
    k->inCap_ = 2 * int64_t(D) + W + 8192;
    k->outCap_ = Hs + 4096;
    k->inBuf_.assign(channelCount, std::vector<float>(size_t(k->inCap_)));
    k->outBuf_.assign(channelCount, std::vector<float>(size_t(k->outCap_)));
    k->ola_.assign(channelCount, std::vector<float>(size_t(W)));
    k->grainScratch_.assign(channelCount, std::vector<float>(size_t(W)));
    if (D > 0) {
        // The region is 2D + Hs long; a transform at least that long correlates every offset
        // without wrapping round.
        uint64_t n = 1;
        while (n < uint64_t(2 * D + Hs))
            n *= 2;
        k->search_ = DSPFFTSetup::create(n);
        if (!k->search_)
            return nullptr;
        k->regionSpectrum_.resize(size_t(k->search_->binCount()));
    }
    k->monoTarget_.resize(size_t(Hs));
    k->monoRegion_.resize(size_t(2 * D + Hs));
    k->corr_.resize(size_t(2 * D + 1));
    k->cum_.resize(size_t(2 * D + Hs + 1));
    k->reset();
    return k;
}

PLAudioOverlapAddKernel::~PLAudioOverlapAddKernel() = default;

void PLAudioOverlapAddKernel::reset()
{
    outCount_ = 0;
    inStartAbs_ = 0;
    inCount_ = 0;
    nominal_ = 0;
    lead_ = 0;
    prevStart_ = 0;
    primed_ = false;
    skipSearch_ = false;
    for (auto& a : ola_)
        std::fill(a.begin(), a.end(), 0.0f);
}

void PLAudioOverlapAddKernel::setTransposeFactor(double factor)
{
    transpose_ = factor;
}

int32_t PLAudioOverlapAddKernel::outputSeekLengthForRate(double rate) const
{
    const double r = std::isfinite(rate) ? std::abs(rate) : 1.0;
    return int32_t(std::llround(std::max(r, 1.0) * Hs_ + D_ + W_));
}

void PLAudioOverlapAddKernel::appendInput(const float* const* input, int32_t frames)
{
    const int64_t end = inStartAbs_ + inCount_;
    const int64_t keepFrom =
        std::max(inStartAbs_, std::min(end, int64_t(std::floor(nominal_)) - D_ - Hs_));
    PLAudioAppendHistory(inBuf_, inCap_, inStartAbs_, inCount_, keepFrom, input, frames);
}

void PLAudioOverlapAddKernel::prime(const float* const* input, int32_t frames)
{
    reset();
    if (frames <= 0 || !input)
        return;
    appendInput(input, frames);
    const int64_t m = std::min<int64_t>(inCount_, W_);
    const int64_t rising = std::min<int64_t>(Hs_, m);
    for (uint32_t c = 0; c < ch_; ++c) {
        const float* in = inBuf_[c].data();
        float* acc = ola_[c].data();
        // The first hop goes out unaltered; only the falling half waits for the next grain.
        for (int64_t i = 0; i < rising; ++i)
            acc[i] = in[i];
        for (int64_t i = Hs_; i < m; ++i)
            acc[i] = in[i] * window_[size_t(i)];
    }
    primed_ = true;
    prevStart_ = 0;
    nominal_ = 0;
    lead_ = double(inStartAbs_ + inCount_);
    emitHop();
}

void PLAudioOverlapAddKernel::outputSeekWithInput(const float* const* input, int32_t inputFrames)
{
    prime(input, inputFrames);
}

void PLAudioOverlapAddKernel::processInput(const float* const* input, int32_t inputFrames, float* const* output,
                                           int32_t outputFrames)
{
    PLAudioStretchDrive(
        primed_, input, inputFrames, outputFrames, outCount_,
        [this](const float* const* in, int32_t n) { prime(in, n); },
        [this] { return double(inStartAbs_ + inCount_) - lead_; },
        [this](const float* const* in, int32_t n) { appendInput(in, n); },
        [this](double x, double q) { synthesizeHop(x, q); });
    PLAudioDeliverPending(outBuf_, outCount_, output, outputFrames);
}

int32_t PLAudioOverlapAddKernel::onsetWithinReach(int64_t a, double continuationPower) const
{
    // Frames of blocks whose mean power is ten times that of the continuation (and not nothing).
    constexpr int32_t kBlock = 64;
    const int64_t from = a - D_ - inStartAbs_;
    const int32_t reach = 2 * D_ + W_;
    const double floorPower = std::max(10.0 * continuationPower, 1e-12);
    for (int32_t b = 0; b + kBlock <= reach; b += kBlock) {
        double e = 0;
        for (int32_t j = b; j < b + kBlock; ++j) {
            float v = 0;
            for (uint32_t c = 0; c < ch_; ++c)
                v += inBuf_[c][size_t(from + j)];
            e += double(v) * v;
        }
        if (e > floorPower * kBlock)
            return b;
    }
    return -1;
}

int32_t PLAudioOverlapAddKernel::searchOffset(int64_t a, int64_t f, double ratio)
{
    const int32_t Hs = Hs_, D = D_, span = 2 * D + Hs;
    const int64_t fi = f - inStartAbs_, ri = a - D - inStartAbs_;
    float* target = monoTarget_.data();
    float* region = monoRegion_.data();
    std::copy_n(inBuf_[0].data() + fi, Hs, target);
    std::copy_n(inBuf_[0].data() + ri, span, region);
    for (uint32_t c = 1; c < ch_; ++c) {
        const float* in = inBuf_[c].data();
        for (int32_t j = 0; j < Hs; ++j)
            target[j] += in[fi + j];
        for (int32_t j = 0; j < span; ++j)
            region[j] += in[ri + j];
    }
    float E = 0;
    for (int32_t j = 0; j < Hs; ++j)
        E += target[j] * target[j];
    if (ratio > 0.0 && ratio != 1.0) {
        const int32_t start = onsetWithinReach(a, double(E) / Hs);
        if (start >= 0) {
            // A sound starts within reach of this grain, much louder than what it continues: the
            // grain sets where that sound is heard (the grains after it continue it), so it is
            // placed for the sound's start to be heard when the clock reaches it. Faster than
            // normal speed the grains leave gaps in the input where a short sound can vanish, so
            // there the start is kept near the grain's centre (the window at 85 % or more).
            const double ahead = double(start - D);   // of the analysis position
            double inGrain = (ahead + Hs * (ratio - 1.0)) / ratio;
            if (ratio > 1.0)
                inGrain = std::clamp(inGrain, Hs * 0.75, Hs * 1.25);
            return int32_t(std::clamp<double>(std::round(ahead - inGrain), -D, D));
        }
    }
    if (!(E > 0))
        return 0;   // nothing to continue: every offset scores its bias alone, the least at 0

    // corr[k] = sum over j of region[k + j] * target[j], for every offset at once: the inverse
    // transform of the region's spectrum times the conjugate of the target's (summed directly it
    // costs (2D + 1) * Hs multiplications a hop, most of the kernel's time).
    DSPFFTSetup& fft = *search_;
    const size_t n = size_t(fft.size()), bins = size_t(fft.binCount());
    float* frame = fft.real();
    std::complex<float>* spectrum = fft.spectrum();
    std::copy_n(region, span, frame);
    std::fill(frame + span, frame + n, 0.0f);
    fft.executeForward();
    std::copy_n(spectrum, bins, regionSpectrum_.data());
    std::copy_n(target, Hs, frame);
    std::fill(frame + Hs, frame + n, 0.0f);
    fft.executeForward();
    const std::complex<float>* r = regionSpectrum_.data();
    for (size_t b = 0; b < bins; ++b) {
        // r * conj(t), spelled out so that it vectorises (std::complex's operator* checks for NaN).
        const float tr = spectrum[b].real(), ti = spectrum[b].imag();
        const float rr = r[b].real(), ri = r[b].imag();
        spectrum[b] = {rr * tr + ri * ti, ri * tr - rr * ti};
    }
    fft.executeInverse();

    cum_[0] = 0;
    for (int32_t j = 0; j < span; ++j)
        cum_[size_t(j) + 1] = cum_[size_t(j)] + double(region[j]) * region[j];
    // Normalised by both energies, less the bias towards no shift; the inverse is n times the
    // correlation.
    const double scale = 1.0 / (std::sqrt(double(E)) * double(n));
    const double floorE = double(E) * 0.001 + 1e-20;
    float* score = corr_.data();
    for (int32_t k = 0; k <= 2 * D; ++k)
        score[k] = float(double(frame[k]) * scale / std::sqrt(std::max(floorE, cum_[size_t(k + Hs)] - cum_[size_t(k)])))
                   - bias_[size_t(k)];
    return int32_t(std::max_element(score, score + 2 * D + 1) - score) - D;
}

void PLAudioOverlapAddKernel::synthesizeHop(double position, double ratio)
{
    // The grain's centre goes out Hs frames after its start, so its start is read Hs·(1 − ratio)
    // before the clock: otherwise a stretch sounds Hs·(1/ratio − 1) frames early.
    nominal_ = std::max(nominal_, position + double(Hs_) * (ratio - 1.0));
    const int64_t a = std::llround(nominal_);
    const int64_t end = inStartAbs_ + inCount_;
    if (a < inStartAbs_ || end < a + W_) {
        // Out of input: the accumulator decays, and the next grain has nothing to match.
        emitHop();
        skipSearch_ = true;
        return;
    }
    int64_t e = 0;
    const int64_t f = prevStart_ + Hs_;
    if (D_ >= 1 && !skipSearch_ && a - D_ >= inStartAbs_ && end >= a + W_ + D_ && f >= inStartAbs_
        && f + Hs_ <= end)
        e = searchOffset(a, f, ratio);
    skipSearch_ = false;
    int64_t s = std::max(a + e, inStartAbs_);
    if (s + W_ > end)
        s = end - W_;
    const int64_t si = s - inStartAbs_;
    for (uint32_t c = 0; c < ch_; ++c) {
        const float* in = inBuf_[c].data() + si;
        float* grain = grainScratch_[c].data();
        float* acc = ola_[c].data();
        for (int32_t i = 0; i < W_; ++i) {
            grain[i] = in[i] * window_[size_t(i)];
            acc[i] += grain[i];
        }
    }
    emitHop();
    prevStart_ = s;
}

void PLAudioOverlapAddKernel::emitHop()
{
    PLAudioEmitHop(ola_, outBuf_, outCap_, outCount_, Hs_, true);
}
