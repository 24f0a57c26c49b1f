/*
 * Turns each newly delivered timecode value into a movie time and cues it to the holder with a
 * velocity. consume() first updates the estimate of the source's speed, then maps the value
 * through wrap(), which leaves behind the direction and clamp flags that the velocity is built
 * from. The last value, its host time and followTime carry over between passes, so consume()
 * relies on seeing values in arrival order.
 */
#include "media/players/movie/MovieTimecodeFollow.h"

#include "media/playback/PLPlaybackClock.h"

#include <algorithm>
#include <cmath>

namespace {

// Host times are the program's steady clock, as the players' own.
double seconds(uint64_t ticks) { return PLPlaybackClock::hostSecondsForHostTime(ticks); }

} // namespace

double MovieTimecodeFollow::wrap(double t, double in, double out, int64_t loopMode)
{
    clampedBlack = false;
    clamped = false;
    const double span = out - in;
    // The negated test also catches a NaN span, which span <= 0 would let through to fmod.
    if (!(span > 0) || !std::isfinite(span))
        return in;
    // An infinite or NaN time has no place in the span: it pins the in point.
    const bool finite = std::isfinite(t);
    switch (loopMode) {
    case CutToBlack: {
        direction = 1;
        const bool outside = !finite || t < in || t > out;
        clamped = clampedBlack = outside;
        return finite ? std::clamp(t, in, out) : in;
    }
    case Loop: {
        direction = 1;
        if (!finite)
            return in;
        double g = std::fmod(t - in, span);
        if (g < 0)
            g += span;
        return std::min(in + g, out);
    }
    case ReversingLoop: {
        if (!finite) {
            direction = 1;
            return in;
        }
        // Folds t over a there-and-back period of two spans. With in 2, out 6 and t 9, g is 7,
        // past the span of 4, so the movie runs backwards at 6 - 3 = 3.
        double g = std::fmod(t - in, 2 * span);
        if (g < 0)
            g += 2 * span;
        if (g < span) {
            direction = 1;
            return in + g;
        }
        direction = -1;
        return std::max(out - (g - span), in);
    }
    default:
        direction = 1;
        clamped = !finite || t < in || t > out;
        return finite ? std::clamp(t, in, out) : in;
    }
}

double MovieTimecodeFollow::snappedSpeed() const
{
    if (std::abs(srcSpeed - 1) < kSnap)
        return 1;
    if (std::abs(srcSpeed + 1) < kSnap)
        return -1;
    if (std::abs(srcSpeed) < kSnap)
        return 0;
    return srcSpeed;
}

bool MovieTimecodeFollow::consume(const Input& input, uint64_t now, const Controls& c, MovieTimecodeFollowHolder& holder)
{
    if (!following)
        return false;
    const double v = input.value;
    const uint64_t h = input.hostTime;
    if (input.seq == 0 || input.seq == lastSeqConsumed)
        return false;
    lastSeqConsumed = input.seq;
    if (!std::isfinite(v))
        return false;   // the receiver drops these; never let one through to the holder

    const double prev = lastValue;
    const bool hasPrev = !std::isnan(prev);

    // The source's speed, smoothed; jumps and gaps leave it alone.
    if (!hasPrev) {
        srcSpeed = 1;
    } else {
        const double dt = seconds(h) - seconds(lastHostTime);
        if (dt > 0 && dt < kStaleSeconds) {
            const double s = (v - prev) / dt;
            // The weight grows with dt, so sparse and frequent values smooth alike over time: 0.04
            // s apart gives about 0.15.
            if (std::abs(s) <= kMaxMeasuredSpeed)
                srcSpeed += (s - srcSpeed) * (1 - std::exp(-4 * dt));
        }
    }
    lastHostTime = h;

    double m = 0;
    if (c.mode == Relative && hasPrev) {
        if (!c.paused) {
            // followTime is already folded, so on a backward leg it is unfolded before adding:
            // with in 2 and out 6, 3 becomes 9, which wrap() folds to 3 again.
            const double base = c.loopMode == ReversingLoop && direction < 0 ? 2 * c.out - followTime : followTime;
            followTime = wrap((v - prev) * c.rate + base, c.in, c.out, c.loopMode);
        }
        m = followTime;
    } else {
        m = wrap((v - c.tcStart) * c.rate + (c.rate >= 0 ? c.in : c.out), c.in, c.out, c.loopMode);
        followTime = m;
    }
    // Kept up even while paused, so relative mode doesn't jump by the paused stretch on resuming.
    lastValue = v;

    if (c.yieldToGesture) {
        followTime = holder.currentTime();
        return false;
    }
    if (c.paused && hasPrev)
        return false;
    // After a relock lastPushedValue is NaN, equal to nothing, so the next value gets through.
    if (v == lastPushedValue)
        return false;
    lastPushedValue = v;
    if (!std::isfinite(m))
        return false;

    const double age = seconds(now) - seconds(h);
    const bool stale = age > kStaleSeconds;
    const double velocity = c.paused || stale || clamped ? 0.0 : snappedSpeed() * c.rate * direction;
    if (!holder.isScratching())
        holder.beginScratching();
    holder.cueScratchToTimeInSeconds(m, stale ? now : h, velocity);
    return true;
}
