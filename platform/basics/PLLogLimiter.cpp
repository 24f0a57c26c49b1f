/*
 * Each event updates its kind's record under one lock, and the record's last event and last line
 * times decide whether it is logged or only counted.
 */
#include "platform/basics/PLLogLimiter.h"

#include <algorithm>

PLLogLimiter::PLLogLimiter(int kinds, Clock::duration maxLineInterval, Clock::duration quietGap)
    : maxLineInterval_(maxLineInterval), quietGap_(quietGap), kinds_(size_t(std::max(kinds, 0)))
{
}

bool PLLogLimiter::admit(int kind, Clock::time_point now, std::uint64_t* suppressed)
{
    if (kind < 0 || kind >= kinds())
        return false;
    std::lock_guard g(lock_);
    Kind& k = kinds_[size_t(kind)];
    const bool newBurst = !k.seen || now - k.lastEvent >= quietGap_;
    k.seen = true;
    // Refused events move this too, so a gap is measured from the latest event, not from the last
    // line.
    k.lastEvent = now;
    if (!newBurst && now - k.lastLine < maxLineInterval_) {
        ++k.suppressed;
        return false;
    }
    if (suppressed)
        *suppressed = k.suppressed;
    k.suppressed = 0;
    k.lastLine = now;
    return true;
}
