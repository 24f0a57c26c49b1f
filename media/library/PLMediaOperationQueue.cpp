/*
 * Worker threads take operations from the front of waiting_, move them to running_, run main()
 * with the lock released and then drop them. One mutex guards both lists, the per-node counts, the
 * pause state and the stop flag. Adding work or ending a pause starts workers up to the limit and
 * wakes idle ones through wake_; a finished operation signals idle_, which shutDown waits on. Once
 * stopping_ is set nothing clears it, so a stopped queue takes no more work.
 */
#include "media/library/PLMediaOperationQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>

namespace {
// Set at the start of workerLoop and left alone until the thread ends, so null means that the
// thread belongs to no queue.
thread_local const PLMediaOperationQueue* tQueue = nullptr;
}

PLMediaOperationQueue::PLMediaOperationQueue(const QString& name, int maxConcurrentOperationCount)
    : name_(name), maxConcurrent_(std::max(1, maxConcurrentOperationCount))
{
}

// The join has no time limit: a main() that ignores isCancelled() holds the destructor up until it
// returns. After a shutDown that timed out, this is where the remaining workers are joined.
PLMediaOperationQueue::~PLMediaOperationQueue()
{
    std::deque<Waiting> dropped;
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        dropped.swap(waiting_);
        waitingFiles_.clear();
        for (const auto& op : running_)
            op->cancel();
        // Taken out so that the join happens without the lock; a worker must lock once more after
        // main() before it can see stopping_ and leave.
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& w : dropped)
        w.op->cancel();
    for (std::thread& t : workers)
        if (t.joinable())
            t.join();
}

void PLMediaOperationQueue::addOperation(const PLMediaOperationPtr& operation)
{
    if (!operation)
        return;
    // Asked before the lock: the queue never calls an operation while holding it.
    const PLFilePtr file = operation->mediaFile();
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return;
        // The node's address is stored beside the operation because mediaFile() may answer null
        // later, and forget has to lower the same count that is raised here.
        waiting_.push_back({operation, file.get()});
        if (file)
            ++waitingFiles_[file.get()];
        if (!paused()) {
            // With a limit of 4 and one idle worker, a first operation only wakes that worker (1 <
            // 1 fails). A second one added before it gets going makes two waiting, 1 < 2 holds,
            // and another worker starts.
            const int busy = int(running_.size());
            // An idle worker counts for one waiting operation only: one already woken for another
            // is still counted idle until it takes it.
            if (idleWorkers_ < int(waiting_.size()) && int(workers_.size()) < maxConcurrent_ && busy < maxConcurrent_)
                workers_.emplace_back([this] { workerLoop(); });
            // A busy worker looks for more before it waits; a paused queue wakes its workers when
            // it resumes.
            wake = idleWorkers_ > 0;
        }
    }
    if (wake)
        wake_.notify_one();
}

QList<PLMediaOperationPtr> PLMediaOperationQueue::operations() const
{
    std::lock_guard guard(lock_);
    QList<PLMediaOperationPtr> out;
    out.reserve(qsizetype(running_.size() + waiting_.size()));
    // Running operations left the front of the queue earlier, so listing them first keeps the
    // order of age.
    for (const auto& op : running_)
        out.append(op);
    for (const auto& w : waiting_)
        out.append(w.op);
    return out;
}

bool PLMediaOperationQueue::hasWaitingOperationForFile(const PLFile* file) const
{
    std::lock_guard guard(lock_);
    return file && waitingFiles_.contains(file);
}

// Call with lock_ held, once for each entry that leaves waiting_ singly. The key goes away at zero
// because hasWaitingOperationForFile tests for its presence, not its count.
void PLMediaOperationQueue::forget(const Waiting& w)
{
    if (!w.file)
        return;
    const auto it = waitingFiles_.find(w.file);
    if (it != waitingFiles_.end() && --it->second <= 0)
        waitingFiles_.erase(it);
}

qint64 PLMediaOperationQueue::operationCount() const
{
    std::lock_guard guard(lock_);
    return qint64(running_.size() + waiting_.size());
}

qint64 PLMediaOperationQueue::executingCount() const
{
    std::lock_guard guard(lock_);
    return qint64(running_.size());
}

bool PLMediaOperationQueue::resumed()
{
    if (paused() || stopping_)
        return false;
    // Enough workers for what waits.
    const int wanted = std::min<int>(maxConcurrent_, int(running_.size() + waiting_.size()));
    while (int(workers_.size()) < wanted)
        workers_.emplace_back([this] { workerLoop(); });
    // Idle workers wait for work they may take: only a resume with work waiting gives them any.
    return !waiting_.empty() && idleWorkers_ > 0;
}

// Lifting the suspension while a hold is still open wakes nobody; the last release does that.
void PLMediaOperationQueue::setSuspended(bool suspended)
{
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        suspended_ = suspended;
        wake = resumed();
    }
    if (wake)
        wake_.notify_all();
}

bool PLMediaOperationQueue::isSuspended() const
{
    std::lock_guard guard(lock_);
    return paused();
}

void PLMediaOperationQueue::hold()
{
    std::lock_guard guard(lock_);
    ++holds_;
}

void PLMediaOperationQueue::release()
{
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        if (holds_ <= 0)
            return;   // unmatched
        --holds_;
        wake = resumed();
    }
    if (wake)
        wake_.notify_all();
}

void PLMediaOperationQueue::cancelAllOperations()
{
    cancelOperations([](const PLMediaOperationPtr&) { return true; });
}

// The test runs under the lock, which is not recursive, so it must not call back into this queue.
qint64 PLMediaOperationQueue::cancelOperations(const std::function<bool(const PLMediaOperationPtr&)>& test)
{
    if (!test)
        return 0;
    std::vector<PLMediaOperationPtr> picked;
    {
        std::lock_guard guard(lock_);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (test(it->op)) {
                picked.push_back(it->op);
                forget(*it);
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        // Running operations are cancelled and counted too, but stay in running_ until their
        // worker removes them.
        for (const auto& op : running_)
            if (test(op))
                picked.push_back(op);
    }
    // Outside the lock: cancel() may call into the node, and dropping may release it.
    for (const auto& op : picked)
        op->cancel();
    return qint64(picked.size());
}

bool PLMediaOperationQueue::shutDown(double seconds)
{
    // Refuses a worker of any queue, not just of this one, and does so before anything is stopped.
    if (tQueue)
        return false;   // would wait for itself
    std::deque<Waiting> dropped;
    std::vector<PLMediaOperationPtr> running;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        dropped.swap(waiting_);
        waitingFiles_.clear();
        running = running_;
    }
    wake_.notify_all();
    // Outside the lock, as in cancelOperations.
    for (const auto& w : dropped)
        w.op->cancel();
    for (const auto& op : running)
        op->cancel();
    // These references go before the wait, so that this thread does not keep finished operations
    // and their nodes alive during it.
    dropped.clear();
    running.clear();
    std::vector<std::thread> workers;
    {
        std::unique_lock guard(lock_);
        // An infinite or NaN bound becomes no wait at all, and a finite one is kept within 0 to
        // 3600 seconds, so the deadline arithmetic cannot overflow.
        const double bound = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
        // On a timeout the workers stay in workers_ for the destructor, and the queue remains
        // stopped.
        if (!idle_.wait_until(guard, deadline, [this] { return running_.empty(); }))
            return false;
        workers.swap(workers_);
    }
    for (std::thread& t : workers)
        if (t.joinable())
            t.join();
    return true;
}

bool PLMediaOperationQueue::isShutDown() const
{
    std::lock_guard guard(lock_);
    return stopping_;
}

bool PLMediaOperationQueue::isWorkerThread()
{
    return tQueue != nullptr;
}

const PLMediaOperationQueue* PLMediaOperationQueue::currentQueue()
{
    return tQueue;
}

void PLMediaOperationQueue::workerLoop()
{
    tQueue = this;
    {
        // Linux refuses a thread name of more than 15 bytes plus the terminator.
        const QByteArray label = name_.left(15).toUtf8();
        pthread_setname_np(pthread_self(), label.constData());
    }
    std::unique_lock guard(lock_);
    for (;;) {
        // Counted as idle from here until the wait ends, all under the lock, so addOperation and
        // resumed see a consistent number.
        ++idleWorkers_;
        wake_.wait(guard, [this] {
            return stopping_ || (!paused() && !waiting_.empty() && int(running_.size()) < maxConcurrent_);
        });
        --idleWorkers_;
        if (stopping_)
            return;
        PLMediaOperationPtr op = waiting_.front().op;
        // The entry is forgotten before pop_front, which destroys the object that front() refers
        // to.
        forget(waiting_.front());
        waiting_.pop_front();
        running_.push_back(op);
        op->executing_.store(true);
        guard.unlock();
        // An operation can cancel itself while it waits, as a load does when its node is deleted.
        // It keeps its place in the queue, and its main() is skipped here.
        if (!op->isCancelled())
            op->main();
        op->executing_.store(false);
        op->finished_.store(true);
        guard.lock();
        // Nothing but this loop removes entries from running_, so the search finds the operation.
        running_.erase(std::find(running_.begin(), running_.end(), op));
        idle_.notify_all();
        // Released outside the lock: the operation may hold the last reference to its node.
        guard.unlock();
        op.reset();
        guard.lock();
    }
}
