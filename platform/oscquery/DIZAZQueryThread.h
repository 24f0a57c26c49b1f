#pragma once
// The layer's one event-loop thread, "DIZAZQueryProtocol": every socket of the servers, clients
// and the HTTP client lives on it. Made on first use, stopped at exit.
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
} // namespace DIZAZQueryThread
