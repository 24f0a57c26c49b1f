/*
 * Holds the newest preset posted from any thread until the main thread takes it, with pending_
 * recording whether a call is already queued.
 */
#include "ui/items/localpreset/LocalPresetPendingTrigger.h"

#include "ui/items/PLUIObjectPreset.h"

bool LocalPresetPendingTrigger::post(std::shared_ptr<PLUIObjectPreset> preset)
{
    std::lock_guard<std::mutex> lock(lock_);
    preset_ = std::move(preset);
    const bool wasPending = pending_;
    pending_ = true;
    return !wasPending;
}

std::shared_ptr<PLUIObjectPreset> LocalPresetPendingTrigger::take()
{
    std::lock_guard<std::mutex> lock(lock_);
    auto p = std::move(preset_);
    preset_.reset();
    pending_ = false;
    return p;
}

void LocalPresetPendingTrigger::clear()
{
    // pending_ stays set, since the queued call still comes and take() resets it.
    std::lock_guard<std::mutex> lock(lock_);
    preset_.reset();
}
