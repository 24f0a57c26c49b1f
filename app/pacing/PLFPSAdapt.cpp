#include "app/pacing/PLFPSAdapt.h"

#include <algorithm>
#include <cmath>

PLFPSAdapt::PLFPSAdapt(PLSecondsClock clock)
    : clock_(clock ? std::move(clock) : PLSecondsClock(&PLHostTimeSecondsNow))
{
    nextFrameDueTime_ = clock_();
}

std::shared_ptr<PLFPSAdapt> PLFPSAdapt::create(PLSecondsClock clock)
{
    return std::make_shared<PLFPSAdapt>(std::move(clock));
}

double PLFPSAdapt::fps() const
{
    std::lock_guard g(lock_);
    return fps_;
}

void PLFPSAdapt::setFPS(double fps)
{
    const double v = std::isnan(fps) ? 0.0 : std::clamp(fps, 0.0, kMaxFPS);
    std::lock_guard g(lock_);
    if (v == fps_)
        return;
    fps_ = v;
    nextFrameDueTime_ = clock_();
}

void PLFPSAdapt::resetBaseTime()
{
    std::lock_guard g(lock_);
    nextFrameDueTime_ = clock_();
}

bool PLFPSAdapt::timeForAnotherFrameWithTolerance(double tolerance)
{
    return dueTest(tolerance, true);
}

bool PLFPSAdapt::immutableTimeForAnotherFrameWithTolerance(double tolerance)
{
    return dueTest(tolerance, false);
}

bool PLFPSAdapt::dueTest(double tolerance, bool advance)
{
    std::lock_guard g(lock_);
    const double now = clock_();
    if (!std::isfinite(now) || fps_ == 0.0)
        return true;
    const double t = std::isnan(tolerance) ? 0.0 : std::clamp(tolerance, 0.0, 0.5);
    const double period = 1.0 / fps_;
    if (now < nextFrameDueTime_ - t * period)
        return false;
    if (advance) {
        nextFrameDueTime_ += period;
        if (now > nextFrameDueTime_)
            nextFrameDueTime_ = now + period;   // drop what was missed
    }
    return true;
}

double PLFPSAdapt::elapsedTimeSinceLastFrame() const
{
    std::lock_guard g(lock_);
    if (fps_ == 0.0)
        return 0.0;
    const double now = clock_();
    return std::max(0.0, now - (nextFrameDueTime_ - 1.0 / fps_));
}
