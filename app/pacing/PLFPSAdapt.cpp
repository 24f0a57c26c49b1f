/*
 * Decides whether a frame is due by comparing the clock with one stored due time. Polls go through
 * dueTest, which moves that time on only for an advancing call; setFPS and resetBaseTime set it to
 * now.
 */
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
    return fps_.load();
}

void PLFPSAdapt::setFPS(double fps)
{
    // NaN is caught first because clamp would pass it through.
    const double v = std::isnan(fps) ? 0.0 : std::clamp(fps, 0.0, kMaxFPS);
    std::lock_guard g(changeLock_);
    if (v == fps_.load())
        return;
    fps_.store(v);
    nextFrameDueTime_.store(clock_());
}

void PLFPSAdapt::resetBaseTime()
{
    std::lock_guard g(changeLock_);
    nextFrameDueTime_.store(clock_());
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
    const double now = clock_();
    const double t = std::isnan(tolerance) ? 0.0 : std::clamp(tolerance, 0.0, 0.5);
    double due = nextFrameDueTime_.load();
    for (;;) {
        // Read again on each try, since a failed exchange may mean a new rate came with the new
        // due time.
        const double fps = fps_.load();
        if (!std::isfinite(now) || fps == 0.0)
            return true;
        const double period = 1.0 / fps;
        // At 30 fps and tolerance 0.15 a frame is accepted from 5 ms before its due time.
        if (now < due - t * period)
            return false;
        if (!advance)
            return true;
        // Counting from the due time, not from now, keeps slightly early or late polls from
        // shifting the schedule.
        double next = due + period;
        if (now > next)
            next = now + period;   // drop what was missed
        // Another poller took this frame, or the rate changed: test again against what it left.
        if (nextFrameDueTime_.compare_exchange_weak(due, next))
            return true;
    }
}

double PLFPSAdapt::elapsedTimeSinceLastFrame() const
{
    const double due = nextFrameDueTime_.load();
    const double fps = fps_.load();
    if (fps == 0.0)
        return 0.0;
    const double now = clock_();
    // A frame taken early leaves due - period ahead of now, hence the floor of 0.
    return std::max(0.0, now - (due - 1.0 / fps));
}
