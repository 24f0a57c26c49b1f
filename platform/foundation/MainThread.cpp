#include "platform/foundation/MainThread.h"

#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Without an application object the main thread is the one that ran static initialisation.
const std::thread::id processMainThread = std::this_thread::get_id();
std::atomic<bool> warnedNoApp{false}, warnedAppGone{false};
// An application object was made: without one now, it has gone.
std::atomic<bool> appMade{false};

void warnNoApp()
{
    if (!warnedNoApp.exchange(true))
        PLLog("ERR: runOnMain without an application object; running work inline");
}

// Once the application object has gone, work another thread sends is dropped: no event loop
// will run it, and run on that thread it would meet what the main thread's teardown frees.
bool droppedAfterTheApp()
{
    if (!appMade.load() || QCoreApplication::instance() || std::this_thread::get_id() == processMainThread)
        return false;
    if (!warnedAppGone.exchange(true))
        PLLog("ERR: work sent to the main thread after the application object went is dropped");
    return true;
}

void runGuarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& ex) {
        PLLog("ERR: work sent to the main thread threw: %s", ex.what());
    } catch (...) {
        PLLog("ERR: work sent to the main thread threw");
    }
}

// Work waits in a queue of our own, under a std::mutex, and the main thread is only woken by
// name: the hand-over is then plainly ordered for the thread sanitizer, which cannot see Qt's
// own event-queue locking.
class MainDispatcher : public QObject {
    Q_OBJECT
public:
    static MainDispatcher* forApp(QCoreApplication* app)
    {
        static std::mutex lock;
        static QCoreApplication* owner = nullptr;
        static MainDispatcher* dispatcher = nullptr;   // lives as long as the process
        std::lock_guard<std::mutex> g(lock);
        if (owner != app || !dispatcher) {
            dispatcher = new MainDispatcher;
            dispatcher->moveToThread(app->thread());
            owner = app;
        }
        return dispatcher;
    }

    void enqueue(std::function<void()> fn)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            jobs_.push_back(std::move(fn));
            wake = !wakePending_;
            wakePending_ = true;
        }
        if (wake)
            QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

    Q_INVOKABLE void drain()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> g(lock_);
                if (jobs_.empty()) {
                    wakePending_ = false;
                    return;
                }
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            runGuarded(fn);
        }
    }

private:
    std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
    bool wakePending_ = false;
};

// The dispatcher is made on the main thread as the application object starts, so that no
// worker ever constructs it (and its thread affinity is plain to the thread sanitizer).
void makeDispatcherOnMain()
{
    MainDispatcher::forApp(QCoreApplication::instance());
    appMade.store(true);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(makeDispatcherOnMain)

bool isMainThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == processMainThread;
}

void runOnMain(std::function<void()> fn, bool inlineIfMain)
{
    if (!fn)
        return;
    if (inlineIfMain && isMainThread()) {
        runGuarded(fn);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (droppedAfterTheApp())
            return;
        // No event loop will ever run it: doing it now loses nothing.
        warnNoApp();
        runGuarded(fn);
        return;
    }
    MainDispatcher::forApp(app)->enqueue(std::move(fn));
}

void runOnMainSync(const std::function<void()>& fn)
{
    if (!fn)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (isMainThread() || !app) {
        if (!app && droppedAfterTheApp())
            return;
        if (!app)
            warnNoApp();
        runGuarded(fn);
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    MainDispatcher::forApp(app)->enqueue([&] {
        runGuarded(fn);
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return done; });
}

#include "MainThread.moc"
