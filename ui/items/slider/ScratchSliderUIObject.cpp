/*
 * Sends a slider's nudges to its control's scratch delegate when that delegate takes them, and
 * otherwise to the base slider.
 */
#include "ui/items/slider/ScratchSliderUIObject.h"

#include <cmath>

std::shared_ptr<ScratchSliderUIObject> ScratchSliderUIObject::create()
{
    std::shared_ptr<ScratchSliderUIObject> s(new ScratchSliderUIObject());
    _setUpCreated(s);
    return s;
}

void ScratchSliderUIObject::nudgeByRangedAmount(double amount)
{
    // The local shared_ptr keeps the control alive through the delegate call, which runs after
    // controlLock_ is released.
    const auto control = scratchControl();
    const auto delegate = control ? control->scratchDelegate() : nullptr;
    if (!delegate || !delegate->scratchSliderTakesNudges()) {
        SliderUIObject::nudgeByRangedAmount(amount);
        return;
    }
    if (std::isfinite(amount) && !deleted())
        delegate->scratchSliderNudgedByTime(control.get(), amount);
}

std::shared_ptr<ScratchSliderControlProtocol> ScratchSliderUIObject::scratchControl() const
{
    std::lock_guard<std::mutex> lock(controlLock_);
    // Null once the control is gone; nudges then fall back to the base slider.
    return scratchControl_.lock();
}

void ScratchSliderUIObject::setScratchControl(const std::weak_ptr<ScratchSliderControlProtocol>& control)
{
    std::lock_guard<std::mutex> lock(controlLock_);
    scratchControl_ = control;
}
