#pragma once
// SIGTERM, SIGINT and SIGHUP reach the normal termination path instead of killing the process:
// the handler only writes the signal's number into a pipe (async-signal-safe), and a socket
// notifier on the thread that made this object reads it there and calls `onSignal`.
// One at a time in a process: making a second one while the first lives installs nothing.
// Built and destroyed on main (the thread that runs the event loop); destruction puts back the
// handlers that were there before.
#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    static const int kSignals[3];   // SIGTERM, SIGINT, SIGHUP

    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool installed() const { return installed_; }

private:
    void readPipe();

    std::function<void(int)> onSignal_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;   // child of this
    bool installed_ = false;
};
