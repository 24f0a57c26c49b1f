/*
 * Turns overlapping nudges into playhead movement, one tick at a time. Pushes wait in a packed
 * array. Each advance evaluates their eased fractions at the given time and pays out only what was
 * gained since the last call, so tick spacing doesn't change a push's total. The speed query reads
 * the same pushes without altering them.
 */
#include "ui/items/slider/ScratchNudgeGesture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}

double ScratchNudgeGesture::pushFractionAt(double x)
{
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    if (x < 0.25)
        return x - std::sin(4 * kPi * x) / (4 * kPi);
    // The sine vanishes at both ends, giving 0.25 and 1, and both pieces have slope 2 where they
    // meet, so speed doesn't jump.
    return x + (0.75 / kPi) * std::sin(kPi * (x - 0.25) / 0.75);
}

double ScratchNudgeGesture::pushSpeedAt(double x)
{
    if (std::isnan(x) || x <= 0 || x >= 1)
        return 0;
    if (x < 0.25)
        return 1 - std::cos(4 * kPi * x);
    return 1 + std::cos(kPi * (x - 0.25) / 0.75);
}

double ScratchNudgeGesture::pushDurationForSeconds(double s)
{
    const double a = std::abs(s);
    double b = std::min(0.5 * a, 0.85);
    b = std::max(b, 0.12);
    // Peak speed is 2 * a / duration, so this term holds a new push to 30 seconds per second: 30 s
    // takes 2 s.
    return std::max(2 * a / 30, b);
}

void ScratchNudgeGesture::addPushOfSeconds(double seconds, double atTime)
{
    if (seconds == 0 || !std::isfinite(seconds) || !std::isfinite(atTime))
        return;
    if (pushCount_ == kMaxPushes) {
        // Full: the newest push delivers the amount with what it has left.
        Push& last = pushes_[kMaxPushes - 1];
        const double remaining = 1 - last.doneFraction;
        // Only the undelivered part of distance still pays out, hence the division; the threshold
        // keeps the added distance under 20 times the amount.
        if (remaining > 0.05)
            last.distance += seconds / remaining;
        return;
    }
    Push& p = pushes_[pushCount_++];
    p.start = atTime;
    p.duration = pushDurationForSeconds(seconds);
    p.distance = seconds;
    p.doneFraction = 0;
}

double ScratchNudgeGesture::advanceToTime(double t)
{
    double moved = 0;
    int kept = 0;
    for (int i = 0; i < pushCount_; ++i) {
        Push p = pushes_[i];
        const double x = (t - p.start) / p.duration;
        const double f = pushFractionAt(x);
        moved += (f - p.doneFraction) * p.distance;
        p.doneFraction = f;
        // Compacting in place keeps the order, so the last slot stays the newest push.
        if (x < 1)
            pushes_[kept++] = p;
    }
    pushCount_ = kept;
    return moved;
}

double ScratchNudgeGesture::speedAtTime(double t) const
{
    double v = 0;
    for (int i = 0; i < pushCount_; ++i) {
        const Push& p = pushes_[i];
        v += pushSpeedAt((t - p.start) / p.duration) * p.distance / p.duration;
    }
    return v;
}
