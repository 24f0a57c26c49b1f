#pragma once
// What a scratch slider (ScratchSliderControl, ui/controls), its item (ScratchSliderUIObject,
// ui/items) and its owner (the movie source player) agree on. The control stands for itself by
// its ScratchSliderControlProtocol, a handle that lives as long as the control and tells the
// control's delegate; the item holds it weakly and hands its nudges to that delegate as time
// nudges.
//
// Threads: mouse scratching on main; nudges on the thread that fired the slider's nudge.
#include "platform/foundation/PLSeam.h"

#include <memory>

class ScratchSliderControlDelegate;
class SliderUIObjectProtocol;

class ScratchSliderControlProtocol {
public:
    virtual ~ScratchSliderControlProtocol() = default;
    // Any thread; null when none is set or it is gone.
    virtual std::shared_ptr<ScratchSliderControlDelegate> scratchDelegate() const = 0;
};

class ScratchSliderControlDelegate {
public:
    virtual ~ScratchSliderControlDelegate() = default;
    // Mouse down, every drag step (the time reached, in seconds), mouse up. Main thread.
    virtual void scratchSliderBeganScratching(ScratchSliderControlProtocol* control) = 0;
    virtual void scratchSliderScratchedToTime(ScratchSliderControlProtocol* control, double seconds) = 0;
    virtual void scratchSliderEndedScratching(ScratchSliderControlProtocol* control) = 0;
    // Optional: a delegate that takes nudges answers true and gets them (finite seconds) on the
    // nudging thread; otherwise the slider nudges its own value.
    virtual bool scratchSliderTakesNudges() const { return false; }
    virtual void scratchSliderNudgedByTime(ScratchSliderControlProtocol* control, double seconds)
    {
        (void)control;
        (void)seconds;
    }
};

// What the control tells a scratch slider item it is bound to.
class ScratchSliderItemProtocol {
public:
    virtual ~ScratchSliderItemProtocol() = default;
    virtual std::shared_ptr<ScratchSliderControlProtocol> scratchControl() const = 0;
    virtual void setScratchControl(const std::weak_ptr<ScratchSliderControlProtocol>& control) = 0;
};

namespace ScratchSliderSeams {
// A new scratch slider item (ui/items sets it at its class set-up).
inline const PLSeam<std::shared_ptr<SliderUIObjectProtocol>()> makeScratchSliderUIObject{"Controls.makeScratchSliderUIObject"};
} // namespace ScratchSliderSeams
