#pragma once
// Collects the log lines written while it lives, so a test can check what was logged.
// Lines arrive from any thread; they are kept trimmed.
#include "platform/foundation/PLLogSink.h"

#include <QByteArray>
#include <QList>
#include <mutex>

class PLLogCapture {
public:
    PLLogCapture()
    {
        PLLogSetSink([this](const QByteArray& line) {
            std::lock_guard g(lock_);
            lines_.append(line.trimmed());
        });
    }
    ~PLLogCapture() { PLLogSetSink(nullptr); }
    PLLogCapture(const PLLogCapture&) = delete;
    PLLogCapture& operator=(const PLLogCapture&) = delete;

    // Lines that contain `text`.
    int count(const char* text) const
    {
        std::lock_guard g(lock_);
        int n = 0;
        for (const QByteArray& l : lines_)
            n += l.contains(text) ? 1 : 0;
        return n;
    }
    bool has(const char* text) const { return count(text) > 0; }
    // A line that is exactly `text`.
    bool hasLine(const char* text) const
    {
        std::lock_guard g(lock_);
        return lines_.contains(QByteArray(text));
    }
    int total() const
    {
        std::lock_guard g(lock_);
        return int(lines_.size());
    }

private:
    mutable std::mutex lock_;
    QList<QByteArray> lines_;
};
