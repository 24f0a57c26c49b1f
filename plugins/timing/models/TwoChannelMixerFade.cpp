/*
 * Runs one timed linear fade: start records the ends and the start time, and step, fed the
 * caller's clock, yields values until one finishes the fade and clears the running flag.
 */
#include "plugins/timing/models/TwoChannelMixerFade.h"

#include <cmath>
#include <utility>

void TwoChannelMixerFade::start(double from, std::optional<double> to, double now)
{
    std::lock_guard g(lock_);
    startVal_ = from;
    // A NaN or infinite target counts as missing, so the previous end value stands.
    if (to && std::isfinite(*to))
        endVal_ = *to;
    startTime_ = now;
    running_ = true;
}

bool TwoChannelMixerFade::stop()
{
    std::lock_guard g(lock_);
    return std::exchange(running_, false);
}

bool TwoChannelMixerFade::running() const
{
    std::lock_guard g(lock_);
    return running_;
}

double TwoChannelMixerFade::startValue() const
{
    std::lock_guard g(lock_);
    return startVal_;
}

double TwoChannelMixerFade::endValue() const
{
    std::lock_guard g(lock_);
    return endVal_;
}

std::optional<TwoChannelMixerFade::Step> TwoChannelMixerFade::step(double now, double duration, double minEnv, double maxEnv)
{
    std::lock_guard g(lock_);
    if (!running_)
        return std::nullopt;
    Step s;
    const double t = now - startTime_;
    // The negated test also catches a NaN duration and keeps zero out of the division below.
    if (t > duration || !(duration > 0.0)) {
        s.value = endVal_;
        s.finished = true;
    } else {
        // From 0.2 to 0.6 over 4 s, t = 1 gives 0.3.
        s.value = startVal_ + (endVal_ - startVal_) * t / duration;
    }
    if (s.value <= minEnv) {
        s.value = minEnv;
        s.finished = true;
    } else if (s.value >= maxEnv) {
        s.value = maxEnv;
        s.finished = true;
    }
    if (s.finished)
        running_ = false;
    return s;
}

double TwoChannelMixerLaw::volumeFor(double opacity, double minEnv, double maxEnv)
{
    // Opacity is not clamped: on an envelope of 0 to 2, 0.25 gives 0.5 but 1.5 gives 3.
    return minEnv + opacity * (maxEnv - minEnv);
}
