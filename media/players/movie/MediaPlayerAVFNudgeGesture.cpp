/*
 * Turns pushes given in seconds into smooth motion: addPushOfSeconds queues them, advanceToTime
 * returns the distance gained since its previous call and drops finished pushes, and speedAtTime
 * reads the combined rate without changing anything. Overlapping pushes add up.
 */
#include "media/players/movie/MediaPlayerAVFNudgeGesture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double ScratchNudgeGesture::easedPosition(double u)
{
    constexpr double pi = std::numbers::pi;
    if (u <= 0)
        return 0;
    if (u >= 1)
        return 1;
    // Both curves give 0.25 at u = 0.25, where easedSpeed, their derivative, peaks at 2; change
    // the two functions together.
    if (u < 0.25)
        return u - std::sin(4 * pi * u) / (4 * pi);
    return u + (0.75 / pi) * std::sin((u - 0.25) * pi / 0.75);
}

double ScratchNudgeGesture::easedSpeed(double u)
{
    constexpr double pi = std::numbers::pi;
    if (u > 0 && u < 0.25)
        return 1 - std::cos(4 * pi * u);
    if (u >= 0.25 && u < 1)
        return 1 + std::cos((u - 0.25) * pi / 0.75);
    return 0;
}

void ScratchNudgeGesture::addPushOfSeconds(double seconds, double atTime)
{
    if (seconds == 0 || !std::isfinite(seconds) || !std::isfinite(atTime))
        return;
    if (count_ == kMaxPushes) {
        // Full: the last push carries the amount over what it has left to deliver.
        Push& last = pushes_[count_ - 1];
        // With half delivered, adding 1 raises seconds by 2, so the remaining half brings the
        // extra 1.
        const double remaining = 1 - last.done;
        if (remaining > 0.05)
            last.seconds += seconds / remaining;
        return;
    }
    const double a = std::abs(seconds);
    Push& p = pushes_[count_++];
    p.start = atTime;
    // As easedSpeed peaks at 2, the a / 15 floor caps a push's speed at 30: 15 seconds take 1 s,
    // while 1 second takes 0.5 s.
    p.duration = std::max(a * 2 / 30, std::clamp(a / 2, 0.12, 0.85));
    p.seconds = seconds;
    p.done = 0;
}

double ScratchNudgeGesture::advanceToTime(double t)
{
    double d = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        Push p = pushes_[i];
        const double u = (t - p.start) / p.duration;
        const double f = easedPosition(u);
        d += (f - p.done) * p.seconds;
        p.done = f;
        // Unfinished pushes slide down in place, keeping their order.
        if (!(u >= 1))
            pushes_[kept++] = p;
    }
    count_ = kept;
    return d;
}

double ScratchNudgeGesture::speedAtTime(double t) const
{
    double v = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Push& p = pushes_[i];
        v += easedSpeed((t - p.start) / p.duration) * p.seconds / p.duration;
    }
    return v;
}
