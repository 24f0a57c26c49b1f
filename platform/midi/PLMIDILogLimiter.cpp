/*
 * Decides under one lock, kind by kind, whether an event may be logged or is only counted.
 */
#include "platform/midi/PLMIDILogLimiter.h"

bool PLMIDILogLimiter::admit(int kind, Clock::time_point now, std::uint64_t* suppressed)
{
    if (kind < 0 || kind >= kKinds)
        return false;
    std::lock_guard g(lock_);
    Kind& k = kinds_[size_t(kind)];
    const bool newBurst = !k.seen || now - k.lastEvent >= quietGap_;
    k.seen = true;
    // Suppressed events move this too, so only a real pause ends a burst.
    k.lastEvent = now;
    if (!newBurst && now - k.lastLine < longBurst_) {
        ++k.suppressed;
        return false;
    }
    if (suppressed)
        *suppressed = k.suppressed;
    k.suppressed = 0;
    k.lastLine = now;
    return true;
}
