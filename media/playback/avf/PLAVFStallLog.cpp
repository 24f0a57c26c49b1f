/*
 * Decides when a movie item without a frame for its playhead may log, and builds the text. Two
 * limits apply: `due` times one object's own uncovered second, and an atomic shared by the process
 * spaces out the lines of different items. `line` formats the state it is given and touches
 * neither.
 */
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
    // Zero means no line yet. With the last line at 10000 ms, 14999 is refused and 15000 passes.
    // When two threads pass that test together the exchange lets one win; the loser leaves
    // coveredSince_ alone, so its next call can try again at once.
    if ((last != 0 && ms - last < kStallLogIntervalMs) || !gLastStallLogMs.compare_exchange_strong(last, ms))
        return false;
    coveredSince_ = now;
    return true;
}

QByteArray PLAVFStallLog::line(const State& s)
{
    const double fd = s.frameDuration;
    // Seconds to frames: 0.5 s at a frameDuration of 1/30 prints as 15.0.
    const auto f = [fd](double t) { return QByteArray::number(t / fd, 'f', 1); };
    const PLAVFItemTransport& t = s.transport;
    QByteArray line = "\t\tmovie item: no frame for the playhead for 1 s (times in frames): playhead " + f(s.playhead) + " rate "
                      + QByteArray::number(t.rate(), 'f', 2) + " anchor " + f(t.anchorTime()) + " loop " + f(t.loopStart())
                      + "-" + f(t.loopEnd()) + " mode " + QByteArray::number(int(t.loopMode())) + " cache ";
    line += !s.cache.active ? QByteArray("none")
                            : f(s.cache.lo) + "-" + f(s.cache.hi) + " (" + QByteArray::number(s.cached) + ")";
    line += " block " + (s.block.active ? f(s.block.lo) + "-" + f(s.block.hi) : QByteArray("none"));
    // The QByteArray on the right makes this a string concatenation; two bare literals cannot be
    // added.
    if (s.block.active)
        line += (s.block.pastWrap ? " past wrap" : "") + QByteArray(s.blockOld ? " old" : "");
    line += " plan " + (s.plan.active ? f(s.need) + " keep " + f(s.plan.lo) + "-" + f(s.plan.hi) : QByteArray("none"));
    if (s.plan.pastWrap)
        line += " past wrap";
    const PLAVFKeyFrameIndex::DecoderAt& d = s.decoder;
    line += " decoded " + (d.haveDecoded ? f(d.lastDecoded) : QByteArray("none")) + " seek " + f(d.lastSeekNeed)
            + (s.seekOld ? " (old)" : "") + (d.positioned ? " positioned" : "") + (d.atEnd ? " at end" : "");
    if (s.stuck)
        line += " stuck at " + f(s.stuckNeed);
    return line;
}
