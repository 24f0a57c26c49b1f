/*
 * Writes a crash record from inside a dying process. install prepares what the handlers need while
 * the process is still healthy: the path, the header, an alternate stack and a loaded backtrace. A
 * fatal signal or std::terminate then leads to writeReport, which uses these static buffers and
 * plain system calls, and the process ends as it would have without the handlers. The section
 * order and the closing "end" line are what PLCrashRecord::parse relies on.
 */
#include "platform/basics/PLCrashReportController.h"

#include <QByteArray>
#include <QDir>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathMax = 4096;
constexpr size_t kHeaderMax = 2048;
constexpr int kMaxFrames = 128;

std::atomic<bool> gInstalled{false};
std::atomic<bool> gWriting{false};   // one report per process: a crash inside the handler only re-raises
// Filled by install before the handlers are set and not changed afterwards, so a handler can read
// both buffers without allocating or locking.
char gPath[kPathMax];
char gHeader[kHeaderMax];
size_t gHeaderLength = 0;
std::terminate_handler gPreviousTerminate = nullptr;

// write may take only part of the data, so the loop goes on from there. An error other than an
// interruption drops the rest.
void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        length -= size_t(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// Decimal or hexadecimal without printf (not async-signal-safe).
void writeNumber(int fd, unsigned long long value, unsigned base)
{
    // Digits are filled in from the end: 11 in base 10 puts "1" at index 31, then "1" at 30, and
    // two bytes are written. The do loop makes 0 come out as "0". A 64-bit value needs at most 20
    // decimal digits.
    char buffer[32];
    int i = sizeof buffer;
    do {
        const unsigned digit = unsigned(value % base);
        buffer[--i] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value && i > 0);
    writeAll(fd, buffer + i, sizeof buffer - size_t(i));
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// sig 0 means no signal: the signal and address lines are left out, and the reader keeps its
// zeros.
void writeReport(const char* what, int sig, const void* address)
{
    if (gWriting.exchange(true))
        return;
    const int fd = ::open(gPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, gHeader, gHeaderLength);
    writeText(fd, "crash: ");
    writeText(fd, what);
    if (sig) {
        writeText(fd, "\nsignal: ");
        writeNumber(fd, unsigned(sig), 10);
        writeText(fd, " (");
        writeText(fd, signalName(sig));
        writeText(fd, ")\naddress: 0x");
        writeNumber(fd, reinterpret_cast<unsigned long long>(address), 16);
    }
    writeText(fd, "\nbacktrace:\n");
    void* frames[kMaxFrames];
    // The _fd variant on the next line writes straight to the file, where backtrace_symbols would
    // allocate.
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "maps:\n");
    PLCrashReportController::writeMemoryMap(fd);
    writeText(fd, "end\n");   // a report without it was cut short by a second fault
    ::close(fd);
}

void onFatalSignal(int sig, siginfo_t* info, void*)
{
    // The signal is blocked while its handler runs, so the raise below takes effect as the handler
    // returns.
    writeReport("fatal signal", sig, info ? info->si_addr : nullptr);
    // SA_RESETHAND put the default action back: the re-raised signal ends the process as it
    // would have without us.
    ::raise(sig);
}

void onTerminate()
{
    writeReport("std::terminate", 0, nullptr);
    // abort's SIGABRT then finds gWriting set and only re-raises.
    if (gPreviousTerminate)
        gPreviousTerminate();
    // Reached when there was no earlier handler, or when it returned.
    std::abort();
}

// Cuts text that is too long and ends it with a zero byte: 5000 bytes into a capacity of 4096 keep
// the first 4095.
void copyInto(char* target, size_t capacity, const QByteArray& text)
{
    const size_t n = std::min(size_t(text.size()), capacity - 1);
    std::memcpy(target, text.constData(), n);
    target[n] = '\0';
}

} // namespace

bool PLCrashReportController::install(const QString& reportsFolder, const QString& version, const QString& email)
{
    // A second call changes nothing; the first folder, version and email stay in force.
    if (gInstalled.exchange(true))
        return false;
    QDir().mkpath(reportsFolder);
    copyInto(gPath, kPathMax, QDir(reportsFolder).filePath(QStringLiteral("crash-%1.txt").arg(::getpid())).toLocal8Bit());
    // A line break in the email would start a new header line for the reader, so it becomes a
    // space.
    QByteArray header = "Mirx " + version.toUtf8() + "\nemail: " + email.toUtf8().replace('\n', ' ') + "\n";
    copyInto(gHeader, kHeaderMax, header);
    gHeaderLength = std::strlen(gHeader);

    // The alternate stack stays for the life of the process.
    static char* altStack = new char[std::max<size_t>(SIGSTKSZ, 64 * 1024)];
    // A stack overflow leaves no room for a handler on the normal stack. sigaltstack applies to
    // the calling thread.
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
    ::sigaltstack(&stack, nullptr);

    // backtrace() loads libgcc on its first call, which allocates: do it now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // Other fatal signals stay deliverable during the handler; a nested one finds gWriting set and
    // just re-raises.
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
    gPreviousTerminate = std::set_terminate(onTerminate);
    return true;
}

bool PLCrashReportController::installed() { return gInstalled.load(); }

QString PLCrashReportController::reportPath() { return QString::fromLocal8Bit(gPath); }

// Copies through a stack buffer, without allocating, so the signal handler can call it. The
// descriptor stays open for the caller.
void PLCrashReportController::writeMemoryMap(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(maps, buffer, sizeof buffer)) > 0)
        writeAll(fd, buffer, size_t(n));
    ::close(maps);
}
