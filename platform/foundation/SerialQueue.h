#pragma once
// A named serial queue ("com.palund.LayerAudioMixer", "DSProc"): blocks run one at a time, in
// submission order (delayed blocks when their time comes), on one worker thread of the queue's own.
// Destroying the queue runs what was already submitted, drops delayed blocks not yet due, and joins;
// never destroy a queue from one of its own blocks. Any thread; a block that throws is logged.
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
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
    void run();

    QString label_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Item> items_;   // kept as a heap ordered by (due, seq)
    std::uint64_t seq_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};
