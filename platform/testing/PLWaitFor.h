#pragma once
// Waits in tests until a condition holds or a time limit passes; true when it held. On the thread
// of the application object the Qt events are processed between looks, so that work queued to the
// main thread (runOnMain, queued calls, timers) goes on meanwhile; on any other thread it sleeps a
// little. The limit is a generous bound for a slow machine, never a claim about speed.
// PLWaitFor([] { return false; }, limit) runs the events for that long.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <thread>

template <class Pred, class Rep = long long, class Period = std::milli>
bool PLWaitFor(Pred&& done, std::chrono::duration<Rep, Period> limit = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
