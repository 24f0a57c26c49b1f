#pragma once
// A log line that may repeat (a save that fails on every change, a render step that fails on
// every frame, a library that complains about every packet) written once, then counted: the
// first line of a message goes to PLLog at once; its repeats within `interval` are only counted,
// and the first repeat after the interval writes the line again with the count
// ("… [repeated 59 times in 60 s]"). A new message is written at once. Several messages are
// followed side by side (the `keys` most recent ones), so two alternating messages do not defeat
// it; a message that falls out of that set, and flush() or the destructor, write its count.
//
// A message is its text, or an explicit key (a C library's format string, so that lines that
// differ only in their numbers count as repeats; the count line shows the newest text).
// Any thread: one short lock, PLLog called after it is released. The clock is injectable for
// tests.
//
//     PLLogRepeats::shared().log("ERR: cannot save %s: %s", path, why);
#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

class PLLogRepeats {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit PLLogRepeats(Clock::duration interval = std::chrono::seconds(60), int keys = 8, Now now = {});
    ~PLLogRepeats();   // flushes
    // The program's own (60 s, 32 messages), never destroyed so that code running at exit may use it.
    static PLLogRepeats& shared();
    PLLogRepeats(const PLLogRepeats&) = delete;
    PLLogRepeats& operator=(const PLLogRepeats&) = delete;

    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logLine(const QByteArray& key, const QByteArray& line);
    // Writes the counts of repeats not reported yet.
    void flush();

private:
    struct Entry {
        QByteArray key, line;
        Clock::time_point lastLine{}, lastUse{};
        std::uint64_t repeats = 0;   // since lastLine
    };
    static QByteArray countLine(const Entry& e, Clock::time_point now);

    const Clock::duration interval_;
    const int keys_;
    const Now now_;
    std::mutex lock_;   // entries_
    QList<Entry> entries_;
};
