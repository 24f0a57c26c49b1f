/*
 * Notices when the main thread's event loop stops turning and leaves a text record of where it
 * stood. A timer on that loop stores the time of its last beat, and a second thread compares it
 * with the clock about once a second. When the gap reaches the threshold, that thread signals the
 * main thread, whose handler copies registers and raw stack into fixed globals. The watchdog's
 * thread then turns the copy into text, so all work that allocates or opens files stays out of the
 * handler. An atomic state decides which of the two threads may touch the copy.
 */
#include "platform/basics/PLHangWatchdog.h"

#include "platform/basics/PLCrashReportController.h"

#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>

#include <ucontext.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The frames signal's claim on the copy below: the watchdog arms it, the handler takes it
// (Armed->Writing) and releases it (Done); a handler that never ran is disarmed (Armed->Idle).
enum FramesState : int { Idle, Armed, Writing, Done };
// Only the move from Armed to Writing lets the handler touch the copy, so a signal that arrives
// after disarming finds Idle and returns without writing. The release store of Done pairs with the
// acquire load in takeFrames, which makes the plain globals below readable there.
std::atomic<int> gFramesState{Idle};
std::atomic<void (*)()> gHandlerHook{nullptr};

constexpr std::size_t kStackWindow = 64 * 1024;
constexpr int kMaxFrames = 64;
// The main thread's stack, from its lowest address to its top (recorded at install).
std::uintptr_t gStackLow = 0, gStackTop = 0;
alignas(16) unsigned char gStackCopy[kStackWindow];
std::uintptr_t gCopiedPc = 0, gCopiedSp = 0;
std::size_t gCopiedBytes = 0;

// A function rather than a constant, because glibc works out SIGRTMIN at run time.
int framesSignal() { return SIGRTMIN + 7; }

// Async-signal-safe and lock-free: the main thread may hold any lock (the unwinder's among them).
void onFramesSignal(int, siginfo_t*, void* context)
{
    // The signal can land between a failed system call and the interrupted code's look at errno,
    // so the value is put back at the end.
    const int savedErrno = errno;
    int expected = Armed;
    if (gFramesState.compare_exchange_strong(expected, Writing)) {
        if (void (*hook)() = gHandlerHook.load())
            hook();
        const auto* uc = static_cast<const ucontext_t*>(context);
        std::uintptr_t pc = 0, sp = 0;
#if defined(__x86_64__)
        pc = std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
        sp = std::uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
        pc = std::uintptr_t(uc->uc_mcontext.pc);
        sp = std::uintptr_t(uc->uc_mcontext.sp);
#endif
        std::size_t n = 0;
        // A stack pointer outside the recorded range, or a range never recorded (both bounds 0),
        // copies nothing; the program counter is still kept.
        if (sp >= gStackLow && sp < gStackTop) {
            // Stops at the stack's top, since reading past it could fault, and rounds down to
            // whole words. With 8-byte pointers and 1005 bytes left, 1000 are copied; with 200000
            // left, the full 65536.
            n = std::min<std::size_t>(kStackWindow, gStackTop - sp) & ~(sizeof(void*) - 1);
            std::memcpy(gStackCopy, reinterpret_cast<const void*>(sp), n);
        }
        gCopiedPc = pc;
        gCopiedSp = sp;
        gCopiedBytes = n;
        gFramesState.store(Done, std::memory_order_release);
    }
    errno = savedErrno;
}

// The executable mappings of the process, read on the watchdog's thread.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> executableRanges()
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> out;
    FILE* f = std::fopen("/proc/self/maps", "re");
    // With no ranges, no stack word counts as code and the record lists the program counter alone.
    if (!f)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long start = 0, end = 0;
        char perms[8] = {};
        // The width 7 leaves room for the terminator in perms; a line that doesn't parse into all
        // three fields is skipped.
        if (std::sscanf(line, "%lx-%lx %7s", &start, &end, perms) == 3 && std::strchr(perms, 'x'))
            out.emplace_back(start, end);
    }
    std::fclose(f);
    return out;
}

// The copied program counter, then the copied words that point into code, in stack order.
QByteArray scannedFrames()
{
    const auto ranges = executableRanges();
    auto inCode = [&ranges](std::uintptr_t a) {
        for (const auto& [lo, hi] : ranges)
            if (a >= lo && a < hi)
                return true;
        return false;
    };
    QByteArray out;
    int count = 0;
    auto add = [&](const char* what, std::uintptr_t a) {
        out += QByteArray(what) + "[0x" + QByteArray::number(qulonglong(a), 16) + "]\n";
        ++count;
    };
    if (gCopiedPc)
        add("pc ", gCopiedPc);
    // The program counter counts towards kMaxFrames, so at most 63 stack words follow it. The scan
    // goes up from the stack pointer, which puts the innermost calls first.
    for (std::size_t at = 0; at + sizeof(std::uintptr_t) <= gCopiedBytes && count < kMaxFrames;
         at += sizeof(std::uintptr_t)) {
        std::uintptr_t word;
        std::memcpy(&word, gStackCopy + at, sizeof word);
        if (inCode(word))
            add("stack ", word);
    }
    return out;
}

// A write may take only part of the text, so it goes on from where the last one ended. An error
// other than EINTR drops the rest without a report.
void writeText(int fd, const QByteArray& text)
{
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

struct Watchdog {
    QString folder;
    int thresholdMs = 0;
    pthread_t mainThread{};
    std::atomic<std::int64_t> lastBeat{0};
    std::atomic<int> hangs{0};
    QTimer* beat = nullptr;
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;

    // Also reached at exit when nobody stopped it (a launch torn down without its steps): a
    // joinable thread left to its destructor would end the process by std::terminate.
    ~Watchdog()
    {
        halt();
        // The beat lives on main's event loop; once the application is gone it is left alone.
        if (QCoreApplication::instance())
            delete beat;
    }
    // May be called twice: stop calls it and the destructor calls it again, when the thread is no
    // longer joinable. A record being written is finished first, because the join waits for it.
    void halt()
    {
        {
            // Set under the lock so that the change can't fall between run's test of the flag and
            // its wait, where the notification would be lost.
            std::lock_guard g(lock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void record(std::int64_t stalledMs)
    {
        const QString path =
            QDir(folder).filePath(QStringLiteral("hang-%1-%2.txt").arg(::getpid()).arg(hangs.load() + 1));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            PLLog("\t\terr: could not write the hang record %s", qPrintable(path));
            return;
        }
        writeText(fd, "Mirx\ncrash: hang\nstalled: " + QByteArray::number(stalledMs / 1000) + " s\nbacktrace:\n");
        writeText(fd, takeFrames());
        writeText(fd, "maps:\n");
        PLCrashReportController::writeMemoryMap(fd);
        writeText(fd, "end\n");
        ::close(fd);
        // Raised only once the file is closed, so hangsRecorded counts finished records, and a
        // failed open leaves the number free for the next stall.
        hangs.fetch_add(1);
        PLLog("\t\terr: the main thread stalled for %lld s; recorded in %s", (long long)(stalledMs / 1000), qPrintable(path));
        PLHangWatchdog::pruneHangReports(folder);
    }

    // Signals the main thread and waits (bounded) for its copy. A handler still copying past the
    // bound keeps the copy: its frames are dropped and no later stall arms it until it is done.
    QByteArray takeFrames()
    {
        // Done is also a free state here: a handler that finished after an earlier call gave up
        // leaves it behind. Only Writing refuses the claim.
        int expected = Idle;
        if (!gFramesState.compare_exchange_strong(expected, Armed)) {
            expected = Done;
            if (!gFramesState.compare_exchange_strong(expected, Armed))
                return "(no frames: the last copy is still being taken)\n";
        }
        if (::pthread_kill(mainThread, framesSignal()) == 0) {
            // A main thread blocked in a system call still takes the signal.
            for (int i = 0; i < 200 && gFramesState.load() != Done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Succeeds only if the handler has not begun within the 2 s above (200 waits of 10 ms). If
        // it has begun, up to 1 s more is allowed for it to finish.
        expected = Armed;
        if (gFramesState.compare_exchange_strong(expected, Idle))
            return "(no frames)\n";
        for (int i = 0; i < 100 && gFramesState.load() == Writing; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (gFramesState.load(std::memory_order_acquire) != Done)
            return "(no frames: the main thread's copy took too long)\n";
        QByteArray frames = scannedFrames();
        // Given back only after the scan, as the text is built from the shared copy.
        gFramesState.store(Idle);
        return frames.isEmpty() ? QByteArray("(no frames)\n") : frames;
    }

    void run()
    {
        bool inStall = false;
        std::unique_lock g(lock);
        while (!stopping) {
            wake.wait_for(g, std::chrono::seconds(1));
            if (stopping)
                break;
            const std::int64_t stalled = nowMs() - lastBeat.load();
            // The flag keeps one long stall to one record. With a threshold of 20000 ms and a look
            // each second, the record gives the length when noticed, about 20 to 21 s, not the
            // stall's final length.
            if (stalled >= thresholdMs && !inStall) {
                inStall = true;
                // Unlocked because a record can take seconds; halt can set the flag meanwhile, and
                // the loop tests it again after relocking.
                g.unlock();
                record(stalled);
                g.lock();
            } else if (stalled < thresholdMs && inStall) {
                inStall = false;
                PLLog("\t\tthe main thread answers again");
            }
        }
    }
};

// The function's static is destroyed at a normal exit, which runs the destructor of a watchdog
// still in place.
std::unique_ptr<Watchdog>& current()
{
    static std::unique_ptr<Watchdog> w;
    return w;
}

} // namespace

bool PLHangWatchdog::start(const QString& reportsFolder, int thresholdSeconds)
{
    if (current())
        return false;
    static bool handlerSet = false;
    // Done once per process and left in place by stop. The default action of a real-time signal
    // ends the process, so a late one must still find the handler.
    if (!handlerSet) {
        pthread_attr_t attr;
        if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
            void* low = nullptr;
            size_t size = 0;
            if (::pthread_attr_getstack(&attr, &low, &size) == 0) {
                gStackLow = std::uintptr_t(low);
                gStackTop = gStackLow + size;
            }
            ::pthread_attr_destroy(&attr);
        }
        struct sigaction action {};
        action.sa_sigaction = onFramesSignal;
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(framesSignal(), &action, nullptr);
        handlerSet = true;
    }
    QDir().mkpath(reportsFolder);
    auto w = std::make_unique<Watchdog>();
    w->folder = reportsFolder;
    // Zero or negative seconds become one second.
    w->thresholdMs = std::max(1, thresholdSeconds) * 1000;
    w->mainThread = ::pthread_self();
    // The first beat is set before the thread starts; a value of 0 would read as a stall as long
    // as the clock's whole count.
    w->lastBeat.store(nowMs());
    w->beat = new QTimer;
    // Several beats fit in a threshold: 1 s gives a beat every 250 ms, and 20 s gives min(1000,
    // 5000), so 1000 ms.
    w->beat->setInterval(std::min(1000, w->thresholdMs / 4));
    // Moving the unique_ptr later does not move the object, so both lambdas may hold its address;
    // the destructor joins the thread and deletes the timer before the members go.
    Watchdog* raw = w.get();
    QObject::connect(w->beat, &QTimer::timeout, [raw] { raw->lastBeat.store(nowMs()); });
    w->beat->start();
    w->thread = std::thread([raw] { raw->run(); });
    current() = std::move(w);
    return true;
}

void PLHangWatchdog::stop()
{
    // Taken out first, so running() is already false while the thread ends. The object, with its
    // timer and count, goes when this returns.
    std::unique_ptr<Watchdog> w = std::move(current());
    if (w)
        w->halt();
}

bool PLHangWatchdog::running()
{
    return bool(current());
}

int PLHangWatchdog::hangsRecorded()
{
    return current() ? current()->hangs.load() : 0;
}

void PLHangWatchdog::pruneHangReports(const QString& folder, int keep)
{
    QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("hang-*.txt")}, QDir::Files);
    std::sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        // Newest first; equal times fall back to the name in descending order, so the outcome
        // doesn't depend on the directory's listing.
        return a.lastModified() != b.lastModified() ? a.lastModified() > b.lastModified() : a.fileName() > b.fileName();
    });
    // A negative keep counts as 0 and removes every match.
    for (qsizetype i = std::max(0, keep); i < found.size(); ++i)
        QFile::remove(found[i].filePath());
}

void PLHangWatchdog::setHandlerHookForTesting(void (*hook)())
{
    gHandlerHook.store(hook);
}
