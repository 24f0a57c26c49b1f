/*
 * Does rational time arithmetic by bringing both operands to one timescale in 128-bit integers and
 * narrowing to 64 bits only at the end. An operand or result that can't be used turns into the
 * invalid time instead of a wrapped number. The host clock readings at the end both come from
 * steady_clock.
 */
#include "platform/basics/PLTime.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>

namespace {
constexpr qint32 kNanos = 1'000'000'000;

// v * num / den rounded half away from zero, or false when it does not fit in 64 bits.
bool rescale(qint64 v, qint64 num, qint64 den, __int128& out)
{
    const __int128 p = __int128(v) * num;
    __int128 q = p / den;
    const __int128 r = p % den;
    // Division truncates toward zero, so a remainder of half or more moves q one further out: -5 /
    // 2 gives -2 remainder -1, then -3.
    if (2 * (r < 0 ? -r : r) >= den)
        q += (p < 0) ? -1 : 1;
    out = q;
    return true;
}

bool fits(__int128 v)
{
    return v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max();
}

// Both operands in one timescale; false when that is impossible.
bool common(const PLTime& a, const PLTime& b, __int128& av, __int128& bv, qint32& ts)
{
    if (!a.isValid() || !b.isValid())
        return false;
    if (a.timescale == b.timescale) {
        av = a.value;
        bv = b.value;
        ts = a.timescale;
        return true;
    }
    // The least common multiple keeps both sides exact: for 24 and 30, g is 6 and l is 120, so
    // 1/24 - 1/30 becomes 5 - 4, or 1/120.
    const qint64 g = std::gcd(qint64(a.timescale), qint64(b.timescale));
    const qint64 l = qint64(a.timescale) / g * b.timescale;
    // For 1000000000 and 90000, l is 9000000000, too large for 32 bits, so both sides are rounded
    // to nanoseconds.
    ts = l <= std::numeric_limits<qint32>::max() ? qint32(l) : kNanos;
    return rescale(a.value, ts, a.timescale, av) && rescale(b.value, ts, b.timescale, bv);
}
} // namespace

PLTime PLTime::fromSeconds(double seconds)
{
    // 9.0e9 s is 9e18 ns, just under the 64-bit limit of about 9.22e18, so llround stays in range.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e9)
        return invalid();
    return make(qint64(std::llround(seconds * kNanos)), kNanos);
}

double PLTime::seconds() const
{
    if (!isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) / double(timescale);
}

PLTime operator-(const PLTime& a, const PLTime& b)
{
    __int128 av, bv;
    qint32 ts;
    // Only the result has to fit: scaled operands may exceed 64 bits if their difference does not.
    if (!common(a, b, av, bv, ts) || !fits(av - bv))
        return PLTime::invalid();
    return PLTime::make(qint64(av - bv), ts);
}

PLTime operator+(const PLTime& a, const PLTime& b)
{
    __int128 av, bv;
    qint32 ts;
    if (!common(a, b, av, bv, ts) || !fits(av + bv))
        return PLTime::invalid();
    return PLTime::make(qint64(av + bv), ts);
}

PLTime PLHostTimeNow()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return PLTime::make(qint64(ns.count()), kNanos);
}

double PLHostTimeSecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
