/*
 * Collects incoming audio until a hop is full, reduces the hop to a few onset samples and appends
 * these to a long history. Once the history is long enough, each hop runs the tempo chain over it,
 * and the resulting BPM passes a confirmation counter before it replaces the published tempo. A
 * new tempo or a pending request then starts the beat search, whose result is stored as a sample
 * time on the received-samples clock. The filters and buffers are built as one set and swapped
 * under the lock, while the heavy processing runs on a copy of the pointers without holding it.
 */
#include "libs/dsp/DSPTempoTracker.h"

#include "libs/dsp/DSPBiquadFilter.h"
#include "libs/dsp/DSPDownmixFilter.h"
#include "libs/dsp/DSPDownsampleFilter.h"
#include "libs/dsp/DSPFullWaveRectifierFilter.h"
#include "libs/dsp/DSPNormalizeFilter.h"
#include "libs/dsp/DSPSignalSinglePeakFinder.h"
#include "libs/dsp/DSPWaveletBandsFilter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// At 24000 Hz the onset rate is 24000 / 64 = 375 Hz, and a hop of 8192 samples becomes 128 onset
// samples.
constexpr std::uint64_t kDecimation = 64;            // product of the two decimation stages
// At 375 Hz this is 1500 onset samples, which hops of 128 reach with the twelfth.
constexpr double kSecondsBeforeEstimates = 4.0;      // onset signal needed for a tempo
// Location and length: 30 up to 230 BPM. The peak finder, histogram and correlation filter are all
// given this same range.
constexpr DSPRange kTempoRange{30, 200};
constexpr std::uint64_t kDivisions = 64;

// Audio from outside may hold NaN or infinities; as zeros they cannot poison the onset history.
void zeroNonFinite(float* x, std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!std::isfinite(x[i]))
            x[i] = 0.0f;
    }
}

// Appends with the keep-newest rule and cleans what arrived.
void appendClean(DSPSignalData& target, const float* samples, std::uint64_t count)
{
    if (!samples || count == 0)
        return;
    target.appendData(samples, count);
    // A block larger than the target leaves only its newest part there, so the number of samples
    // to clean is limited to what the target holds. The cleaning is done in the target because the
    // source is const.
    const std::uint64_t arrived = std::min(count, target.frameLength());
    zeroNonFinite(target.data() + (target.frameLength() - arrived), arrived);
}

} // namespace

DSPTempoTracker::DSPTempoTracker()
{
    prepareFilterChainsAndBuffers();
}

// Stores the setting only; the chains and buffers keep the rate they were built for until
// prepareFilterChainsAndBuffers runs. The comparisons also keep 0 out, by which the time queries
// would divide.
void DSPTempoTracker::setIncomingSampleRate(double hz)
{
    if (std::isfinite(hz) && hz > 0.0 && hz <= 768000.0)
        incomingSampleRate_.store(hz);
}

void DSPTempoTracker::setTempoHopSize(std::uint64_t samples)
{
    if (samples > 0)
        tempoHopSize_.store(samples);
}

void DSPTempoTracker::prepareFilterChainsAndBuffers()
{
    // The new set is built completely in a local object, so the lock is needed just for the
    // exchange at the end and readers never see a half-built set.
    Parts p;
    p.rate = incomingSampleRate();
    p.hop = tempoHopSize();
    p.onsetRate = p.rate / static_cast<double>(kDecimation);
    const double r = p.onsetRate;

    p.preBuffer = DSPSignalBuffer::createBufferWithCapacity(p.hop);
    // Room for at least 16 seconds of onsets, rounded up to a power of two: at 375 Hz 6000 samples
    // become 2^13 = 8192, about 21.8 seconds. The lower limit of 1 keeps the logarithm from going
    // negative at very low rates.
    const double wanted = std::max(16.0 * r, 1.0);
    const auto exponent = static_cast<std::uint64_t>(std::ceil(std::log2(wanted)));
    const std::uint64_t tempoCapacity = std::uint64_t(1) << exponent;
    p.tempoBuffer = DSPSignalBuffer::createBufferWithCapacity(tempoCapacity);
    p.tempoBuffer->channelAtIndex(0)->setSampleRate(static_cast<float>(r));

    p.preprocess = std::make_shared<DSPSignalFilterChain>();
    p.preprocess->addFilter(std::make_shared<DSPDownmixFilter>());
    auto passDown = std::make_shared<DSPDownsampleFilter>();
    // This factor times the one of the later decimation must equal kDecimation, because onsetRate,
    // and with it the conversion from lags to BPM, is derived from that constant.
    passDown->setFactor(1);
    p.preprocess->addFilter(passDown);
    auto bands = std::make_shared<DSPWaveletBandsFilter>();
    bands->setStartLevel(3);
    bands->setDesiredLevels(10);
    bands->setIncludeAllLevels(false);
    p.preprocess->addFilter(bands);
    p.preprocess->addFilter(std::make_shared<DSPFullWaveRectifierFilter>());
    auto biquad = std::make_shared<DSPBiquadFilter>();
    biquad->setMode(0);
    biquad->setFrequency(300.0f);
    biquad->setQ(0.99f);
    p.preprocess->addFilter(biquad);
    auto decimate = std::make_shared<DSPDownsampleFilter>();
    decimate->setFactor(kDecimation);
    decimate->setAverageValues(true);
    p.preprocess->addFilter(decimate);
    // Only channel 0 of the chain's output goes into the history, so the channels are mixed down
    // to one before that.
    p.preprocess->addFilter(std::make_shared<DSPDownmixFilter>());
    auto normalize = std::make_shared<DSPNormalizeFilter>();
    normalize->setGain(0.05f);
    p.preprocess->addFilter(normalize);

    p.autocorrelation = std::make_shared<DSPAutocorrelationFilter>();
    p.autocorrelation->setAlwaysCopy(true);
    // Every size the growing onset buffer passes through, so that no plan is made per block.
    for (std::uint64_t k = 1; k <= exponent; ++k)
        p.autocorrelation->updateFFTSetupForLog2Size(k);
    p.peakFinder = std::make_shared<DSPSignalPeakFinder>();
    p.peakFinder->setDesiredPeaks(2);
    // Peaks must be 20 ms apart: floor(0.02 * 375) = 7 samples, and 2 at the least for low rates.
    p.peakFinder->setPeakSpacing(std::max<std::uint64_t>(static_cast<std::uint64_t>(std::floor(0.02 * r)), 2));
    p.peakFinder->setSampleRate(static_cast<float>(r));
    p.peakFinder->setBpmRange(kTempoRange);
    // Scales 0 and 1 look at lags of one beat and of four beats, so with two peaks each at most
    // four tempo candidates go to the histogram per estimate.
    p.peakFinder->setMaxTimeScale(1);
    p.histogram = std::make_shared<DSPBPMHistogram>(kTempoRange, kDivisions);
    p.histogram->setDecayFactor(0.05f);
    p.histogram->setHarmonicEnhancement(true);
    p.histogram->setPreferredLowestBPM(40.0f);
    p.histogram->setPreferredHighestBPM(210.0f);
    p.correlation = std::make_shared<DSPBPMCorrelationFilter>(kTempoRange, kDivisions);
    auto pick = std::make_shared<DSPSignalSinglePeakFinder>();
    // The winner is chosen by channel 1, the magnitudes; runTempoEstimate then reads its BPM from
    // channel 0.
    pick->setMagnitudesChannel(1);
    p.tempo = std::make_shared<DSPSignalFilterChain>();
    // The order matters: the peak finder expects an autocorrelation, the histogram takes the BPM
    // candidates it finds, and the pick has to come last to reduce the result to one value.
    p.tempo->addFilter(p.autocorrelation);
    p.tempo->addFilter(p.peakFinder);
    p.tempo->addFilter(p.histogram);
    p.tempo->addFilter(p.correlation);
    p.tempo->addFilter(pick);

    p.phase = std::make_shared<DSPPhaseDetectFilter>();

    Parts old;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        old = std::move(parts_);
        parts_ = std::move(p);
        // The counters restart together with the empty buffers, since the processed count is the
        // stream time at which the history ends.
        receivedSamplesCount_.store(0);
        processedSamplesCount_.store(0);
    }
}   // the old parts go here, outside the lock

// Copies the shared pointers under the lock, so a caller's set stays alive and consistent even if
// a rebuild replaces parts_ meanwhile.
DSPTempoTracker::Parts DSPTempoTracker::parts() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return parts_;
}

void DSPTempoTracker::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return;
    const Parts p = parts();
    const bool recomputePending = needsRecomputeDownbeat_.load();

    const auto input = buffer->channelAtIndex(0);
    const std::uint64_t count = input && input->data() ? input->frameLength() : 0;
    const auto pre = p.preBuffer->channelAtIndex(0);
    appendClean(*pre, count ? input->data() : nullptr, count);
    receivedSamplesCount_.fetch_add(count);
    // With 512-sample blocks and a hop of 8192, fifteen blocks end here and the sixteenth goes on.
    if (pre->frameLength() < p.hop)
        return;

    {
        const auto onsets = p.preprocess->processSignalBuffer(p.preBuffer);
        const auto onset = onsets ? onsets->channelAtIndex(0) : nullptr;
        if (onset && onset->data())
            appendClean(*p.tempoBuffer->channelAtIndex(0), onset->data(), onset->frameLength());
    }   // the chain's outputs are let go here, so the next hop reuses them
    pre->clearData();
    pre->setFrameLength(0);
    // Counted after the hop's onsets were appended, so this is the time of the newest onset
    // sample, from which the beat search counts back.
    processedSamplesCount_.fetch_add(p.hop);

    const auto history = p.tempoBuffer->channelAtIndex(0);
    if (static_cast<double>(history->frameLength()) / p.onsetRate < kSecondsBeforeEstimates)
        return;
    runTempoEstimate(p, recomputePending);
}

// Runs the tempo chain over the history, folds and confirms its BPM and, if needed, searches the
// latest beat. The lock is taken only for short exchanges of results and state, so queries from
// other threads do not wait for the filters.
void DSPTempoTracker::runTempoEstimate(const Parts& p, bool recomputePending)
{
    const auto history = p.tempoBuffer->channelAtIndex(0);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        tempoResults_.reset();   // lets the last filter refill the previous results
    }
    // The chain gets the history newest sample first. The second reversal must follow in any case,
    // as the next hop appends at the end and relies on chronological order.
    history->reverseData();
    auto results = p.tempo->processSignalBuffer(p.tempoBuffer);
    history->reverseData();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        tempoResults_ = results;
    }
    const auto winner = results ? results->channelAtIndex(0) : nullptr;
    if (!winner || winner->frameLength() == 0 || !winner->data())
        return;
    double estimate = winner->data()[0];
    results.reset();
    // An unfilled peak slot stands for an infinite BPM, so a value that is not a usable tempo ends
    // the estimate here and leaves tempo and counter untouched.
    if (!std::isfinite(estimate) || estimate <= 0.0)
        return;

    // One octave step at most: 35 becomes 70 and 220 becomes 110. As the search range is 30 to 230
    // BPM, one step is enough to get inside 40 to 210.
    if (estimate < p.histogram->preferredLowestBPM())
        estimate *= 2.0;
    else if (estimate > p.histogram->preferredHighestBPM())
        estimate /= 2.0;

    bool accepted = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const double previous = lastEstimatedBPM_.load();
        const double distance = std::fabs(previous - estimate);
        const std::uint64_t confirmations = bpmStablizationCount_.load();
        // Agreeing estimates raise the counter up to its maximum and disagreeing ones lower it;
        // only at 0 is a new tempo taken. With the counter at 3 and a tempo of 120, estimates of
        // 128 bring it to 2, 1 and 0, and the fourth one is accepted. A first estimate is accepted
        // at once, as both tempo and counter are still 0.
        if (distance <= minBPMChangeDelta()) {
            if (confirmations < maxStablizationCount())
                bpmStablizationCount_.store(confirmations + 1);
        } else if (confirmations > 0) {
            bpmStablizationCount_.store(confirmations - 1);
        } else {
            // With no tempo yet there is nothing to smooth towards (a blend with 0 would halve it).
            const double smoothing = previous > 0.0 ? bpmSmoothing() : 0.0;
            // The weight belongs to the old tempo: with 0.25, a previous 120 and an estimate of
            // 128 give 30 + 96 = 126.
            const float bpm = static_cast<float>(smoothing * previous + (1.0 - smoothing) * estimate);
            if (std::isfinite(bpm) && bpm > 0.0f) {
                lastEstimatedBPM_.store(bpm);
                // Seconds for a measure of four beats, 4 * 60 / bpm: 2 seconds at 120 BPM.
                lastEstimatedMeasureDuration_.store(240.0f / bpm);
                bpmStablizationCount_.store(0);
                accepted = true;
            }
        }
    }

    // Without a new tempo or a request the known beat stays valid, and the search is saved.
    if (!trackPhase() || !(recomputePending || accepted))
        return;
    p.phase->setEstimatedBPM(static_cast<float>(estimate));
    history->reverseData();
    auto phase = p.phase->processSignalBuffer(p.tempoBuffer);
    history->reverseData();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        phaseResults_ = phase;
    }
    const auto back = phase ? phase->channelAtIndex(0) : nullptr;
    if (!back || back->frameLength() == 0 || !back->data())
        return;
    const double seconds = back->data()[0];
    // The phase filter answers in seconds back from the newest onset; the rate the parts were
    // built with turns them into incoming samples. 0.25 seconds at 24000 Hz are 6000 samples, so
    // with 98304 processed the beat is at 92304.
    const double shift = std::round(p.rate * seconds);
    if (!std::isfinite(shift) || shift < 0.0)
        return;
    const std::uint64_t processed = processedSamplesCount_.load();
    // A beat further back than the stream began is put at its start.
    const std::uint64_t downbeat = shift >= static_cast<double>(processed) ? 0 : processed - static_cast<std::uint64_t>(shift);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    lastDownbeatSampleTime_.store(downbeat);
    // Cleared only after a beat was stored. The returns above leave a request pending, so the next
    // estimate tries again.
    needsRecomputeDownbeat_.store(false);
}

float DSPTempoTracker::estimatedBPM() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return lastEstimatedBPM_.load();
}

std::uint64_t DSPTempoTracker::estimatedClockTimeSinceDownBeatForClockTime(std::uint64_t samples) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::uint64_t downbeat = lastDownbeatSampleTime_.load();
    // A time before the beat counts as 0, because the unsigned difference would wrap to a huge
    // value.
    return samples > downbeat ? samples - downbeat : 0;
}

double DSPTempoTracker::estimatedTimeSinceDownBeatForClockTime(std::uint64_t samples) const
{
    return static_cast<double>(estimatedClockTimeSinceDownBeatForClockTime(samples)) / incomingSampleRate();
}

double DSPTempoTracker::estimatedTimeSinceDownBeatForNow() const
{
    // "Now" is the received count, which includes samples still waiting in the pre-buffer for
    // their hop to fill.
    return estimatedTimeSinceDownBeatForClockTime(receivedSamplesCount_.load());
}

double DSPTempoTracker::estimatedMeasureTimeForNow() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const double duration = lastEstimatedMeasureDuration_.load();
    if (!(duration > 0.0))
        return 0.0;
    // Holding the lock across both reads keeps the beat and the measure duration from the same
    // state. 5 seconds after the beat at 2 seconds per measure give 2.5.
    return estimatedTimeSinceDownBeatForNow() / duration;
}

void DSPTempoTracker::resetResults()
{
    // Declared before the guard, so they are destroyed after it: the last references to the old
    // results are dropped once the mutex is free.
    std::shared_ptr<DSPSignalBuffer> oldTempo, oldPhase;   // released after the lock
    std::lock_guard<std::recursive_mutex> guard(lock_);
    receivedSamplesCount_.store(0);
    processedSamplesCount_.store(0);
    lastDownbeatSampleTime_.store(0);
    parts_.preprocess->clearAllFilterStreamData();
    parts_.tempo->clearAllFilterStreamData();
    parts_.tempoBuffer->clearData();
    parts_.phase->clearStreamData();
    oldTempo.swap(tempoResults_);
    oldPhase.swap(phaseResults_);
    // With the counter at 0 the next estimate that differs replaces the kept tempo at once; the
    // flag below has the beat searched even if the tempo is confirmed.
    bpmStablizationCount_.store(0);
    needsRecomputeDownbeat_.store(true);
}

void DSPTempoTracker::recomputeDownbeat()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    needsRecomputeDownbeat_.store(true);
}

void DSPTempoTracker::switchToBPMAndSetDownbeat(float bpm)
{
    // The negated comparison also rejects NaN, while infinity passes it and is caught by the
    // second test.
    if (!(bpm >= 1.0f) || !std::isfinite(bpm))
        return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The received count makes this very moment the beat. The confirmation counter is not touched,
    // so later estimates can still move the tempo away once it has run down.
    lastDownbeatSampleTime_.store(receivedSamplesCount_.load());
    lastEstimatedBPM_.store(bpm);
    lastEstimatedMeasureDuration_.store(240.0f / bpm);
}

// Each accessor takes its own copy of the set, so pointers from two calls may belong to different
// sets if a rebuild happens in between. A pointer obtained earlier stays valid but then refers to
// the replaced object.
std::shared_ptr<DSPSignalBuffer> DSPTempoTracker::tempoPreBuffer() const { return parts().preBuffer; }
std::shared_ptr<DSPSignalBuffer> DSPTempoTracker::tempoBuffer() const { return parts().tempoBuffer; }
std::shared_ptr<DSPSignalFilterChain> DSPTempoTracker::tempoPreprocessFilters() const { return parts().preprocess; }
std::shared_ptr<DSPSignalFilterChain> DSPTempoTracker::tempoFilters() const { return parts().tempo; }
std::shared_ptr<DSPAutocorrelationFilter> DSPTempoTracker::autocorrelationFilter() const { return parts().autocorrelation; }
std::shared_ptr<DSPSignalPeakFinder> DSPTempoTracker::peakFinder() const { return parts().peakFinder; }
std::shared_ptr<DSPBPMHistogram> DSPTempoTracker::histogramFilter() const { return parts().histogram; }
std::shared_ptr<DSPBPMCorrelationFilter> DSPTempoTracker::bpmCorrelationFilter() const { return parts().correlation; }
std::shared_ptr<DSPPhaseDetectFilter> DSPTempoTracker::phaseDetectFilter() const { return parts().phase; }

std::shared_ptr<DSPSignalBuffer> DSPTempoTracker::tempoResults() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The pointer is copied under the lock because each estimate first resets and then replaces
    // it; it is null before the first estimate and while one is being computed.
    return tempoResults_;
}

std::shared_ptr<DSPSignalBuffer> DSPTempoTracker::phaseResults() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return phaseResults_;
}
