#pragma once
// The sliders alive now, for what reaches every slider at once: the value-effect tick, the global
// smoothing duration and the class-wide mark lock; and that global duration itself (seconds),
// written by the preferences and read without a lock.
// Threads: any. The list's lock is a leaf: the list is copied under it and the sliders are called
// after it is released.
#include <memory>
#include <vector>

class SliderUIObject;

namespace SliderLiveSliders {

void add(const std::shared_ptr<SliderUIObject>& slider);
// Entries whose slider is gone without a removal are let go of as the list grows.
void remove(const SliderUIObject* slider);
// Those not deleted.
std::vector<std::shared_ptr<SliderUIObject>> live();

double globalSmooth();
void setGlobalSmooth(double seconds);

}   // namespace SliderLiveSliders
