#include "ui/items/slider/SliderLiveSliders.h"

#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {
std::atomic<double> gGlobalSmooth{0.0};

std::mutex gLiveLock;   // a leaf
// In the order added, and found by address: a layer's teardown removes its sliders one by one,
// and a walk of every live slider per removal made a project's teardown quadratic.
struct Entry {
    const SliderUIObject* address;
    std::weak_ptr<SliderUIObject> slider;
};
std::map<std::uint64_t, Entry> gLive;
std::unordered_map<const SliderUIObject*, std::uint64_t> gLiveAt;
std::uint64_t gNextSeq = 0;
std::size_t gSweepAt = 64;   // the size at which entries whose slider is gone are let go of

void sweepGone()
{
    for (auto it = gLive.begin(); it != gLive.end();) {
        if (it->second.slider.expired()) {
            if (const auto at = gLiveAt.find(it->second.address); at != gLiveAt.end() && at->second == it->first)
                gLiveAt.erase(at);
            it = gLive.erase(it);
        } else {
            ++it;
        }
    }
    gSweepAt = std::max<std::size_t>(64, gLive.size() * 2);
}
} // namespace

namespace SliderLiveSliders {

void add(const std::shared_ptr<SliderUIObject>& slider)
{
    if (!slider)
        return;
    std::lock_guard<std::mutex> lock(gLiveLock);
    // An address already listed belongs to this slider or to one that is gone.
    if (const auto it = gLiveAt.find(slider.get()); it != gLiveAt.end()) {
        gLive.erase(it->second);
        gLiveAt.erase(it);
    }
    const std::uint64_t seq = gNextSeq++;
    gLive.emplace(seq, Entry{slider.get(), slider});
    gLiveAt.emplace(slider.get(), seq);
    if (gLive.size() >= gSweepAt)
        sweepGone();
}

void remove(const SliderUIObject* slider)
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    if (const auto it = gLiveAt.find(slider); it != gLiveAt.end()) {
        gLive.erase(it->second);
        gLiveAt.erase(it);
    }
}

std::vector<std::shared_ptr<SliderUIObject>> live()
{
    std::vector<std::shared_ptr<SliderUIObject>> out;
    std::lock_guard<std::mutex> lock(gLiveLock);
    for (const auto& [seq, e] : gLive)
        if (auto s = e.slider.lock(); s && !s->deleted())
            out.push_back(s);
    return out;
}

double globalSmooth()
{
    return gGlobalSmooth.load();
}

void setGlobalSmooth(double seconds)
{
    gGlobalSmooth.store(seconds);
}

}   // namespace SliderLiveSliders
