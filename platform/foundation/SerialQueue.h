#pragma once
// A named serial queue ("com.palund.LayerAudioMixer", "DSProc"): blocks run one at a time, in
// submission order (delayed blocks when their time comes), on one worker thread of the queue's own.
// Destroying the queue runs what was already submitted, drops delayed blocks not yet due, and joins.
// A queue destroyed from one of its own blocks (its last owner let go there) cannot join itself: its
// worker finishes the same way on its own and ends. Any thread; a block that throws is
// logged.
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return state_->label; }
    void async(std::function<void()> fn);
    // Runs fn on the queue and waits; inline when called from the queue itself. Also returns when
    // fn throws (logged) or is dropped by a queue being destroyed.
    void sync(const std::function<void()>& fn);
    void asyncAfter(double seconds, std::function<void()> fn);
    bool isCurrent() const;   // called from this queue's worker

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    // Shared with the worker, so that a worker left running by a queue destroyed from its own
    // block never touches freed memory.
    struct State {
        QString label;
        std::mutex lock;
        std::condition_variable cv;
        std::vector<Item> items;   // kept as a heap ordered by (due, seq)
        std::uint64_t seq = 0;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);
    void push(Item item);

    std::shared_ptr<State> state_;
    std::thread worker_;
};
