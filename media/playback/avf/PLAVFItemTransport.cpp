/*
 * Turns host clock time into a playhead inside the item and tells which frames playback reaches
 * next when a loop wraps or turns back. Everything is worked out from the last anchor (rate, item
 * time, host time) and the loop settings. The loop tests go through inLoop(), so a still rate or a
 * playhead outside the loop points gets plain linear behaviour. The range and distance queries
 * depend on the sign of the current rate.
 */
#include "media/playback/avf/PLAVFItemTransport.h"

#include <algorithm>
#include <cmath>

void PLAVFItemTransport::setAnchor(double rate, double timeSeconds, double hostSeconds)
{
    if (rate > kStillRate) {
        heading_ = 1;
    } else if (rate < -kStillRate) {
        heading_ = -1;
    } else {
        const double eps = frameDuration_ * 0.01;
        // Read with the old rate and anchor, so this must come before they are replaced below. A
        // still jump of under a hundredth of a frame keeps the previous heading.
        const double from = itemTime(hostSeconds), to = std::clamp(timeSeconds, 0.0, duration_);
        if (to > from + eps)
            heading_ = 1;
        else if (to < from - eps)
            heading_ = -1;
    }
    rate_ = rate;
    anchorTime_ = timeSeconds;
    anchorHost_ = hostSeconds;
}

void PLAVFItemTransport::setLoop(double startSeconds, double endSeconds, LoopMode mode)
{
    loopStart_ = startSeconds;
    loopEnd_ = endSeconds;
    loopMode_ = mode;
}

double PLAVFItemTransport::itemTime(double hostSeconds) const
{
    double t = unwrappedTime(hostSeconds);
    if (!std::isfinite(t))
        return 0.0;
    // As the player's clock wraps or turns: it re-anchors a moment later, at the time this gives.
    const double len = loopEnd_ - loopStart_;
    // Tests the anchor, not t: play anchored outside the loop runs on without wrapping. Looping 2
    // to 5, t = 9 gives 2 + fmod(7, 3) = 3.
    if (wraps(anchorTime_)) {
        if (rate_ > 0 && t >= loopEnd_)
            t = loopStart_ + std::fmod(t - loopStart_, len);
        else if (rate_ < 0 && t < loopStart_)
            t = loopEnd_ - std::fmod(loopEnd_ - t, len);
    } else if (loopMode_ == LoopMode::Palindrome && inLoop(anchorTime_)) {
        if (rate_ > 0 && t > loopEnd_) {
            // A period is there and back: looping 2 to 5, t = 6 gives u = 4, one past len, so 4 on
            // the way back.
            const double u = std::fmod(t - loopStart_, 2 * len);
            t = u > len ? loopEnd_ - (u - len) : loopStart_ + u;
        } else if (rate_ < 0 && t < loopStart_) {
            const double u = std::fmod(loopEnd_ - t, 2 * len);
            t = u > len ? loopStart_ + (u - len) : loopEnd_ - u;
        }
    }
    return std::clamp(t, 0.0, duration_);
}

bool PLAVFItemTransport::inLoop(double playhead) const
{
    return std::abs(rate_) > kStillRate && withinPoints(playhead);
}

bool PLAVFItemTransport::withinPoints(double playhead) const
{
    const double eps = frameDuration_ * 0.01;
    return loopMode_ != LoopMode::None && loopEnd_ - loopStart_ >= 2 * frameDuration_ && playhead >= loopStart_ - eps
           && playhead <= loopEnd_ + eps;
}

bool PLAVFItemTransport::wraps(double playhead) const
{
    return loopMode_ == LoopMode::Loop && inLoop(playhead);
}

bool PLAVFItemTransport::loopFits(double playhead, int capacity) const
{
    if (!inLoop(playhead))
        return false;
    // The 0.01 keeps rounding noise from adding a frame: 90.001 still counts as 90.
    const int frames = int(std::ceil((loopEnd_ - loopStart_) / frameDuration_ - 0.01));
    return frames + 2 <= capacity;
}

bool PLAVFItemTransport::pastTurn(double playhead, int capacity, double* lo, double* hi) const
{
    if (loopMode_ != LoopMode::Palindrome || !inLoop(playhead))
        return false;
    const double fd = frameDuration_;
    // At least 8 frames, but two short of the loop; a two-frame loop therefore leaves an empty
    // range and returns false.
    const double reach = std::min(std::max(8, capacity / 2 - 2) * fd, loopEnd_ - loopStart_ - 2 * fd);
    if (rate_ > 0) {
        *lo = std::max(loopStart_, loopEnd_ - reach);
        *hi = loopEnd_;
    } else {
        *lo = loopStart_;
        *hi = loopStart_ + reach;
    }
    return *hi > *lo;
}

bool PLAVFItemTransport::pastWrap(double playhead, double reach, double* lo, double* hi) const
{
    const double fd = frameDuration_;
    if (!wraps(playhead))
        return false;
    // Never into the frames the playhead is on: a short loop holds them already.
    if (rate_ > 0) {
        // What is left of the reach after the loop's end: looping 2 to 5 at 4.5 with reach 1, the
        // range is 2 to 2.5. It is negative while the end is out of reach, which makes the result
        // false.
        const double past = std::min(reach - (loopEnd_ - playhead), playhead - loopStart_ - 2 * fd);
        *lo = loopStart_;
        *hi = std::min(loopStart_ + past, loopEnd_ - fd * 0.01);
    } else {
        const double past = std::min(reach - (playhead - loopStart_), loopEnd_ - playhead - 2 * fd);
        *hi = std::min(loopEnd_ - fd * 0.5, duration_);
        *lo = std::max(loopEnd_ - past, loopStart_);
    }
    return *hi > *lo;
}

// Distance in playing order: looping 2 to 5 forwards at 4.8, a frame at 2.1 is 0.3 away, not 2.7.
// Frames within two frame lengths of the playhead keep the plain distance.
double PLAVFItemTransport::playDistance(double playhead, double pts, int capacity) const
{
    const double fd = frameDuration_;
    if (wraps(playhead)) {
        if (rate_ > 0 && pts < playhead - 2 * fd && pts + fd > loopStart_)
            return (loopEnd_ - playhead) + std::max(0.0, pts - loopStart_);
        if (rate_ < 0 && pts > playhead + 2 * fd && pts < loopEnd_)
            return (playhead - loopStart_) + (loopEnd_ - pts);
    }
    double lo = 0, hi = 0;
    if (pastTurn(playhead, capacity, &lo, &hi) && pts + fd > lo && pts < hi) {
        if (rate_ > 0 && pts < playhead - 2 * fd)
            return (loopEnd_ - playhead) + (loopEnd_ - pts);
        if (rate_ < 0 && pts > playhead + 2 * fd)
            return (playhead - loopStart_) + (pts - loopStart_);
    }
    return std::abs(pts - playhead);
}
