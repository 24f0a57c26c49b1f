#include "platform/basics/PLHangWatchdog.h"

#include "platform/basics/PLCrashReportController.h"

#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The main thread's frames are written from its own signal handler into this file.
std::atomic<int> gFramesFd{-1};
std::atomic<bool> gFramesDone{false};

int framesSignal() { return SIGRTMIN + 7; }

void onFramesSignal(int)
{
    const int fd = gFramesFd.load();
    if (fd >= 0) {
        void* frames[128];
        const int n = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, n, fd);
    }
    gFramesDone.store(true);
}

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
        gFramesDone.store(false);
        gFramesFd.store(fd);
        if (::pthread_kill(mainThread, framesSignal()) == 0) {
            // A main thread blocked in a system call still takes the signal; one that never does
            // leaves the record without frames.
            for (int i = 0; i < 200 && !gFramesDone.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        gFramesFd.store(-1);
        writeText(fd, "maps:\n");
        PLCrashReportController::writeMemoryMap(fd);
        writeText(fd, gFramesDone.load() ? "end\n" : "(no frames)\nend\n");
        ::close(fd);
        hangs.fetch_add(1);
        PLLog("\t\terr: the main thread stalled for %lld s; recorded in %s", (long long)(stalledMs / 1000), qPrintable(path));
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
            if (stalled >= thresholdMs && !inStall) {
                inStall = true;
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
    if (!handlerSet) {
        // backtrace() allocates on its first call: not in the handler.
        void* warm[2];
        ::backtrace(warm, 2);
        struct sigaction action {};
        action.sa_handler = onFramesSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(framesSignal(), &action, nullptr);
        handlerSet = true;
    }
    QDir().mkpath(reportsFolder);
    auto w = std::make_unique<Watchdog>();
    w->folder = reportsFolder;
    w->thresholdMs = std::max(1, thresholdSeconds) * 1000;
    w->mainThread = ::pthread_self();
    w->lastBeat.store(nowMs());
    w->beat = new QTimer;
    w->beat->setInterval(std::min(1000, w->thresholdMs / 4));
    Watchdog* raw = w.get();
    QObject::connect(w->beat, &QTimer::timeout, [raw] { raw->lastBeat.store(nowMs()); });
    w->beat->start();
    w->thread = std::thread([raw] { raw->run(); });
    current() = std::move(w);
    return true;
}

void PLHangWatchdog::stop()
{
    std::unique_ptr<Watchdog> w = std::move(current());
    if (!w)
        return;
    {
        std::lock_guard g(w->lock);
        w->stopping = true;
    }
    w->wake.notify_all();
    w->thread.join();
    delete w->beat;
}

bool PLHangWatchdog::running()
{
    return bool(current());
}

int PLHangWatchdog::hangsRecorded()
{
    return current() ? current()->hangs.load() : 0;
}
