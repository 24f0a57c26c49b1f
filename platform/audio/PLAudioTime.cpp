#include "platform/audio/PLAudioTime.h"

#include "platform/basics/PLTime.h"

#include <algorithm>
#include <cmath>

double PLAudioTime::hostTimeNow()
{
    return PLHostTimeSecondsNow();
}

double PLAudioTime::hostTimeOfIOTime(const PLAudioTime* time)
{
    return time ? time->hostTime() : 0;
}

PLAudioTime PLAudioTime::timeWithHostTime(double hostTime)
{
    PLAudioTime t;
    if (std::isfinite(hostTime)) {
        t.hostTime_ = hostTime;
        t.hostTimeValid_ = true;
    }
    return t;
}

PLAudioTime PLAudioTime::timeWithSampleTime(int64_t sampleTime, double sampleRate)
{
    PLAudioTime t;
    if (std::isfinite(sampleRate) && sampleRate > 0) {
        t.sampleTime_ = sampleTime;
        t.sampleRate_ = sampleRate;
        t.sampleTimeValid_ = true;
    }
    return t;
}

PLAudioTime PLAudioTime::timeWithHostTime(double hostTime, int64_t sampleTime, double sampleRate)
{
    PLAudioTime t = timeWithSampleTime(sampleTime, sampleRate);
    const PLAudioTime h = timeWithHostTime(hostTime);
    t.hostTime_ = h.hostTime_;
    t.hostTimeValid_ = h.hostTimeValid_;
    return t;
}

namespace {
// The regression's slope takes over from the nominal rate between these times after a lock.
constexpr double kTrustFromSeconds = 1.0;
constexpr double kTrustedAfterSeconds = 3.0;
constexpr double kSettleSeconds = 1.0;
} // namespace

double PLAudioSampleClock::lock(int64_t sampleTime, double sampleRate, double arrived)
{
    locked_ = true;
    rate_ = sampleRate;
    sample_ = lockSample_ = sampleTime;
    time_ = lockTime_ = arrived;
    secondsPerFrame_ = 1.0 / sampleRate;
    weight_ = 1.0;
    meanFrames_ = meanSeconds_ = framesFrames_ = framesSeconds_ = 0;
    return arrived;
}

// Hot: called from every output and input callback, laid out with their code.
[[gnu::hot]] double PLAudioSampleClock::hostTimeOfBuffer(int64_t sampleTime, double sampleRate, double arrived)
{
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || !std::isfinite(arrived))
        return arrived;
    if (!locked_ || sampleRate != rate_ || sampleTime < sample_ || double(sampleTime - sample_) > sampleRate)
        return lock(sampleTime, sampleRate, arrived);
    const int64_t frames = sampleTime - sample_;
    if (frames == 0)
        return time_;
    const double predicted = time_ + double(frames) * secondsPerFrame_;
    if (std::fabs(arrived - predicted) > kRelockSeconds)
        return lock(sampleTime, sampleRate, arrived);

    // Exponentially forgetting least squares, kept centred so that hours of samples lose nothing.
    const double span = double(frames) / sampleRate;
    if (span != keepSpan_) {   // buffers mostly keep their length: the same factor again
        keepSpan_ = span;
        keep_ = std::exp(-span / kMemorySeconds);
    }
    const double keep = keep_;
    const double x = double(sampleTime - lockSample_), y = arrived - lockTime_;
    const double weight = keep * weight_ + 1.0;
    const double dx = x - meanFrames_, dy = y - meanSeconds_;
    const double share = keep * weight_ / weight;
    meanFrames_ += dx / weight;
    meanSeconds_ += dy / weight;
    framesFrames_ = keep * framesFrames_ + dx * dx * share;
    framesSeconds_ = keep * framesSeconds_ + dx * dy * share;
    weight_ = weight;
    const double nominal = 1.0 / sampleRate;
    const double slope = framesFrames_ > 0 ? std::clamp(framesSeconds_ / framesFrames_, 0.9 * nominal, 1.1 * nominal) : nominal;

    const double line = lockTime_ + meanSeconds_ + slope * (x - meanFrames_);
    // The times close on the line over about a second: the line's own end moves with every
    // callback, and following it buffer by buffer would let the scatter through as a wavering rate.
    const double pull = (line - predicted) * std::min(1.0, span / kSettleSeconds);
    time_ = predicted + std::clamp(pull, -kMaxStep * span, kMaxStep * span);
    sample_ = sampleTime;
    const double trust = std::clamp((x / sampleRate - kTrustFromSeconds) / (kTrustedAfterSeconds - kTrustFromSeconds), 0.0, 1.0);
    secondsPerFrame_ = nominal + trust * (slope - nominal);
    return time_;
}

PLAudioTime PLAudioSampleClock::timeOfBuffer(const PLAudioTime& time)
{
    if (!time.isHostTimeValid() || !time.isSampleTimeValid())
        return time;
    return PLAudioTime::timeWithHostTime(hostTimeOfBuffer(time.sampleTime(), time.sampleRate(), time.hostTime()),
                                         time.sampleTime(), time.sampleRate());
}
