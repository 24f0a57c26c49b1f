#pragma once
// The layer's one event-loop thread, "DIZAZQueryProtocol": every socket of the servers, clients
// and the HTTP client lives on it. Made on first use; stopped by the program's quit, else at exit.
#include <QObject>
#include <functional>

class QThread;

namespace DIZAZQueryThread {
QThread* thread();
// A context object living on the thread, for connections and timers.
QObject* context();
bool isCurrent();
// Runs `fn` on the thread: queued, or waiting for it (at once when already there).
void post(std::function<void()> fn);
void runSync(const std::function<void()>& fn);
// Ends the thread's loop and joins it (not from the thread; nothing when it was never made):
// later work posted to it is dropped, work run in sync runs on the caller.
void stopForQuit();
} // namespace DIZAZQueryThread
