#pragma once
// The file manager's operation queues: each runs its operations, oldest first, on at most
// `maxConcurrentOperationCount` worker threads of its own, which start when work arrives and stay
// for the queue's life. A suspended or held queue starts nothing new (running operations finish). A
// cancelled operation that has not started leaves the queue at once; one that runs is only
// marked (its main() looks at isCancelled()).
//
// Threads: any thread adds, cancels, suspends and reads; main() runs on a worker. The queue's
// lock is a leaf: operations are never called, started or released while it is held.
// Teardown: the destructor cancels what waits, lets running operations finish and joins.
// shutDown() does the same for a queue that lives for the process, with a bound on the wait.
#include "media/library/PLFile.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class PLMediaOperation : public PLFileDelegateProtocol, public std::enable_shared_from_this<PLMediaOperation> {
public:
    ~PLMediaOperation() override = default;
    virtual void main() = 0;
    virtual void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }
    // The node the operation is for (key "mediaFile"); null once it let go of it.
    virtual PLFilePtr mediaFile() const = 0;

private:
    friend class PLMediaOperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};
using PLMediaOperationPtr = std::shared_ptr<PLMediaOperation>;

class PLMediaOperationQueue {
public:
    PLMediaOperationQueue(const QString& name, int maxConcurrentOperationCount);
    ~PLMediaOperationQueue();
    PLMediaOperationQueue(const PLMediaOperationQueue&) = delete;
    PLMediaOperationQueue& operator=(const PLMediaOperationQueue&) = delete;

    const QString& name() const { return name_; }
    int maxConcurrentOperationCount() const { return maxConcurrent_; }
    void addOperation(const PLMediaOperationPtr& operation);
    // Waiting and running operations, oldest first.
    QList<PLMediaOperationPtr> operations() const;
    // Whether an operation for `file` waits (not started, not cancelled); no copy of the queue.
    bool hasWaitingOperationForFile(const PLFile* file) const;
    qint64 operationCount() const;
    qint64 executingCount() const;
    void setSuspended(bool suspended);
    // Suspended by setSuspended or by a hold.
    bool isSuspended() const;
    // Holds nest and leave setSuspended's state alone: a batch of purges holds the queue once and
    // wakes its workers once at the last release, not once per operation queued.
    void hold();
    void release();
    class Held {
    public:
        explicit Held(PLMediaOperationQueue& queue) : queue_(queue) { queue_.hold(); }
        ~Held() { queue_.release(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        PLMediaOperationQueue& queue_;
    };
    void cancelAllOperations();
    // Cancels the operations that `test` picks (waiting ones leave the queue); answers how many.
    qint64 cancelOperations(const std::function<bool(const PLMediaOperationPtr&)>& test);
    // Stops for good: nothing new is taken, what waits is cancelled and dropped, and what runs is
    // cancelled and waited for up to `seconds`. Answers whether every worker has stopped (the
    // ones still running are joined by the destructor). Not from a worker of this queue.
    bool shutDown(double seconds);
    bool isShutDown() const;
    // Whether the calling thread is a worker of any media operation queue.
    static bool isWorkerThread();
    // The queue the calling thread is a worker of; null on any other thread.
    static const PLMediaOperationQueue* currentQueue();

private:
    void workerLoop();
    bool paused() const { return suspended_ || holds_ > 0; }   // under lock_
    // Starts the workers that what waits needs; answers whether an idle one should be woken.
    bool resumed();   // under lock_

    QString name_;
    int maxConcurrent_;
    mutable std::mutex lock_;   // everything below
    std::condition_variable wake_;
    std::condition_variable idle_;   // an operation finished
    struct Waiting {
        PLMediaOperationPtr op;
        const PLFile* file;   // its node when it was added (a waiting operation holds it)
    };
    void forget(const Waiting& w);
    std::deque<Waiting> waiting_;
    std::unordered_map<const PLFile*, int> waitingFiles_;   // how many wait for each node
    std::vector<PLMediaOperationPtr> running_;
    std::vector<std::thread> workers_;
    int idleWorkers_ = 0;
    bool suspended_ = false;
    int holds_ = 0;
    bool stopping_ = false;
};
