#include "platform/oscquery/DIZAZQueryThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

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

void post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(context(), std::move(fn), Qt::QueuedConnection);
}

void runSync(const std::function<void()>& fn)
{
    if (isCurrent() || !thread()->isRunning()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context(), fn, Qt::BlockingQueuedConnection);
}

} // namespace DIZAZQueryThread
