/*
 * Decides under the lock, from a kind's last logged time, whether its next event gets a line; a
 * refusal leaves the caller's count untouched.
 */
#include "platform/lighting/ArtNetLogLimiter.h"

bool ArtNetLogLimiter::admit(int kind, Clock::time_point now, std::uint64_t* suppressed)
{
    if (kind < 0 || kind >= kKinds)
        return false;
    std::lock_guard g(lock_);
    Kind& k = kinds_[size_t(kind)];
    if (k.logged && now - k.last < interval_) {
        ++k.suppressed;
        return false;
    }
    if (suppressed)
        *suppressed = k.suppressed;
    k.logged = true;
    k.last = now;
    k.suppressed = 0;
    return true;
}
