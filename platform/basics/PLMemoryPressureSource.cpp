/*
 * Arms a kernel pressure trigger by writing its bounds to the pressure file, then keeps that
 * descriptor open in a Qt notifier. Each activation re-reads the file through a second,
 * short-lived descriptor and compares the new total with the previous one before the handler is
 * called. Parsing and comparison touch no file, so they work on plain text and numbers.
 */
#include "platform/basics/PLMemoryPressureSource.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kPressurePath[] = "/proc/pressure/memory";

std::optional<qint64> readSomeStalledMicroseconds()
{
    const int fd = ::open(kPressurePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[256];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    return PLMemoryPressureSource::someStalledMicroseconds(QByteArrayView(text, n));
}

} // namespace

std::optional<qint64> PLMemoryPressureSource::someStalledMicroseconds(QByteArrayView text)
{
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        if (!line.startsWith("some "))
            continue;
        const qsizetype at = line.indexOf("total=");
        if (at < 0)
            return std::nullopt;
        bool ok = false;
        // Skips the six characters of "total=". A number followed by other text fails to parse and
        // gives nullopt.
        const qint64 total = line.mid(at + 6).trimmed().toLongLong(&ok);
        return ok && total >= 0 ? std::optional<qint64>(total) : std::nullopt;
    }
    return std::nullopt;
}

bool PLMemoryPressureSource::stalledEnough(std::optional<qint64> before, std::optional<qint64> now)
{
    // Unreadable counters leave the kernel's word standing.
    if (!before || !now)
        return true;
    return *now - *before >= kStallMicroseconds;
}

bool PLMemoryPressureSource::start(QObject* owner, std::function<void()> handler)
{
    const int fd = ::open(kPressurePath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray trigger =
        "some " + QByteArray::number(kStallMicroseconds) + ' ' + QByteArray::number(kWindowMicroseconds);
    // The + 1 sends the terminating NUL as well, after "some 200000 2000000".
    if (::write(fd, trigger.constData(), size_t(trigger.size()) + 1) < 0) {
        ::close(fd);
        return false;
    }
    // The kernel fires a new trigger once within its first window whatever the stall; each event is
    // weighed against the stall counted since the last look.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(handler), last = readSomeStalledMicroseconds()]() mutable {
                         const std::optional<qint64> now = readSomeStalledMicroseconds();
                         const bool real = stalledEnough(last, now);
                         // Moves on even when the event is dropped, so small stalls don't add up:
                         // two events, each 120000 after the last reading, are both ignored.
                         last = now;
                         if (real)
                             handler();
                     });
    // The trigger lasts as long as its descriptor, so the descriptor is closed only when the
    // notifier goes, at the latest with its owner.
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    return true;
}
