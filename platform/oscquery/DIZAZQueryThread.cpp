#include "platform/oscquery/DIZAZQueryThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// Never destroyed: servers and clients held in statics may still reach it at exit. The
// application's teardown stops the loop; later calls then run on the caller.
struct LayerThread {
    QThread thread;
    QObject* context = new QObject;

    LayerThread()
    {
        thread.setObjectName(QStringLiteral("DIZAZQueryProtocol"));
        context->moveToThread(&thread);
        thread.start();
        if (QCoreApplication::instance())
            qAddPostRoutine([] {
                layerThread().thread.quit();
                layerThread().thread.wait();
            });
    }
    static LayerThread& layerThread();
};

LayerThread& LayerThread::layerThread()
{
    static LayerThread* t = new LayerThread;
    return *t;
}

LayerThread& layerThread() { return LayerThread::layerThread(); }

} // namespace

namespace DIZAZQueryThread {

QThread* thread() { return &layerThread().thread; }
QObject* context() { return layerThread().context; }
bool isCurrent() { return QThread::currentThread() == thread(); }

// The work is handed over under a lock of our own rather than in Qt's event, so that the
// hand-over is plain to see (the thread sanitizer cannot look inside Qt); the event only wakes
// the loop, which runs everything queued in order.
namespace {

std::mutex queueLock;
std::deque<std::function<void()>> queue;

void drain()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard g(queueLock);
            if (queue.empty())
                return;
            fn = std::move(queue.front());
            queue.pop_front();
        }
        fn();
    }
}

} // namespace

void post(std::function<void()> fn)
{
    {
        std::lock_guard g(queueLock);
        queue.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(context(), drain, Qt::QueuedConnection);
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
