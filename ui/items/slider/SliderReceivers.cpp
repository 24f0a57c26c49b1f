/*
 * Answers a slider's questions about its receiver list by walking it once per call and sorting
 * entries by run-time class, source type and target. Null entries are skipped, and no state is
 * kept between calls.
 */
#include "ui/items/slider/SliderReceivers.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/SliderFloatNodeReceiver.h"

namespace SliderReceivers {

int targetOf(const PLNodeReceiver* receiver)
{
    // The cast of a null pointer is null too, so a missing receiver also counts as target 0.
    const auto* sr = dynamic_cast<const SliderFloatNodeReceiver*>(receiver);
    return sr ? int(sr->delegateTarget()) : 0;
}

bool isHardware(std::int32_t srcType)
{
    return srcType == PLNodeReceiver::SrcMIDI || srcType == PLNodeReceiver::SrcOSC || srcType == PLNodeReceiver::SrcDMX;
}

void echo(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, int target, double normalized,
          const std::function<double(double)>& toRanged)
{
    for (const auto& r : receivers) {
        auto sr = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(r);
        if (!sr || sr->delegateTarget() != target)
            continue;
        if (sr->normalizedFlag())
            sr->echoNormalizedDouble(normalized);
        else
            sr->echoNonNormalizedDouble(toRanged(normalized));
    }
}

std::int32_t enabledSrcMask(const QList<std::shared_ptr<PLNodeReceiver>>& receivers)
{
    std::int32_t mask = 0;
    bool any = false;
    for (const auto& r : receivers) {
        if (!r || !r->enabled())
            continue;
        any = true;
        mask |= r->srcType();
    }
    // -1 has every bit set, so a caller must test the sign before it masks for a source type; 0
    // would mean enabled receivers without any type bit.
    return any ? mask : -1;
}

bool anyEnabledNumFX(const QList<std::shared_ptr<PLNodeReceiver>>& receivers)
{
    for (const auto& r : receivers)
        if (auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(r); f && f->hasAtLeastOneEnabledNumFX())
            return true;
    return false;
}

}   // namespace SliderReceivers
