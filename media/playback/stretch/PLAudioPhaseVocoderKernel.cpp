/*
 * Stretches and transposes sound by overlap-adding frames of N samples, N/4 apart in the output,
 * in the frequency domain. Input goes into a history addressed by absolute frame number; for each
 * output hop runFrame picks where to read a frame, analyses it, chooses its phases and adds it to
 * the accumulators, whose finished hop emitHop hands on. A frame at normal speed and pitch can be
 * added straight from the input, and the spectral path takes over from its phases. State carries
 * from frame to frame, so prime must come before the first hop, and reset or an input shortfall
 * makes the next frame start afresh.
 */
#include "media/playback/stretch/PLAudioPhaseVocoderKernel.h"

#include "libs/dsp/DSPFFTSetup.h"
#include "media/playback/stretch/PLAudioPhaseMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// Brings a phase to within half a turn of 0 by taking away the nearest whole number of turns, in
// double precision. For example 7 rad is 1.11 turns, so one turn goes and 0.717 rad is left.
inline float wrapPhase(float v) { return float(v - kTwoPi * std::rint(v / kTwoPi)); }

// wrapPhase over an array, to the bit. The rounding to whole turns is spelled out so that the loop
// vectorises: adding and taking away 2^52 rounds a magnitude below it to the nearest (even) whole
// number, as rint does; rint leaves larger ones as they are.
inline void wrapPhases(float* v, int32_t n)
{
    constexpr double kWhole = 4503599627370496.0;   // 2^52
    for (int32_t i = 0; i < n; ++i) {
        // The rounding works on the size and puts the sign back afterwards, because adding 2^52
        // rounds to whole numbers just for values that are not negative. For example -4 rad is
        // -0.64 turns, rounds to -1 turn and gives 2.283 rad.
        const double turns = double(v[i]) / kTwoPi, size = std::fabs(turns);
        const double rounded = std::copysign((size + kWhole) - kWhole, turns);
        const double whole = size < kWhole ? rounded : turns;
        v[i] = float(double(v[i]) - kTwoPi * whole);
    }
}

// Counts up without overflow: hopsSinceTransient_ starts at INT32_MAX, where a plain increment
// would be undefined.
inline int32_t saturatingIncrement(int32_t v) { return v == INT32_MAX ? v : v + 1; }

}   // namespace

std::unique_ptr<PLAudioSpectralKernel> PLAudioSpectralKernel::create(uint32_t channelCount, double sampleRate,
                                                                     bool highQuality)
{
    // The frame doubles with the sample rate so that it covers a similar length of time: high
    // quality at 192000 Hz goes 4096, 8192, 16384. A NaN rate passes both comparisons unchanged
    // and is rejected by createWithFFTSize.
    int32_t n = highQuality ? 4096 : 2048;
    if (sampleRate > 52000)
        n *= 2;
    if (sampleRate > 104000)
        n *= 2;
    return createWithFFTSize(channelCount, sampleRate, n);
}

std::unique_ptr<PLAudioSpectralKernel> PLAudioSpectralKernel::createWithFFTSize(uint32_t channelCount,
                                                                               double sampleRate, int32_t fftSize)
{
    // The size must be a power of two, which has a single bit set, so n & (n - 1) is 0. The lower
    // limit of 256 also keeps N/32, the shortest hop that phases are measured over, at 8 or more.
    if (fftSize < 256 || fftSize > 32768 || (fftSize & (fftSize - 1)) != 0 || channelCount < 1 || channelCount > 64
        || !(sampleRate > 0) || !std::isfinite(sampleRate))
        return nullptr;
    std::unique_ptr<PLAudioSpectralKernel> k(new PLAudioSpectralKernel);
    k->fft_ = DSPFFTSetup::create(uint64_t(fftSize));
    if (!k->fft_)
        return nullptr;
    const int32_t N = fftSize, H = N / 4, B = N / 2;
    k->ch_ = channelCount;
    k->N_ = N;
    k->H_ = H;
    k->B_ = B;
    k->window_.resize(size_t(N));
    k->passWindow_.resize(size_t(N));
    for (int32_t i = 0; i < N; ++i) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * i / N);
        k->window_[size_t(i)] = float(w);
        k->passWindow_[size_t(i)] = float(w * w / 1.5);   // four Hann² at hop N/4 sum to 1.5
    }
    // FFTW's forward transform is unscaled and its inverse multiplies by N.
    k->outputScale_ = float(1.0 / (double(N) * 1.5));
    k->omega_.resize(size_t(B));
    k->binWeight_.resize(size_t(B));
    for (int32_t i = 0; i < B; ++i) {
        k->omega_[size_t(i)] = float(kTwoPi * i / N);
        k->binWeight_[size_t(i)] = float(i);
    }
    k->chans_.resize(channelCount);
    k->acc_.assign(channelCount, std::vector<float>(size_t(N)));
    for (Channel& c : k->chans_) {
        for (std::vector<float>* v : {&c.re, &c.im, &c.mag, &c.phase, &c.refPhase, &c.synPhase, &c.prevSynPhase,
                                      &c.synRe, &c.synIm, &c.strongest, &c.instFreq, &c.passRe, &c.passIm})
            v->assign(size_t(B), 0.0f);
    }
    k->inCap_ = N + 11 * int64_t(H) + 8192;
    k->outCap_ = H + 4096;
    k->inBuf_.assign(channelCount, std::vector<float>(size_t(k->inCap_)));
    k->outBuf_.assign(channelCount, std::vector<float>(size_t(k->outCap_)));
    // Hops in 30 ms, rounded up, that must pass between two transients. At 48000 Hz with H = 512
    // that is 1440 / 512 = 2.8, so 3 hops.
    k->minTransientGap_ = std::max(1, int32_t(std::ceil(sampleRate * 0.03 / H)));
    for (std::vector<float>* v : {&k->curMagSum_, &k->prevMagSum_, &k->outPhase_, &k->synMag_, &k->polarRe_,
                                  &k->polarIm_})
        v->assign(size_t(B), 0.0f);
    for (std::vector<int32_t>* v : {&k->target_, &k->peaks_, &k->regionStart_, &k->regionEnd_})
        v->assign(size_t(B), 0);
    k->reset();
    return k;
}

PLAudioSpectralKernel::~PLAudioSpectralKernel() = default;

// Forgets the sound but keeps the transpose factor. The old magnitudes and flux history stay in
// their arrays; havePrevMags_ and fluxCount_ keep them from being read until they have been
// written again.
void PLAudioSpectralKernel::reset()
{
    inStart_ = 0;
    inCount_ = 0;
    outCount_ = 0;
    clock_ = lead_ = position_ = 0;
    lastFramePos_ = lastRefPos_ = 0;
    havePrev_ = false;
    resetPending_ = true;
    primed_ = false;
    prevPassThrough_ = false;
    holdHops_ = 0;
    passRun_ = 0;
    onset_ = -1;
    anchor_ = 0;
    unityCount_ = 0;
    driftCorrected_ = false;
    largestDrift_ = 0;
    // As if the last transient were long ago, so the minimum gap cannot suppress the first one.
    hopsSinceTransient_ = INT32_MAX;
    havePrevMags_ = false;
    fluxCount_ = fluxWrite_ = 0;
    phasesOwed_ = false;
    for (auto& a : acc_)
        std::fill(a.begin(), a.end(), 0.0f);
    for (Channel& c : chans_) {
        // Bin centre frequencies stand in until a hop long enough to measure the real ones comes.
        std::copy(omega_.begin(), omega_.end(), c.instFreq.begin());
    }
}

void PLAudioSpectralKernel::setTransposeFactor(double factor)
{
    // Zero, negative and non-finite factors become 1. The atomic store needs no ordering because
    // the factor stands alone; runFrame loads it once, so a frame never mixes two factors.
    transpose_.store(std::isfinite(factor) && factor > 0 ? factor : 1.0, std::memory_order_relaxed);
}

int32_t PLAudioSpectralKernel::outputSeekLengthForRate(double rate) const
{
    // Rates below 1 need as much as rate 1, and the sign is ignored. For N = 2048 and H = 512,
    // rate 1 gives 3584 + 5 * 512 = 6144 frames and rate 2 gives 3584 + 8 * 512 = 7680.
    const double m = std::isfinite(rate) ? std::abs(rate) : 1.0;
    return int32_t(2 * N_ - H_ + std::ceil((2 * std::max(m - 1, 0.0) + std::max(m, 1.0) + 4) * H_));
}

int64_t PLAudioSpectralKernel::passThroughBacklog() const
{
    // A hop emitted after the frame at p is input p..p+H-1 when it and the three frames before
    // it were passed through a hop apart; what is pending is the end of that hop.
    if (!primed_ || passRun_ < N_ / H_ || outCount_ > H_)
        return -1;
    // Input not yet delivered, counted from the first pending output frame. With H = 512, the last
    // frame at 1000, 200 frames pending and input ending at 4000, the next frame out is input
    // 1312, so the backlog is 2688.
    return inStart_ + inCount_ - (lastFramePos_ + H_ - outCount_);
}

void PLAudioSpectralKernel::appendInput(const float* const* input, int32_t frames)
{
    const int64_t end = inStart_ + inCount_;
    // An onset's schedule may cut a frame up to one frame before the analysis position.
    const int64_t keepFrom = std::max(inStart_, std::min(end, int64_t(std::floor(position_)) - N_ - 8));
    PLAudioAppendHistory(inBuf_, inCap_, inStart_, inCount_, keepFrom, input, frames);
}

// Starts a new stream from this input. With no input the kernel is left reset and unprimed.
void PLAudioSpectralKernel::prime(const float* const* input, int32_t frames)
{
    reset();
    if (frames <= 0 || !input)
        return;
    appendInput(input, frames);
    primed_ = true;
    // One hop before the input, so that the first runFrame, which advances by a hop, lands on
    // frame 0. The four frames then sit at 0, H, 2H and 3H, and need N + 3H frames of input: 3584
    // for N = 2048.
    clock_ = position_ = -H_;
    // Three silent frames fill the overlap; the fourth emits, starting at input frame N - H.
    for (int32_t i = 0; i < 4; ++i)
        runFrame(double(i) * H_, 1.0, i == 3);
    // Fixes how far the end of the input is ahead of the clock; processInput subtracts it from the
    // input's end to get the clock's target. With 6144 frames primed and H = 512 the clock is at
    // 1536 and the lead is 4608.
    lead_ = double(inStart_ + inCount_) - clock_;
}

void PLAudioSpectralKernel::outputSeekWithInput(const float* const* input, int32_t inputFrames)
{
    prime(input, inputFrames);
}

void PLAudioSpectralKernel::processInput(const float* const* input, int32_t inputFrames, float* const* output,
                                         int32_t outputFrames)
{
    PLAudioStretchDrive(
        primed_, input, inputFrames, outputFrames, outCount_,
        [this](const float* const* in, int32_t n) { prime(in, n); },
        [this] { return double(inStart_ + inCount_) - lead_; },
        [this](const float* const* in, int32_t n) { appendInput(in, n); },
        [this](double x, double q) { runFrame(x, q, true); });
    PLAudioDeliverPending(outBuf_, outCount_, output, outputFrames);
}

void PLAudioSpectralKernel::emitHop(bool emitting)
{
    PLAudioEmitHop(acc_, outBuf_, outCap_, outCount_, H_, emitting);
}

int32_t PLAudioSpectralKernel::findPeaks(float maxSum)
{
    const int32_t B = B_;
    const float* s = curMagSum_.data();
    int32_t count = 0;
    // Without phase locking each bin is its own peak and region, so every bin's phase is advanced
    // by itself.
    if (!phaseLocking_) {
        for (int32_t k = 1; k < B; ++k) {
            peaks_[size_t(count)] = k;
            regionStart_[size_t(count)] = k;
            regionEnd_[size_t(count)] = k;
            ++count;
        }
        return count;
    }
    // Peaks more than 80 dB below the strongest bin are ignored; the constant keeps silence from
    // having peaks. The comparison is strict towards lower bins and loose towards higher ones, so
    // two equal neighbours give one peak, not two or none.
    const float floorValue = maxSum * 1e-4f + 1e-12f;
    for (int32_t k = 3; k <= B - 3; ++k)
        if (s[k] > floorValue && s[k] > s[k - 1] && s[k] > s[k - 2] && s[k] >= s[k + 1] && s[k] >= s[k + 2])
            peaks_[size_t(count++)] = k;
    if (count == 0)
        return 0;
    // Regions cover bins 1 to B - 1 without gap or overlap, split after the lowest bin between two
    // peaks. Peaks at 10 and 16 with the minimum at 13 give 1..13 and 14..B - 1.
    regionStart_[0] = 1;
    for (int32_t i = 0; i + 1 < count; ++i) {
        int32_t lo = peaks_[size_t(i)];
        for (int32_t b = peaks_[size_t(i)] + 1; b < peaks_[size_t(i + 1)]; ++b)
            if (s[b] < s[lo])
                lo = b;
        regionEnd_[size_t(i)] = lo;
        regionStart_[size_t(i + 1)] = lo + 1;
    }
    regionEnd_[size_t(count - 1)] = B - 1;
    return count;
}

// Takes the spectrum of the frame at p, which must lie wholly within the kept input since nothing
// here checks it. Magnitudes, not spectra, are summed over the channels, so channels in opposite
// phase do not cancel. The transform's buffers are shared with the synthesis, hence the copies in
// each channel.
void PLAudioSpectralKernel::analyse(int64_t p)
{
    const int32_t N = N_, B = B_;
    std::fill(curMagSum_.begin(), curMagSum_.end(), 0.0f);
    float* frame = fft_->real();
    std::complex<float>* bins = fft_->spectrum();
    for (uint32_t c = 0; c < ch_; ++c) {
        Channel& C = chans_[c];
        const float* in = inBuf_[c].data() + (p - inStart_);
        for (int32_t i = 0; i < N; ++i)
            frame[i] = in[i] * window_[size_t(i)];
        fft_->executeForward();
        C.re[0] = bins[0].real();
        C.im[0] = bins[B].real();   // packed DC and Nyquist
        C.mag[0] = 0;
        for (int32_t k = 1; k < B; ++k) {
            const float re = bins[k].real(), im = bins[k].imag();
            C.re[size_t(k)] = re;
            C.im[size_t(k)] = im;
            C.mag[size_t(k)] = std::sqrt(re * re + im * im);
            curMagSum_[size_t(k)] += C.mag[size_t(k)];
        }
    }
}

void PLAudioSpectralKernel::analysePhases()
{
    for (Channel& C : chans_) {
        // Bin 0 holds two real values, DC and Nyquist, and so has no phase.
        C.phase[0] = 0;
        PLAudioPhasesOf(C.re.data() + 1, C.im.data() + 1, C.phase.data() + 1, B_ - 1);
    }
}

// Works out the phases of the last passed-through spectrum. They serve both as the reference to
// measure from and as the output phases to continue, because that frame went out as it came in. It
// must run before a synthesised frame reads either array.
void PLAudioSpectralKernel::settleOwedPhases()
{
    if (!phasesOwed_)
        return;
    phasesOwed_ = false;
    for (Channel& C : chans_) {
        C.refPhase[0] = 0;
        PLAudioPhasesOf(C.passRe.data() + 1, C.passIm.data() + 1, C.refPhase.data() + 1, B_ - 1);
        std::copy(C.refPhase.begin(), C.refPhase.end(), C.prevSynPhase.begin());
    }
}

int64_t PLAudioSpectralKernel::locateOnset(int64_t p) const
{
    // The block of the frame whose energy rises most over the blocks before it.
    constexpr int32_t kBlock = 64;
    const int32_t blocks = N_ / kBlock;
    const int64_t at = p - inStart_;
    double prev[4] = {0, 0, 0, 0};
    double bestScore = -1;
    int32_t best = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        double e = 0;
        for (int32_t i = 0; i < kBlock; ++i) {
            float v = 0;
            for (uint32_t c = 0; c < ch_; ++c)
                v += inBuf_[c][size_t(at + b * kBlock + i)];
            e += double(v) * v;
        }
        // Each block is compared with the loudest of up to four before it, so a sound already
        // ringing is not taken for an onset. Block energies 1, 1, 1, 1, 50, 60 score 50 at block 4
        // but 1.2 at block 5, giving p + 256. Block 0 has nothing to compare with and is never
        // chosen.
        if (b > 0) {
            const double before = std::max({prev[0], prev[1], prev[2], prev[3]});
            const double score = e / (before + 1e-12);
            if (score > bestScore) {
                bestScore = score;
                best = b;
            }
        }
        prev[b % 4] = e;
    }
    return p + int64_t(best) * kBlock;
}

// Makes one output hop: x is where the clock should be in the input and q the input frames used
// per output frame. The steps depend on their order, since the position decides the hops, the hops
// decide how phases are found, and the bookkeeping must describe the frame just added.
void PLAudioSpectralKernel::runFrame(double x, double q, bool emitting)
{
    const int32_t N = N_, H = H_, B = B_;
    const double f = transpose_.load(std::memory_order_relaxed);
    const double dev = std::abs(f - 1.0);
    const bool transposing = dev > 1e-6;
    // A frame's centre is 2H after its start and is heard 2H output frames later, when the clock
    // has moved 2H * q. Reading L from the clock lines the two up: with H = 512, q = 0.5 gives
    // -512 and q = 2 gives 1024.
    const double L = 2.0 * H * (q - 1.0);

    // 1. Position: chase the clock, or advance by one hop while a transient is held.
    const double a = std::max(0.0, x - clock_);
    const double oldClock = clock_;
    clock_ += a;
    if (onset_ >= 0 && anchor_ > double(onset_))
        onset_ = -1;   // the held onset has gone by
    const bool holding = onset_ >= 0;
    if (holdHops_ > 0) {
        position_ += H;
        --holdHops_;
    } else {
        // Closes 40 % of the gap to the target each frame instead of jumping, and never moves
        // back. With a = 512 and a position 100 behind, the step is 552 and 60 remain.
        double step = std::max((oldClock + L - position_) * 0.4 + a, 0.5 * a);
        if (L > 0) {
            // Reading ahead when sped up must not go past the last whole frame of input, or the
            // input check below would fail and break the sound.
            const double limit = std::max(clock_, double(inStart_ + inCount_ - N));
            step = std::min(step, std::max(0.0, limit - position_));
        }
        position_ += step;
    }
    bool holdStarts = false;
    if (onset_ >= 0) {
        // Until the schedule reaches the onset, frames stop short of it; then they advance by
        // exactly one hop, so the onset plays unstretched at its place.
        if (anchor_ >= double(onset_ - N)) {
            // True for the first scheduled frame that can contain the onset, which is then reset
            // to the input's own phases. With N = 2048, H = 512 and an onset at 10000, anchors
            // 7000 and 7512 fall short of 7952, 8024 starts the hold, and 10072 is past the onset
            // and releases it.
            holdStarts = anchor_ - H < double(onset_ - N);
            position_ = anchor_;
        } else {
            position_ = std::min(position_, double(onset_ - N));
        }
        anchor_ += H;
    }

    // 2. Counters.
    hopsSinceTransient_ = saturatingIncrement(hopsSinceTransient_);
    if (std::abs(q - 1.0) >= 1e-9 || transposing)
        unityCount_ = 0;
    else
        unityCount_ = saturatingIncrement(unityCount_);

    // 3. Input check: without a whole frame the accumulator decays and the next frame starts afresh.
    int64_t p = std::llround(position_);
    if (p < inStart_ || p + N > inStart_ + inCount_) {
        emitHop(emitting);
        position_ = std::max(clock_, double(inStart_));
        holdHops_ = 0;
        onset_ = -1;
        havePrev_ = false;
        havePrevMags_ = false;
        resetPending_ = true;
        driftCorrected_ = false;
        passRun_ = 0;
        return;
    }

    // 4. Hops.
    int64_t Ha = havePrev_ ? p - lastFramePos_ : H;
    int64_t Hr = havePrev_ ? p - lastRefPos_ : H;

    // 5. Analysis.
    analyse(p);
    float* frame = fft_->real();
    std::complex<float>* bins = fft_->spectrum();

    // 6. Mode decisions.
    bool transientFrame = false;
    bool forceReset = holdStarts;
    if (havePrevMags_ && !holding) {
        double num = 0, den = 0;
        for (int32_t k = 1; k < B; ++k) {
            // Flux is the share of the spectrum that is new since the last frame, from 0 to 1,
            // weighted by bin number so that the broadband rise of an attack counts more than a
            // bass note.
            const double w = binWeight_[size_t(k)];
            num += w * std::max(0.0f, curMagSum_[size_t(k)] - prevMagSum_[size_t(k)]);
            den += w * curMagSum_[size_t(k)];
        }
        const float flux = den > 1e-12 ? float(num / den) : 0.0f;
        float threshold = 0;
        if (fluxCount_ > 0) {
            float sorted[32];
            std::copy(fluxHistory_, fluxHistory_ + fluxCount_, sorted);
            std::sort(sorted, sorted + fluxCount_);
            const float median = fluxCount_ % 2 ? sorted[fluxCount_ / 2]
                                                : 0.5f * (sorted[fluxCount_ / 2 - 1] + sorted[fluxCount_ / 2]);
            threshold = 2 * median;
        }
        // A transient must exceed twice the median of the recent flux: 0.25 passes against a
        // median of 0.08 but not against 0.2. The flux joins the history afterwards, so that it
        // does not raise its own threshold.
        const bool transient =
            fluxCount_ > 2 && flux > 0.1f && flux > threshold && hopsSinceTransient_ >= minTransientGap_;
        fluxHistory_[fluxWrite_] = flux;
        fluxWrite_ = (fluxWrite_ + 1) % 32;
        fluxCount_ = std::min(fluxCount_ + 1, 32);
        if (transient && transientPreservation_) {
            ++transientCount_;
            hopsSinceTransient_ = 0;
            const bool passingThrough = std::abs(q - 1.0) < 1e-9 && !transposing && Ha == H && prevPassThrough_;
            if (!passingThrough) {
                // The onset belongs at output (onset − clock)/q from this frame's start. A hold
                // that began here would play it where this frame has it (near its end), early by
                // up to half a frame times (1/q − 1) when slowed and late when sped up; so the
                // hold runs on a schedule anchored at the onset instead.
                const int64_t c = locateOnset(p);
                // Output frames until the onset is due. Stepping back that far from the onset
                // gives the start of a schedule that moves one input frame per output frame and
                // meets it on time: onset 9000, clock 8000 and q = 0.5 give ahead 2000 and anchor
                // 7000.
                const double ahead = (double(c) - clock_) / std::max(q, 1e-9);
                const double anchor = double(c) - ahead;
                const double cut = anchor >= double(c - N) ? anchor : std::min(position_, double(c - N));
                const int64_t cp = std::llround(cut);
                if (q > 1e-9 && ahead >= 0 && ahead <= 32.0 * H && cp >= inStart_ && cp + N <= inStart_ + inCount_) {
                    onset_ = c;
                    anchor_ = anchor + H;
                    holdHops_ = 0;
                    forceReset = anchor >= double(c - N);
                    position_ = cut;
                    if (cp != p) {
                        p = cp;
                        // The spectrum and hops so far belong to the old position, so both are
                        // taken again at the new one.
                        analyse(p);
                        Ha = havePrev_ ? p - lastFramePos_ : H;
                        Hr = havePrev_ ? p - lastRefPos_ : H;
                    }
                } else {
                    holdHops_ = 0;
                    // Without a usable schedule, hold for as many hops as leave the position at
                    // most 3H ahead of or 4H behind its target. With H = 512, q = 2 and a lag of
                    // 1024, three hops would leave 2560, over the limit of 2048, so two are held.
                    for (int32_t h = 3; h >= 1; --h) {
                        const double g = (clock_ + L - position_) + h * H * (q - 1.0);
                        if (g >= -3.0 * H && g <= 4.0 * H) {
                            holdHops_ = h;
                            break;
                        }
                    }
                }
            }
            transientFrame = true;
        }
    }
    // Held frames of a transposed onset reset the bins it raises, as its first frame does.
    if (holding && transposing)
        transientFrame = true;
    bool resetNow = resetPending_ || !havePrev_ || forceReset;
    // Back at normal speed and pitch for at least five frames, the synthesised phases are drawn
    // towards the input's. Once the last frame's largest error is under 0.02 rad, the change to
    // passing through is too small to hear as a jump, and the reset makes it.
    const bool steady = !transposing && !prevPassThrough_ && Ha == H && unityCount_ >= 5;
    if (steady && driftCorrected_ && largestDrift_ < 0.02f)
        resetNow = true;
    const bool passThrough = !transposing && (resetNow || (Ha == H && prevPassThrough_));

    bool analysisPhases = false;
    if (passThrough) {
        // 7. Straight overlap-add of the input. Its phases are what the next frame continues
        // from, but only a frame that is not passed through reads them: until one comes, the
        // spectrum is kept and the phases owed (their arc tangents are most of a frame's cost).
        for (uint32_t c = 0; c < ch_; ++c) {
            Channel& C = chans_[c];
            const float* in = inBuf_[c].data() + (p - inStart_);
            // The pass window is the analysis and synthesis windows multiplied together with their
            // scaling, so passed and synthesised frames overlap at the same level.
            for (int32_t i = 0; i < N; ++i)
                acc_[c][size_t(i)] += in[i] * passWindow_[size_t(i)];
            C.re.swap(C.passRe);
            C.im.swap(C.passIm);
        }
        phasesOwed_ = true;
    } else {
        settleOwedPhases();
        analysePhases();
        // 8. Peaks and their regions on the channel sum.
        float maxSum = 0;
        for (int32_t k = 1; k < B; ++k)
            maxSum = std::max(maxSum, curMagSum_[size_t(k)]);
        const int32_t peakCount = resetNow ? 0 : findPeaks(maxSum);
        const bool resetMode = peakCount == 0;
        const float driftThreshold = !resetMode && steady ? 0.001f * maxSum : 0.0f;
        int32_t resetPeaks = 0;
        float largestDrift = 0;

        // 9. Phases per channel.
        for (uint32_t c = 0; c < ch_; ++c) {
            Channel& C = chans_[c];
            if (resetMode) {
                for (int32_t k = 1; k < B; ++k) {
                    // Bins moved to 0 or past the last bin are dropped: with f = 1.5 and B = 1024,
                    // bin 700 would go to 1050.
                    const int32_t t = transposing ? int32_t(std::rint(k * f)) : k;
                    target_[size_t(k)] = t > 0 && t < B ? t : -1;
                    outPhase_[size_t(k)] = C.phase[size_t(k)];
                }
            } else {
                for (int32_t i = 0; i < peakCount; ++i) {
                    const int32_t k = peaks_[size_t(i)];
                    const int32_t r0 = regionStart_[size_t(i)], r1 = regionEnd_[size_t(i)];
                    const int32_t t = transposing ? int32_t(std::rint(k * f)) : k;
                    if (t <= 0 || t >= B) {
                        for (int32_t b = r0; b <= r1; ++b)
                            target_[size_t(b)] = -1;
                        continue;
                    }
                    float peakPhase;
                    if (transientFrame && curMagSum_[size_t(k)] > 1.5f * prevMagSum_[size_t(k)]) {
                        peakPhase = C.phase[size_t(k)];
                        if (c == 0)
                            ++resetPeaks;
                    } else {
                        float freq;
                        // Over a very short hop, phase errors divided by Hr would swamp the
                        // frequency, and a hop of 0 would divide by zero, so the last measured one
                        // is used. For N = 2048 the limit is 64: at hops of 51 the reference
                        // stays, and the next frame measures over 102.
                        if (Hr < N / 32) {
                            freq = C.instFreq[size_t(k)];
                        } else {
                            // What the phase moved beyond the bin centre's own advance, wrapped to
                            // half a turn, corrects the centre frequency. For N = 2048, bin 100
                            // and Hr = 512 the centre makes exactly 25 turns, so an excess of
                            // 0.512 rad adds 0.001 rad per frame.
                            const float dphi = C.phase[size_t(k)] - C.refPhase[size_t(k)]
                                               - omega_[size_t(k)] * float(Hr);
                            freq = omega_[size_t(k)] + wrapPhase(dphi) / float(Hr);
                            for (int32_t b = r0; b <= r1; ++b)
                                C.instFreq[size_t(b)] = freq;
                        }
                        // The output hop is H whatever the input hop was, which is what stretches
                        // the sound; f scales the frequency to transpose it.
                        peakPhase = float(freq * f * H) + C.prevSynPhase[size_t(t)];
                        if (steady) {
                            const float e = wrapPhase(C.phase[size_t(k)] - peakPhase);
                            // Takes away 2 % of the error each frame, so a steady tone's error of
                            // 1 rad needs about 194 frames to fall to 0.02. Faint peaks are
                            // corrected too but do not count towards the largest drift, so they
                            // cannot hold up the return to passing through.
                            peakPhase += 0.02f * e;
                            if (curMagSum_[size_t(k)] > driftThreshold)
                                largestDrift = std::max(largestDrift, std::abs(e));
                        }
                    }
                    // Identity phase locking: the bins around a peak keep their analysed relation to it.
                    for (int32_t b = r0; b <= r1; ++b) {
                        const int32_t tb = t + (b - k);
                        target_[size_t(b)] = tb > 0 && tb < B ? tb : -1;
                        outPhase_[size_t(b)] = C.phase[size_t(b)] - C.phase[size_t(k)] + peakPhase;
                    }
                }
            }

            if (!transposing) {
                C.synRe[0] = C.re[0];
                C.synIm[0] = C.im[0];
                for (int32_t k = 1; k < B; ++k)
                    synMag_[size_t(k)] = target_[size_t(k)] > 0 ? C.mag[size_t(k)] : 0.0f;
                PLAudioPolarToCartesian(synMag_.data() + 1, outPhase_.data() + 1, C.synRe.data() + 1,
                                        C.synIm.data() + 1, B - 1);
                std::copy(outPhase_.begin() + 1, outPhase_.end(), C.synPhase.begin() + 1);
            } else {
                std::fill(C.synRe.begin(), C.synRe.end(), 0.0f);
                std::fill(C.synIm.begin(), C.synIm.end(), 0.0f);
                std::fill(C.strongest.begin(), C.strongest.end(), 0.0f);
                // Bins that receive nothing still advance at their centre frequency, so a peak
                // that moves there later has a phase to continue.
                for (int32_t k = 0; k < B; ++k)
                    C.synPhase[size_t(k)] = omega_[size_t(k)] * float(H) + C.prevSynPhase[size_t(k)];
                PLAudioPolarToCartesian(C.mag.data() + 1, outPhase_.data() + 1, polarRe_.data() + 1,
                                        polarIm_.data() + 1, B - 1);
                for (int32_t k = 1; k < B; ++k) {
                    const int32_t t = target_[size_t(k)];
                    if (t <= 0)
                        continue;
                    const float mg = C.mag[size_t(k)], ph = outPhase_[size_t(k)];
                    // Several bins can land on one target, so they are added; the strongest one's
                    // phase is carried to the next frame. At f = 0.5 on a reset, bins 99, 100 and
                    // 101 all go to bin 50.
                    C.synRe[size_t(t)] += polarRe_[size_t(k)];
                    C.synIm[size_t(t)] += polarIm_[size_t(k)];
                    if (mg > C.strongest[size_t(t)]) {
                        C.strongest[size_t(t)] = mg;
                        C.synPhase[size_t(t)] = ph;
                    }
                }
                C.synRe[0] = C.re[0];
                C.synIm[0] = 0;
            }
            // Unwrapped, the phases would grow with every hop, lose float precision and in time
            // leave the range PLAudioPolarToCartesian accepts.
            wrapPhases(C.synPhase.data(), B);

            bins[0] = {C.synRe[0], 0.0f};
            bins[B] = {C.synIm[0], 0.0f};
            for (int32_t k = 1; k < B; ++k)
                bins[k] = {C.synRe[size_t(k)], C.synIm[size_t(k)]};
            fft_->executeInverse();
            for (int32_t i = 0; i < N; ++i)
                acc_[c][size_t(i)] += frame[i] * window_[size_t(i)] * outputScale_;
        }

        // 10. What the phases were.
        analysisPhases = resetMode || (transientFrame && resetPeaks == peakCount);
        driftCorrected_ = steady && peakCount > 0 && !analysisPhases;
        largestDrift_ = largestDrift;
    }
    if (passThrough)
        driftCorrected_ = false;

    // 11. Bookkeeping.
    const bool newReference = passThrough || analysisPhases || Hr >= N / 32;
    for (Channel& C : chans_) {
        if (passThrough)
            break;   // owed
        if (newReference)
            std::copy(C.phase.begin(), C.phase.end(), C.refPhase.begin());
        std::copy(C.synPhase.begin(), C.synPhase.end(), C.prevSynPhase.begin());
    }
    if (newReference)
        lastRefPos_ = p;
    std::swap(prevMagSum_, curMagSum_);
    havePrevMags_ = true;
    // A synthesised frame with the input's phases matches a passed one, so the next frame can be
    // passed straight through if it follows by exactly one hop.
    prevPassThrough_ = passThrough || (!transposing && analysisPhases);
    // Counts passed frames exactly a hop apart; any other hop restarts at 1. passThroughBacklog
    // relies on four in a row, the number that overlap in one output hop.
    passRun_ = !passThrough ? 0 : passRun_ > 0 && Ha == H ? saturatingIncrement(passRun_) : 1;
    lastFramePos_ = p;
    havePrev_ = true;
    resetPending_ = false;
    emitHop(emitting);
}
