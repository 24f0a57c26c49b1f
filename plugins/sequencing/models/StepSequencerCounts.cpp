/*
 * Turns loosely typed numbers into counts a caller can use: isNumber filters the type, cappedCount
 * drops the fraction, and capped brings the result into range, negatives becoming 0 without a log
 * line.
 */
#include "plugins/sequencing/models/StepSequencerCounts.h"

#include "platform/foundation/PLLog.h"

#include <cmath>

bool StepSequencerCounts::isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

int StepSequencerCounts::capped(long long count, int cap, const char* what, const char* caller)
{
    if (count < 0)
        return 0;
    if (count > cap) {
        PLLog("\t\terr: %s, %lld %s capped at %d", caller, count, what, cap);
        return cap;
    }
    return int(count);
}

std::optional<int> StepSequencerCounts::cappedCount(const QVariant& v, int cap, const char* what, const char* caller)
{
    if (!isNumber(v))
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // Values past 1e15 are replaced before the cast, which is undefined for a double out of range:
    // 1e300 becomes 10^15, then the cap.
    return capped(t > 1e15 ? 1000000000000000LL : t < -1e15 ? -1 : (long long)t, cap, what, caller);
}
