#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogSink.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <atomic>
#include <thread>
#include <utility>

namespace {
std::mutex sinkLock;
std::shared_ptr<PLLogSink> sink;
std::atomic<bool> echo{true};

QByteArray formatLine(const char* format, va_list args)
{
    // Objective-C style "%@" becomes "%s"; callers pass the description's UTF-8.
    QByteArray fmt(format);
    fmt.replace("%@", "%s");
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt.constData(), copy);
    va_end(copy);
    if (n < 0)
        return QByteArray(format);
    if (n < int(sizeof small))
        return QByteArray(small, n);
    QByteArray big(n + 1, Qt::Uninitialized);
    std::vsnprintf(big.data(), big.size(), fmt.constData(), args);
    big.chop(1);
    return big;
}
} // namespace

void PLLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QByteArray line = formatLine(format, args);
    va_end(args);
    if (!line.endsWith('\n'))
        line.append('\n');

    std::shared_ptr<PLLogSink> s;
    {
        std::lock_guard<std::mutex> g(sinkLock);
        s = sink;
    }
    if (!s || echo.load())
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (s)
        (*s)(line);
}

void PLLogSetSink(PLLogSink newSink)
{
    std::shared_ptr<PLLogSink> old;
    {
        std::lock_guard<std::mutex> g(sinkLock);
        old = std::exchange(sink, newSink ? std::make_shared<PLLogSink>(std::move(newSink)) : nullptr);
    }
    // Another thread may still be inside the old sink: its owner frees what it captures once this
    // returns (a test's capture going out of scope while a backend's thread logs).
    while (old && old.use_count() > 1)
        std::this_thread::yield();
}

void PLLogSetEchoToStderr(bool on) { echo.store(on); }
