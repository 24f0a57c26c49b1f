/*
 * Runs a player's steps in three places: its own serial trigger queue, one thread pool shared by
 * the whole process, and the main thread. createDefault hands out a runtime that forwards each
 * request to one of these. The pool outlives the runtimes, so quitting goes through
 * waitForSharedWork, which waits for it within a time limit.
 */
#include "media/players/FilePlayerRuntime.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/SerialQueue.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// One work queue for all file players: concurrent; the online poll may keep a worker a while.
QThreadPool& workPool()
{
    // Built on first use and never deleted, so no pool destructor blocks at exit waiting for work
    // that still runs.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setObjectName(QStringLiteral("com.palund.Mirx.FilePlayer.work"));
        // Twice the ideal thread count but at least 8: 4 gives 8, 12 gives 24.
        p->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
        return p;
    }();
    return *pool;
}

} // namespace

bool FilePlayerRuntime::waitForSharedWork(double seconds)
{
    // The clamp keeps negatives away from waitForDone, where -1 means no time limit, and keeps the
    // int conversion in range: 2.5 gives 2500 ms, -1 gives 0, 90 gives 60000.
    const double s = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 60.0) : 0.0;
    return workPool().waitForDone(int(s * 1000));
}

namespace {

class DefaultRuntime : public FilePlayerRuntime {
public:
    // The last owner may let go on the trigger queue itself; the queue then finishes on its own.
    DefaultRuntime() : trigger_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.Mirx.FilePlayer.trigger"))) {}
    void trigger(std::function<void()> fn) override { trigger_->async(std::move(fn)); }
    void triggerSync(const std::function<void()>& fn) override { trigger_->sync(fn); }
    void triggerAfter(double seconds, std::function<void()> fn) override { trigger_->asyncAfter(seconds, std::move(fn)); }
    bool onTriggerQueue() const override { return trigger_->isCurrent(); }
    void work(std::function<void()> fn) override { workPool().start(std::move(fn)); }
    void main(std::function<void()> fn) override { runOnMain(std::move(fn)); }
    bool onMainThread() const override { return isMainThread(); }
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

private:
    std::unique_ptr<SerialQueue> trigger_;
};

} // namespace

std::shared_ptr<FilePlayerRuntime> FilePlayerRuntime::createDefault()
{
    return std::make_shared<DefaultRuntime>();
}
