/*
 * Finds the strongest local maxima in channel 0, whose index is a lag, and returns positions (or
 * BPM values) and magnitudes as two channels. The one-argument call supplies the spacing and may
 * retry once with one less. The two-argument call takes the sample rate from the input and joins
 * the results of several time scales, each searched by the three-argument call. That rate must be
 * set before a scale is searched, since both the lag window and the BPM conversion depend on it.
 */
#include "libs/dsp/DSPSignalPeakFinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Scales beyond this have windows far past any signal (and would overflow the lag arithmetic).
constexpr std::uint64_t kMaxScales = 32;

// Negative values and NaN give 0; the negated comparison is what catches NaN. Large values stop at
// 9e15, below 2^53, so the cast stays in range and the number is exact as a double.
std::uint64_t lagFloor(double value)
{
    if (!(value >= 0.0))
        return 0;
    return value >= 9.0e15 ? std::uint64_t(9e15) : static_cast<std::uint64_t>(std::floor(value));
}

} // namespace

void DSPSignalPeakFinder::resetParametersToDefault()
{
    setSampleRate(0.0f);
    setBpmRange(DSPRange{});
    setPeakSpacing(2);
    setDesiredPeaks(5);
    setBeatsPerMeasure(4);
    setMaxTimeScale(1);
    setAutoAdjustSpacingIfNeeded(true);
    setOutputAsBPMs(true);
}

DSPRange DSPSignalPeakFinder::bpmRange() const
{
    // Location and length belong together; the lock keeps a reader from getting one old and one
    // new.
    std::lock_guard<std::mutex> guard(rangeLock_);
    return bpmRange_;
}

void DSPSignalPeakFinder::setBpmRange(DSPRange range)
{
    std::lock_guard<std::mutex> guard(rangeLock_);
    bpmRange_ = range;
}

// Converts BPM to lag as beats * 60 * rate / BPM, so the highest BPM gives the shortest lag. At
// scale 0 and rate 100, a range of location 60 and length 120 gives g = 6000, start 6000 / 180 =
// 33, end 6000 / 60 = 100 and length 67. The end lag itself is not searched.
DSPRange DSPSignalPeakFinder::searchRangeForScale(std::uint64_t scale) const
{
    const DSPRange range = bpmRange();
    const double beats = std::pow(static_cast<double>(beatsPerMeasure()), static_cast<double>(scale));
    const double g = beats * 60.0 * static_cast<double>(sampleRate());
    if (!std::isfinite(g) || g < 0.0)
        return DSPRange{};
    // Location 0 counts as 1 BPM, which keeps the division for end finite.
    const double lo = range.location ? static_cast<double>(range.location) : 1.0;
    const double hi = lo + static_cast<double>(range.length);
    const std::uint64_t start = lagFloor(g / hi);
    const std::uint64_t end = lagFloor(g / lo);
    return DSPRange{start, end > start ? end - start : 0};
}

std::shared_ptr<DSPSignalBuffer> DSPSignalPeakFinder::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer,
                                                                          std::uint64_t spacing, std::uint64_t scale)
{
    const auto source = buffer ? buffer->channelAtIndex(0) : nullptr;
    const float* x = source ? source->data() : nullptr;
    const std::uint64_t length = x ? source->frameLength() : 0;
    const DSPRange window = searchRangeForScale(scale);
    const std::uint64_t e = window.location;
    const std::uint64_t c = window.length;
    // The window must lie wholly inside the signal. Subtracting e after the first test avoids the
    // overflow that e + c could have.
    if (!x || length < e || length - e < c)
        return nullptr;

    const std::uint64_t n = desiredPeaks();
    auto result = reusableBuffer(oneScale_, 2, [n](qsizetype) { return n; });
    const auto positions = result->channelAtIndex(0);
    const auto magnitudes = result->channelAtIndex(1);
    float* pos = positions->data();
    float* mag = magnitudes->data();
    if (n > 0 && (!pos || !mag))
        return result;
    if (n > 0) {
        // A reused buffer still has its old samples. Slots that get no peak must read 0, which the
        // BPM conversion below looks for.
        std::memset(pos, 0, static_cast<size_t>(n) * sizeof(float));
        std::memset(mag, 0, static_cast<size_t>(n) * sizeof(float));
    }
    positions->setFrameLength(n);
    magnitudes->setFrameLength(n);
    positions->setSampleRate(source->sampleRate());
    magnitudes->setSampleRate(source->sampleRate());

    order_.resize(static_cast<size_t>(c));
    for (std::uint64_t i = 0; i < c; ++i)
        order_[static_cast<size_t>(i)] = e + i;
    // Largest first; NaN last, so that the order is total and the sort stays inside the array.
    std::sort(order_.begin(), order_.end(), [x](std::uint64_t a, std::uint64_t b) {
        const bool nanA = std::isnan(x[a]);
        const bool nanB = std::isnan(x[b]);
        if (nanA || nanB)
            return nanA != nanB ? nanB : a < b;
        return x[a] != x[b] ? x[a] > x[b] : a < b;
    });

    std::uint64_t accepted = 0;
    for (std::uint64_t p : order_) {
        if (accepted >= n || std::isnan(x[p]))
            break;
        // Both ends are limited to the window by taking the minimum of distances, so the unsigned
        // arithmetic cannot wrap. With e = 33, p = 34 and spacing 2, from is 33.
        const std::uint64_t from = p - std::min(spacing, p - e);
        const std::uint64_t to = p + std::min(spacing, e + c - 1 - p);
        bool isPeak = true;
        // An equal neighbour also disqualifies p, so two equal tops within the spacing cancel each
        // other; a NaN neighbour does not.
        for (std::uint64_t q = from; isPeak && q <= to; ++q)
            isPeak = q == p || !(x[q] >= x[p]);
        if (!isPeak)
            continue;
        double at = static_cast<double>(p);
        if (outputAsBPMs() && p > 0 && p + 1 < length) {
            // A beat period that falls between two lags splits its peak over both; the vertex of the
            // parabola through the three samples puts it back where it belongs, so that such a tempo
            // is not outvoted by its half, whose lag happens to be whole.
            const double l = x[p - 1], m = x[p], r = x[p + 1];
            const double curve = l - 2.0 * m + r;
            // Samples 2, 4, 3 give curve -3 and a shift of 0.5 * -1 / -3, about +0.17, towards the
            // higher neighbour. The clamp matters at the window's edge, where a neighbour outside
            // it may exceed the peak.
            if (std::isfinite(curve) && curve < 0.0)
                at += std::clamp(0.5 * (l - r) / curve, -0.5, 0.5);
        }
        pos[accepted] = static_cast<float>(at);
        mag[accepted] = x[p];
        ++accepted;
    }

    if (outputAsBPMs()) {
        const double beats = std::pow(static_cast<double>(beatsPerMeasure()), static_cast<double>(scale));
        const double rate = sampleRate();
        // Position 0, as in an unfilled slot, becomes infinity. At scale 0 and rate 100, lag 50
        // gives 60 / 0.5 = 120 BPM.
        for (std::uint64_t k = 0; k < n; ++k)
            pos[k] = pos[k] == 0.0f ? std::numeric_limits<float>::infinity()
                                    : static_cast<float>(beats * 60.0 / (pos[k] / rate));
    }
    return result;
}

std::shared_ptr<DSPSignalBuffer> DSPSignalPeakFinder::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer,
                                                                          std::uint64_t spacing)
{
    if (!buffer)
        return nullptr;
    if (const auto source = buffer->channelAtIndex(0))
        setSampleRate(source->sampleRate());
    const std::uint64_t n = desiredPeaks();
    auto result = reusableBuffer(allScales_, 2, [n](qsizetype) { return 2 * n; });
    const auto positions = result->channelAtIndex(0);
    const auto magnitudes = result->channelAtIndex(1);
    const std::uint64_t scales = std::min(maxTimeScale(), kMaxScales);
    for (std::uint64_t s = 0; s <= scales; ++s) {
        // one and its channels go out of scope with each pass, which lets the next scale refill
        // oneScale_.
        const auto one = processSignalBuffer(buffer, spacing, s);
        if (!one)
            continue;
        const auto onePositions = one->channelAtIndex(0);
        const auto oneMagnitudes = one->channelAtIndex(1);
        positions->appendSignalData(onePositions.get());
        magnitudes->appendSignalData(oneMagnitudes.get());
    }
    return result;
}

std::shared_ptr<DSPSignalBuffer> DSPSignalPeakFinder::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    const std::uint64_t spacing = peakSpacing();
    auto result = processSignalBuffer(buffer, spacing);
    if (!result || !autoAdjustSpacingIfNeeded() || spacing <= 1)
        return result;
    if (result->channelAtIndex(0)->frameLength() >= desiredPeaks())
        return result;
    result.reset();   // let the retry refill the same output
    return processSignalBuffer(buffer, spacing - 1);
}
