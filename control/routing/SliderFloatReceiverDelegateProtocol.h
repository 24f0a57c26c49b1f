#pragma once
// What a slider float receiver tells the slider that owns it, besides the float receiver's calls.
#include "control/routing/FloatReceiverDelegateProtocol.h"

class SliderFloatNodeReceiver;

class SliderFloatReceiverDelegateProtocol : public FloatReceiverDelegateProtocol {
public:
    // The receiver's target changed (the slider refreshes its inspector's tables).
    virtual void sliderFloatReceiverTargetChanged(SliderFloatNodeReceiver* receiver) { (void)receiver; }
};
