#pragma once
// Carries a holder's change calls (any thread, a render thread too) to its panel on the main
// thread, which may already be gone. The holder holds the relay weakly and marks a bit per
// change (1 << Change); the first mark after a drain queues one call of `apply` on the
// receiver's thread, which drains every bit marked until then. The panel detaches the relay
// before it dies; queued calls die with the receiver. Main thread for everything but mark.
#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>

class HolderChangeRelay {
public:
    HolderChangeRelay(QObject* receiver, std::function<void(int bits)> apply)
        : receiver_(receiver), apply_(std::move(apply))
    {
    }
    void mark(int bits);
    // The bits marked since the last drain, cleared.
    int take() { return pending_.exchange(0); }
    void detach();

private:
    std::mutex lock_;   // a leaf: receiver_
    QObject* receiver_;
    const std::function<void(int)> apply_;
    std::atomic<int> pending_{0};
};
