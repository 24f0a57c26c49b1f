#include "media/playback/avf/PLAVFStallLog.h"

#include <QtGlobal>

#include <atomic>

namespace {
// The last line of any item, so that holding layers log one line every few seconds.
constexpr qint64 kStallLogIntervalMs = 5000;
std::atomic<qint64> gLastStallLogMs{0};
}

bool PLAVFStallLog::due(bool held)
{
    const auto now = std::chrono::steady_clock::now();
    if (held) {
        coveredSince_ = now;
        return false;
    }
    if (now - coveredSince_ < std::chrono::seconds(1))
        return false;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    qint64 last = gLastStallLogMs.load();
    if ((last != 0 && ms - last < kStallLogIntervalMs) || !gLastStallLogMs.compare_exchange_strong(last, ms))
        return false;
    coveredSince_ = now;
    return true;
}
