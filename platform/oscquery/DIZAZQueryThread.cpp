#include "platform/oscquery/DIZAZQueryThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIRX_OSCQUERY_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MIRX_OSCQUERY_TSAN 1
#endif
#if defined(MIRX_OSCQUERY_TSAN)
#include <sanitizer/tsan_interface.h>
// Qt is not built with the thread sanitizer, so an event's trip through its queue is a hand-over
// the sanitizer cannot see: these say it happened. Empty in any other build.
#define MIRX_TSAN_RELEASE(p) __tsan_release(const_cast<void*>(static_cast<const void*>(p)))
#define MIRX_TSAN_ACQUIRE(p) __tsan_acquire(const_cast<void*>(static_cast<const void*>(p)))
#else
#define MIRX_TSAN_RELEASE(p) ((void)(p))
#define MIRX_TSAN_ACQUIRE(p) ((void)(p))
#endif

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

// The work is handed over under a lock of our own rather than in Qt's event, so that the
// hand-over is plain to see (the thread sanitizer cannot look inside Qt); the event only wakes
// the loop, which runs everything queued in order. A plain event rather than a queued call:
// a queued functor is written here and read there by code inlined on both sides, with Qt's
// queue between them where no annotation can reach.
std::mutex queueLock;
std::deque<std::function<void()>> queue;

void drain()
{
    std::deque<std::function<void()>> batch;
    for (;;) {
        {
            std::lock_guard g(queueLock);
            if (queue.empty())
                return;
            batch.swap(queue);
        }
        for (auto& fn : batch)
            fn();
        batch.clear();
    }
}

QEvent::Type wakeType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// Lives on the thread; its wake event runs what is queued.
class Waker : public QObject {
protected:
    bool event(QEvent* e) override
    {
        MIRX_TSAN_ACQUIRE(e);
        if (e->type() != wakeType())
            return QObject::event(e);
        drain();
        return true;
    }
};

std::atomic<bool> layerThreadMade{false};

// Never destroyed: servers and clients held in statics may still reach it at exit. The program's
// quit stops the loop (stopForQuit), any program at exit; later calls then run on the caller.
struct LayerThread {
    QThread thread;
    QObject* context = new QObject;
    QObject* waker = new Waker;

    LayerThread()
    {
        thread.setObjectName(QStringLiteral("DIZAZQueryProtocol"));
        context->moveToThread(&thread);
        waker->moveToThread(&thread);
        thread.start();
        std::atexit([] { DIZAZQueryThread::stopForQuit(); });
    }
    static LayerThread& layerThread();
};

LayerThread& LayerThread::layerThread()
{
    static LayerThread* t = [] {
        auto* made = new LayerThread;
        layerThreadMade.store(true);
        return made;
    }();
    return *t;
}

LayerThread& layerThread() { return LayerThread::layerThread(); }

} // namespace

namespace DIZAZQueryThread {

QThread* thread() { return &layerThread().thread; }
QObject* context() { return layerThread().context; }
bool isCurrent() { return QThread::currentThread() == thread(); }

void stopForQuit()
{
    if (!layerThreadMade.load())
        return;
    QThread& t = layerThread().thread;
    if (&t == QThread::currentThread())
        return;
    t.quit();
    t.wait();
}

void post(std::function<void()> fn)
{
    bool wasEmpty = false;
    {
        std::lock_guard g(queueLock);
        wasEmpty = queue.empty();
        queue.push_back(std::move(fn));
    }
    // A queue that held work already has a wake on its way, and the drain runs to empty: a burst
    // (the LISTEN stream's packets) costs one event, not one each.
    if (!wasEmpty)
        return;
    auto* wake = new QEvent(wakeType());
    MIRX_TSAN_RELEASE(wake);
    QCoreApplication::postEvent(layerThread().waker, wake);
}

void runSync(const std::function<void()>& fn)
{
    if (isCurrent() || !thread()->isRunning()) {
        fn();
        return;
    }
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        fn();
        std::lock_guard g(lock);
        done = true;
        cv.notify_all();
    });
    std::unique_lock g(lock);
    cv.wait(g, [&] { return done; });
}

} // namespace DIZAZQueryThread
