#pragma once
// The one process-wide sampler of processor, graphics and memory use. While at least one
// observer is registered it measures once a second on a thread loop of its own ("HWUsageSampler")
// and hands each snapshot to the observers on the main thread; with none it does nothing.
// Observers are held weakly: one destroyed without being removed drops out, and the next
// delivery that finds none left stops the loop. add/remove: main thread; snapshot(): any thread.
#include "analysis/models/HWUsageProc.h"
#include "analysis/models/HWUsageSnapshot.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class HWUsageSampler;
class PLThreadLoop;

class HWUsageSamplerDelegate {
public:
    virtual ~HWUsageSamplerDelegate() = default;
    // Main thread.
    virtual void usageSamplerDidSample(HWUsageSampler* sampler, const HWUsageSnapshotPtr& snapshot) = 0;

private:
    friend class HWUsageSampler;
    // Dies with the observer: the sampler's weak reference to it tells it apart from a new one
    // at the same address.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

class HWUsageSampler {
public:
    // Made on first use, kept for the process.
    static HWUsageSampler& sharedSampler();
    // Roots of the proc and sys trees and the period (tests give their own).
    explicit HWUsageSampler(QString procRoot = QStringLiteral("/proc"), QString sysRoot = QStringLiteral("/sys"),
                            double interval = 1.0);
    ~HWUsageSampler();
    HWUsageSampler(const HWUsageSampler&) = delete;
    HWUsageSampler& operator=(const HWUsageSampler&) = delete;

    // A null observer is ignored; one added twice is kept once.
    void addDelegate(HWUsageSamplerDelegate* observer);
    void removeDelegate(HWUsageSamplerDelegate* observer);
    // The latest snapshot; measured now when not sampling or while a processor figure is awaited.
    HWUsageSnapshotPtr snapshot();
    bool isSampling() const;

private:
    struct Entry {
        HWUsageSamplerDelegate* observer;
        std::weak_ptr<char> alive;
    };
    std::vector<Entry> liveObservers();
    void reconsider();
    void tick();
    HWUsageSnapshotPtr measureLocked();
    void deliver(const HWUsageSnapshotPtr& snapshot);

    const double interval_;
    mutable std::mutex observersLock_;
    std::vector<Entry> observers_;   // under observersLock_

    std::mutex measureLock_;          // the measurement state below
    HWUsageMeasure measure_;
    HWUsageSnapshotPtr latest_;
    bool awaitingCPUFigure_ = false;
    bool priming_ = false;

    std::unique_ptr<PLThreadLoop> loop_;   // main thread; present only while sampling
    std::atomic<bool> sampling_{false};
    std::shared_ptr<HWUsageSampler*> self_;   // queued deliveries find a destroyed sampler gone
};
