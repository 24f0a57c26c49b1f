#include "platform/oscquery/DIZAZQueryThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

struct LayerThread {
    QThread thread;
    QObject* context = new QObject;

    LayerThread()
    {
        thread.setObjectName(QStringLiteral("DIZAZQueryProtocol"));
        context->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
        thread.start();
    }
    ~LayerThread()
    {
        thread.quit();
        thread.wait();
    }
};

LayerThread& layerThread()
{
    static LayerThread t;
    return t;
}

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
    if (isCurrent()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(context(), fn, Qt::BlockingQueuedConnection);
}

} // namespace DIZAZQueryThread
