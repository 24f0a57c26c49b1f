#include "ui/items/slider/SliderSmoothing.h"

#include "platform/basics/PLStopwatch.h"

#include <cmath>

namespace {
double steadySeconds()
{
    static const PLStopwatch origin;
    return origin.timeSinceStart();
}
} // namespace

void SliderSmoothing::setClock(Clock clock)
{
    std::lock_guard lock(lock_);
    clock_ = std::move(clock);
    clockStarted_ = false;
}

double SliderSmoothing::duration() const
{
    std::lock_guard lock(lock_);
    return duration_;
}

bool SliderSmoothing::followsGlobal() const
{
    std::lock_guard lock(lock_);
    return followsGlobal_;
}

bool SliderSmoothing::setDuration(double seconds)
{
    std::lock_guard lock(lock_);
    if (followsGlobal_ || duration_ == seconds)
        return false;
    duration_ = seconds;
    return true;
}

bool SliderSmoothing::setFollowsGlobal(bool follow, double globalSeconds)
{
    std::lock_guard lock(lock_);
    if (followsGlobal_ == follow)
        return false;
    followsGlobal_ = follow;
    if (follow)
        duration_ = globalSeconds;
    return true;
}

bool SliderSmoothing::globalDurationChanged(double seconds)
{
    std::lock_guard lock(lock_);
    if (followsGlobal_)
        duration_ = seconds;
    return followsGlobal_;
}

bool SliderSmoothing::active() const
{
    std::lock_guard lock(lock_);
    return active_;
}

bool SliderSmoothing::request(double v, const std::atomic<double>& value, const Clamp& clamp)
{
    std::lock_guard lock(lock_);
    const double cur = value.load();
    // A request the envelope holds at the current value has nowhere to ramp to.
    if (duration_ > 0.0 && v != cur && clamp(v) != cur) {
        if (!clock_)
            clock_ = steadySeconds;
        // At rest also when a skip-smoothing set moved the value off the last destination.
        const bool atRest = !active_ || cur == destVal_;
        active_ = true;
        if (atRest) {   // a ramp at rest starts afresh
            startVal_ = cur;
            startTime_ = clock_();
            clockStarted_ = true;
            lastTimeChecked_ = 0.0;
        }
        destVal_ = v;
        return true;
    }
    destVal_ = v;
    active_ = false;
    return false;
}

std::optional<double> SliderSmoothing::step(const std::atomic<double>& value, const Clamp& clamp)
{
    std::lock_guard lock(lock_);
    if (!active_)
        return std::nullopt;
    const double cur = value.load();
    // The value cannot pass the envelope: the ramp ends where the envelope holds it, or it would
    // never arrive and fire the target on every tick.
    const double dest = clamp(destVal_);
    if (duration_ <= 0.0 || !clock_ || !clockStarted_ || cur == dest) {
        active_ = false;
        return std::nullopt;
    }
    const double now = clock_() - startTime_;
    const double step = (now - lastTimeChecked_) / duration_;
    const double distance = std::fabs(cur - dest);
    lastTimeChecked_ = now;
    if (step > distance) {
        active_ = false;
        return destVal_;   // the set clamps it and keeps the request for a wider envelope
    }
    return cur > dest ? cur - step : cur + step;
}

double SliderSmoothing::base(const std::atomic<double>& value) const
{
    std::lock_guard lock(lock_);
    return active_ ? destVal_ : value.load();
}

void SliderSmoothing::stopAt(double v)
{
    std::lock_guard lock(lock_);
    destVal_ = v;
    active_ = false;
}

void SliderSmoothing::addToSnapshot(QVariantMap& snapshot) const
{
    std::lock_guard lock(lock_);
    if (followsGlobal_)
        snapshot.insert(QStringLiteral("glSmth"), true);
    else if (duration_ != 0.0)
        snapshot.insert(QStringLiteral("smth"), duration_);
}

bool SliderSmoothing::isDefault() const
{
    std::lock_guard lock(lock_);
    return !followsGlobal_ && duration_ == 0.0;
}
