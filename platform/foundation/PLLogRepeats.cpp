/*
 * Keeps one entry per message key and decides under a mutex whether a line is written, only
 * counted, or written with its count. log() formats the text and hands it to logLine(), which
 * gathers its output in locals and passes it to PLLog after unlocking; flush() works the same way.
 * Reporting a count restarts that entry's interval.
 */
#include "platform/foundation/PLLogRepeats.h"

#include "platform/foundation/PLLog.h"

#include <QString>

#include <algorithm>
#include <cstdarg>

// At least one key is kept, since eviction dereferences the smallest element of entries_ and an
// empty list has none. Without a clock function the steady clock is used.
PLLogRepeats::PLLogRepeats(Clock::duration interval, int keys, Now now)
    : interval_(interval), keys_(std::max(keys, 1)), now_(std::move(now))
{
}

PLLogRepeats::~PLLogRepeats() { flush(); }

PLLogRepeats& PLLogRepeats::shared()
{
    // Held through a pointer, so no destructor flushes it at exit; counts still pending then need
    // a flush().
    static PLLogRepeats* repeats = new PLLogRepeats(std::chrono::seconds(60), 32);
    return *repeats;
}

void PLLogRepeats::log(const char* format, ...)
{
    if (!format)
        return;
    QByteArray fmt(format);
    fmt.replace("%@", "%s");   // as PLLog reads it
    va_list args;
    va_start(args, format);
    const QByteArray line = QString::vasprintf(fmt.constData(), args).toUtf8();
    va_end(args);
    logLine(line, line);
}

QByteArray PLLogRepeats::countLine(const Entry& e, Clock::time_point now)
{
    // Shown as at least 1 s, so that repeats within one second do not read as 0 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - e.lastLine).count();
    return e.line + " [repeated " + QByteArray::number(qulonglong(e.repeats)) + (e.repeats == 1 ? " time" : " times")
           + " in " + QByteArray::number(std::max<qint64>(seconds, 1)) + " s]";
}

void PLLogRepeats::logLine(const QByteArray& key, const QByteArray& rawLine)
{
    QByteArray line = rawLine;
    while (line.endsWith('\n'))
        line.chop(1);
    QByteArray out[2];   // at most an evicted message's count and this line
    int lines = 0;
    {
        std::lock_guard g(lock_);
        const Clock::time_point now = now_ ? now_() : Clock::now();
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        if (it != entries_.end()) {
            it->line = line;
            // Renewed by repeats that are only counted too, so a message that keeps coming is not
            // the first to be evicted.
            it->lastUse = now;
            if (now - it->lastLine < interval_) {
                ++it->repeats;
                return;
            }
            if (it->repeats > 0) {
                // This call is a repeat as well: at one a second and 60 s, 59 were counted and
                // this makes 60.
                ++it->repeats;
                out[lines++] = countLine(*it, now);
            } else {
                out[lines++] = line;
            }
            it->repeats = 0;
            it->lastLine = now;
        } else {
            if (entries_.size() >= keys_) {
                auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                               [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
                if (oldest->repeats > 0)
                    out[lines++] = countLine(*oldest, now);
                entries_.erase(oldest);
            }
            entries_.append({key, line, now, now, 0});
            out[lines++] = line;
        }
    }
    // Done without the lock: PLLog runs its sink on this thread, and a sink logging through this
    // object would block on the mutex.
    for (int i = 0; i < lines; ++i)
        PLLog("%s", out[i].constData());
}

void PLLogRepeats::flush()
{
    QList<QByteArray> out;
    {
        std::lock_guard g(lock_);
        const Clock::time_point now = now_ ? now_() : Clock::now();
        for (Entry& e : entries_) {
            if (e.repeats == 0)
                continue;
            out.append(countLine(e, now));
            e.repeats = 0;
            // A repeat soon after a flush is therefore counted, not written.
            e.lastLine = now;
        }
    }
    for (const QByteArray& l : out)
        PLLog("%s", l.constData());
}
