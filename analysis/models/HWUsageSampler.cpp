/*
 * Measures periodically while someone observes and hands the results over on the main thread.
 * Adding or removing an observer ends in reconsider, which starts or stops the loop; each tick
 * measures on the loop's thread and queues deliver on main. The observer list and the measurement
 * state have a lock each; the two are not held together, and neither is held while an observer is
 * called.
 */
#include "analysis/models/HWUsageSampler.h"

#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/MainThread.h"

#include <algorithm>

HWUsageSampler& HWUsageSampler::sharedSampler()
{
    static HWUsageSampler* const shared = new HWUsageSampler();   // lives for the process
    return *shared;
}

HWUsageSampler::HWUsageSampler(QString procRoot, QString sysRoot, double interval)
    : interval_(interval), measure_(std::move(procRoot), std::move(sysRoot)), latest_(HWUsageSnapshot::empty()),
      self_(std::make_shared<HWUsageSampler*>(this))
{
}

HWUsageSampler::~HWUsageSampler()
{
    // Waits for a tick in progress, which uses the measurement members, before any of them is
    // destroyed.
    if (loop_)
        loop_->stopAndWaitUntilDone();
    loop_.reset();
}

std::vector<HWUsageSampler::Entry> HWUsageSampler::liveObservers()
{
    std::lock_guard l(observersLock_);
    std::erase_if(observers_, [](const Entry& e) { return e.alive.expired(); });
    // A copy, so callers can go through it without the lock while the list changes.
    return observers_;
}

void HWUsageSampler::addDelegate(HWUsageSamplerDelegate* observer)
{
    if (!observer)
        return;
    {
        std::lock_guard l(observersLock_);
        // The address alone is not enough: a new observer may sit where a destroyed one was, and
        // its different alive_ makes it count as unknown.
        const bool known = std::any_of(observers_.begin(), observers_.end(), [&](const Entry& e) {
            return e.observer == observer && e.alive.lock() == observer->alive_;
        });
        if (!known)
            observers_.push_back({observer, observer->alive_});
    }
    reconsider();
}

void HWUsageSampler::removeDelegate(HWUsageSamplerDelegate* observer)
{
    {
        std::lock_guard l(observersLock_);
        std::erase_if(observers_, [&](const Entry& e) { return e.observer == observer || e.alive.expired(); });
    }
    reconsider();
}

bool HWUsageSampler::isSampling() const
{
    return sampling_;
}

void HWUsageSampler::reconsider()
{
    const bool observed = !liveObservers().empty();
    if (observed && !loop_) {
        {
            std::lock_guard l(measureLock_);
            awaitingCPUFigure_ = true;
            priming_ = true;   // the loop's first call, at once, sets the tick baseline
        }
        loop_ = std::make_unique<PLThreadLoop>(interval_, [this] { tick(); });
        loop_->start();
        sampling_ = true;
    } else if (!observed && loop_) {
        // Cleared before the wait, so snapshot() measures for itself from here on. measureLock_
        // must not be held across the wait, because a running tick needs it to finish.
        sampling_ = false;
        loop_->stopAndWaitUntilDone();
        loop_.reset();
    }
}

HWUsageSnapshotPtr HWUsageSampler::measureLocked()
{
    // The caller holds measureLock_. The last snapshot goes in so that its processor figure can be
    // repeated when no tick elapsed.
    latest_ = measure_.read(latest_);
    if (latest_->hasFigureForMetric(0))
        awaitingCPUFigure_ = false;
    return latest_;
}

void HWUsageSampler::tick()
{
    HWUsageSnapshotPtr snap;
    {
        std::lock_guard l(measureLock_);
        snap = measureLocked();
        if (priming_) {
            // Load needs two readings, so the first only sets the baseline and is not delivered,
            // though latest_ already holds it.
            priming_ = false;
            return;
        }
    }
    // The queued call may run after the sampler is gone; the lock then fails and the snapshot is
    // dropped.
    std::weak_ptr<HWUsageSampler*> self = self_;
    runOnMain([self, snap] {
        if (const auto s = self.lock())
            (*s)->deliver(snap);
    });
}

void HWUsageSampler::deliver(const HWUsageSnapshotPtr& snapshot)
{
    const std::vector<Entry> observers = liveObservers();
    if (observers.empty()) {
        // Stops the loop from the main thread; a tick doing so would wait for its own thread.
        reconsider();
        return;
    }
    for (const Entry& e : observers) {
        // One removed or destroyed by an earlier observer's call is not called.
        if (e.alive.expired())
            continue;
        {
            std::lock_guard l(observersLock_);
            if (std::none_of(observers_.begin(), observers_.end(), [&](const Entry& o) { return o.observer == e.observer; }))
                continue;
        }
        e.observer->usageSamplerDidSample(this, snapshot);
    }
}

HWUsageSnapshotPtr HWUsageSampler::snapshot()
{
    std::lock_guard l(measureLock_);
    if (!sampling_ || awaitingCPUFigure_)
        return measureLocked();
    return latest_;
}
