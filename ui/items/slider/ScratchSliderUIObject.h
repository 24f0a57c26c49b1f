#pragma once
// The slider item of a scratch slider (ScratchSliderControl): a slider whose nudges, when its
// control's scratch delegate takes nudges, become time nudges of the delegate (the movie player
// moves its playhead by them) instead of moving the slider's own value.
//
// Threads: as SliderUIObject; nudges reach the delegate on the nudging thread.
#include "ui/controls/models/ScratchSliderProtocol.h"
#include "ui/items/slider/SliderUIObject.h"

#include <mutex>

class ScratchSliderUIObject : public SliderUIObject, public ScratchSliderItemProtocol {
public:
    static std::shared_ptr<ScratchSliderUIObject> create();

    // With a delegate that takes nudges: a finite amount (seconds) goes to it while the item
    // lives, anything else is dropped. Without one, the slider's own nudge.
    void nudgeByRangedAmount(double amount) override;

    std::shared_ptr<ScratchSliderControlProtocol> scratchControl() const override;
    void setScratchControl(const std::weak_ptr<ScratchSliderControlProtocol>& control) override;

private:
    ScratchSliderUIObject() = default;

    mutable std::mutex controlLock_;   // a leaf
    std::weak_ptr<ScratchSliderControlProtocol> scratchControl_;
};
