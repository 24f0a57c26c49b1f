/*
 * Keeps one process-wide flag and the time of the last lag, both atomic. Falling behind raises the
 * flag; it drops after more than five seconds without another lag.
 */
#include "media/playback/avf/PLAVFDecodeBudget.h"

#include "platform/foundation/PLLog.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>

namespace {
constexpr qint64 kWithinBudgetAfterMs = 5000;
std::atomic<bool> gOverBudget{false};
std::atomic<qint64> gLastBehindMs{0};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}

bool PLAVFDecodeBudget::over()
{
    return gOverBudget.load();
}

void PLAVFDecodeBudget::noteFellBehind(int playing)
{
    gLastBehindMs = steadyMs();
    if (!gOverBudget.exchange(true))
        PLLog("\t\tmovie decoding over budget (%d movies playing): layers skip frames evenly", playing);
}

void PLAVFDecodeBudget::noteMaybeWithin()
{
    // The exchange lets just one of several threads arriving together log the change.
    if (gOverBudget.load() && steadyMs() - gLastBehindMs.load() > kWithinBudgetAfterMs && gOverBudget.exchange(false))
        PLLog("\t\tmovie decoding within budget again");
}
