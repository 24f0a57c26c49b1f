#pragma once
// Triggers of a local-preset item made off main while the item triggers on main: they collapse
// into one main-thread call, and the last preset posted before it runs wins.
// Threads: post from any; take on main. The lock is a leaf.
#include <memory>
#include <mutex>

class PLUIObjectPreset;

class LocalPresetPendingTrigger {
public:
    // True when no call was pending: the caller queues the one main-thread call.
    bool post(std::shared_ptr<PLUIObjectPreset> preset);
    // The preset to trigger now (null when cleared meanwhile); a later post queues again.
    std::shared_ptr<PLUIObjectPreset> take();
    // Lets a posted preset go; the queued call then finds nothing.
    void clear();

private:
    std::mutex lock_;
    std::shared_ptr<PLUIObjectPreset> preset_;
    bool pending_ = false;
};
