/*
 * Measures how strong a block is in each of a row of narrow bands spaced evenly in pitch.
 * setPointCount lays out the bands for a rate, and analyseAudioBuffer runs every channel through
 * every band and stores the levels. Two sets of values result: peaks_ follows the latest analysis,
 * while displayPeaks_ holds the maximum until resetDisplayValues lowers it to peaks_. The result
 * methods read the display set. Filter state continues from block to block and is cleared when the
 * rate, band count or channel count changes.
 */
#include "audio/PLAudioBiquadFilterArray.h"

#include "audio/PLAudioBiquadMaths.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kLowest = 40.f;
constexpr float kHighest = 20000.f;
constexpr float kBandWidthOctaves = 0.09f;
constexpr float kLog10Lowest = 1.60206f;   // log10 40

bool usableRate(double fs)
{
    // NaN fails the comparison and infinity the second test, so both count as unusable.
    return fs > 0 && std::isfinite(fs);
}

} // namespace

void PLAudioBiquadFilterArray::setPointCount(int n, double sampleRate)
{
    count_ = std::clamp(n, 0, kMaxBands);
    if (count_ < 1)
        return;
    sampleRate_ = sampleRate;
    // The constant ratio that leads from the lowest to the highest centre in count_ - 1 steps. For
    // 16 bands it is 500^(1/15), about 1.513, giving 40, 60.5, 91.6 Hz and so on; a single band
    // avoids the division by zero.
    const double r = count_ > 1 ? std::pow(double(kHighest / kLowest), 1.0 / double(count_ - 1)) : 1.0;
    float f = kLowest;
    for (int i = 0; i < count_; ++i) {
        centres_[i] = f;
        // At 32 kHz the limit is 16 kHz, so of 16 bands just the last, at 20 kHz, is switched off.
        // Its zero coefficients keep its place in the results.
        if (usableRate(sampleRate) && f < 0.5 * sampleRate) {
            PLAudioBiquadMaths::cookbook(2, f, kBandWidthOctaves, float(sampleRate), coeffs_[i]);
        } else {
            std::fill(coeffs_[i], coeffs_[i] + 5, 0.0);   // above half the rate: silent
        }
        f = float(double(f) * r);
    }
    resetDelays();
}

float PLAudioBiquadFilterArray::centreFrequencyAtIndex(int i) const
{
    return i >= 0 && i < count_ ? centres_[i] : 0.f;
}

float PLAudioBiquadFilterArray::displayAbscissaAtIndex(int i, double sampleRate) const
{
    if (count_ < 2 || !usableRate(sampleRate))
        return kLowest;
    // Spreads the points evenly on a log scale from 40 Hz to half the given rate. At 48 kHz the
    // last of 16 sits at 24 kHz, although its filter is centred on 20 kHz, so this is a plotting
    // position and not the centre frequency.
    const float t = float(i) / float(count_ - 1);
    return std::pow(10.f, t * (std::log10(float(sampleRate) / 2.f) - kLog10Lowest) + kLog10Lowest);
}

double PLAudioBiquadFilterArray::peakAtIndex(int i) const
{
    return i >= 0 && i < count_ ? peaks_[i].load(std::memory_order_relaxed) : 0.0;
}

double PLAudioBiquadFilterArray::displayPeakAtIndex(int i) const
{
    return i >= 0 && i < count_ ? displayPeaks_[i].load(std::memory_order_relaxed) : 0.0;
}

// Covers all kMaxBands, not just count_, so no old value reappears if the count grows. Display
// peaks are left alone.
void PLAudioBiquadFilterArray::zeroPeaks()
{
    for (int i = 0; i < kMaxBands; ++i)
        peaks_[i].store(0.0, std::memory_order_relaxed);
}

void PLAudioBiquadFilterArray::resetDisplayValues()
{
    for (int i = 0; i < kMaxBands; ++i)
        displayPeaks_[i].store(peaks_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void PLAudioBiquadFilterArray::resetDelays()
{
    std::memset(delays_, 0, sizeof(delays_));
}

bool PLAudioBiquadFilterArray::analyseAudioBuffer(const PLAudioPCMBuffer* buffer)
{
    // False means there was no block to judge; silence and an unusable rate are results, with
    // peaks of zero, and return true.
    if (!buffer || buffer->frameLength() == 0)
        return false;
    const uint32_t frames = buffer->frameLength();
    const uint32_t channels = std::min<uint32_t>(buffer->channelCount(), kMaxChannels);
    const double fs = buffer->format().streamDescription.sampleRate;
    if (!usableRate(fs) || channels == 0) {
        zeroPeaks();
        return true;
    }
    // Rebuilds the coefficients for the block's own rate, keeping the band count if one was set.
    if (fs != sampleRate_ || count_ < 1)
        setPointCount(count_ < 1 ? kDefaultBands : count_, fs);
    float largest = 0;
    for (uint32_t c = 0; c < channels; ++c)
        largest = std::max(largest, PLAudioBiquadMaths::largestMagnitude(buffer->floatChannelData()[c], frames));
    if (largest == 0.f) {
        zeroPeaks();
        return true;
    }
    // Delays are kept per channel, so history from another channel count would not match the
    // channels now.
    if (delaysChannelCount_ != channels) {
        resetDelays();
        delaysChannelCount_ = channels;
    }
    for (int i = 0; i < count_; ++i) {
        float g = 0;
        for (uint32_t c = 0; c < channels; ++c)
            g = std::max(g, PLAudioBiquadMaths::run(coeffs_[i], delays_[i][c], buffer->floatChannelData()[c], 1, nullptr, frames));
        // The loudest channel decides the band. Its peak is scaled by ten and squared, then
        // capped: 0.05 gives 0.25, and 0.1 or more gives 1.
        const float level = std::min(1.f, (10.f * g) * (10.f * g));
        peaks_[i].store(level, std::memory_order_relaxed);
        if (level > displayPeaks_[i].load(std::memory_order_relaxed))
            displayPeaks_[i].store(level, std::memory_order_relaxed);
    }
    return true;
}

int PLAudioBiquadFilterArray::displayPointsInto(QPointF* out, int capacity) const
{
    if (!usableRate(sampleRate_))
        return 0;
    const int n = std::min(count_, capacity);
    for (int i = 0; i < n; ++i)
        out[i] = QPointF(displayAbscissaAtIndex(i, sampleRate_), displayPeakAtIndex(i));
    return std::max(n, 0);
}

int PLAudioBiquadFilterArray::displayPeaksInto(float* out, int capacity) const
{
    // The outer maximum turns a negative capacity into zero entries written.
    const int n = std::max(0, std::min(count_, capacity));
    for (int i = 0; i < n; ++i)
        out[i] = float(displayPeakAtIndex(i));
    return n;
}

QList<QPointF> PLAudioBiquadFilterArray::_displayPointsForSampleRate(double sampleRate) const
{
    QList<QPointF> points;
    if (!usableRate(sampleRate) || count_ < 1)
        return points;
    points.reserve(count_);
    for (int i = 0; i < count_; ++i)
        points.append(QPointF(displayAbscissaAtIndex(i, sampleRate), displayPeakAtIndex(i)));
    return points;
}

QList<QPointF> PLAudioBiquadFilterArray::resultsForAudioBuffer(const PLAudioPCMBuffer* buffer)
{
    if (!analyseAudioBuffer(buffer))
        return {};
    return _displayPointsForSampleRate(sampleRate_);
}

QList<float> PLAudioBiquadFilterArray::justValueResultsForAudioBuffer(const PLAudioPCMBuffer* buffer)
{
    if (!buffer || buffer->frameLength() == 0)
        return {};
    const double fs = buffer->format().streamDescription.sampleRate;
    // Done before the list is sized, so its length matches the band count that analyseAudioBuffer
    // will fill; otherwise a first call would return an empty list.
    if (usableRate(fs) && (fs != sampleRate_ || count_ < 1))
        setPointCount(count_ < 1 ? kDefaultBands : count_, fs);
    const uint32_t channels = std::min<uint32_t>(buffer->channelCount(), kMaxChannels);
    float largest = 0;
    for (uint32_t c = 0; c < channels; ++c)
        largest = std::max(largest, PLAudioBiquadMaths::largestMagnitude(buffer->floatChannelData()[c], buffer->frameLength()));
    QList<float> values(count_, 0.f);
    // A silent block answers zeros without touching peaks or display peaks, unlike
    // analyseAudioBuffer, which zeroes the peaks.
    if (largest == 0.f || !usableRate(fs))
        return values;   // peaks left as they were
    analyseAudioBuffer(buffer);
    // These are display peaks, so a value can come from an earlier, louder block until
    // resetDisplayValues is called.
    displayPeaksInto(values.data(), int(values.size()));
    return values;
}

QList<QPointF> PLAudioBiquadFilterArray::resultsForSilence()
{
    // Clears both sets at once, so no held maximum outlasts the silence. The points returned are
    // at level zero, or the list is empty if no usable rate has been set.
    for (int i = 0; i < kMaxBands; ++i) {
        peaks_[i].store(0.0, std::memory_order_relaxed);
        displayPeaks_[i].store(0.0, std::memory_order_relaxed);
    }
    resetDelays();
    return _displayPointsForSampleRate(sampleRate_);
}
