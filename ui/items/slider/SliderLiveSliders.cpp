#include "ui/items/slider/SliderLiveSliders.h"

#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
std::atomic<double> gGlobalSmooth{0.0};

std::mutex gLiveLock;   // a leaf
std::vector<std::weak_ptr<SliderUIObject>> gLive;
} // namespace

namespace SliderLiveSliders {

void add(const std::shared_ptr<SliderUIObject>& slider)
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    std::erase_if(gLive, [](const auto& w) { return w.expired(); });
    gLive.push_back(slider);
}

void remove(const SliderUIObject* slider)
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    std::erase_if(gLive, [slider](const auto& w) {
        auto s = w.lock();
        return !s || s.get() == slider;
    });
}

std::vector<std::shared_ptr<SliderUIObject>> live()
{
    std::vector<std::shared_ptr<SliderUIObject>> out;
    std::lock_guard<std::mutex> lock(gLiveLock);
    for (const auto& w : gLive)
        if (auto s = w.lock(); s && !s->deleted())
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
