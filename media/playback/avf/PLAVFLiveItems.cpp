/*
 * Keeps one process-wide list of weak references to movie items, so that listing an item never
 * keeps it alive; the closed flag is set under the list's lock but can be read without it.
 */
#include "media/playback/avf/PLAVFLiveItems.h"

#include "media/playback/avf/PLAVFPlayerItem.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::atomic<bool> gClosedForExit{false};

struct LiveItems {
    std::mutex lock;
    std::vector<std::weak_ptr<PLAVFPlayerItem>> items;
};
LiveItems& liveItems()
{
    static auto* live = new LiveItems;   // never destroyed: items may outlive the statics
    return *live;
}
}

bool PLAVFLiveItems::add(const std::shared_ptr<PLAVFPlayerItem>& item, const std::function<void()>& startThread)
{
    LiveItems& live = liveItems();
    std::lock_guard g(live.lock);
    if (gClosedForExit)
        return false;
    // Expired entries are pruned only here: with three listed and two expired, the list holds two
    // after this add.
    std::erase_if(live.items, [](const std::weak_ptr<PLAVFPlayerItem>& w) { return w.expired(); });
    live.items.push_back(item);
    // Runs under the non-recursive lock, so the callback must not call back into a method that
    // takes it.
    startThread();
    return true;
}

void PLAVFLiveItems::stopAllForExit()
{
    std::vector<std::weak_ptr<PLAVFPlayerItem>> items;
    {
        LiveItems& live = liveItems();
        std::lock_guard g(live.lock);
        gClosedForExit = true;
        // Leaves the shared list empty, so a second call stops nothing.
        items.swap(live.items);
    }
    for (const auto& weak : items)
        if (auto item = weak.lock())
            item->stop();
}

bool PLAVFLiveItems::closedForExit()
{
    return gClosedForExit.load();
}

void PLAVFLiveItems::reopenForTesting()
{
    gClosedForExit = false;
}

QList<int> PLAVFLiveItems::framesHandedOut()
{
    QList<int> counts;
    LiveItems& live = liveItems();
    std::lock_guard g(live.lock);
    for (const auto& weak : live.items)
        if (auto item = weak.lock())
            counts.append(item->framesHandedOut());
    return counts;
}
