/*
 * Counts deliveries around a plain engine pointer so that teardown can wait for them, and forwards
 * a removal only if the engine can still be locked.
 */
#include "plugins/timing/models/ClockDSInputDelegate.h"

#include "plugins/timing/models/ClockDS.h"

#include <thread>

void ClockDSInputDelegate::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                            const PLAudioTime* atTime)
{
    // Sequentially consistent with detach: either it sees this call or this sees its null.
    calls_.fetch_add(1);
    if (ClockDS* e = engine_.load())
        e->audioDeviceDidReceiveAudioBuffer(device, buffer, atTime);
    calls_.fetch_sub(1);
}

void ClockDSInputDelegate::audioDeviceWasRemoved(PLAudioDevice* device)
{
    if (auto e = weak_.lock())
        e->audioDeviceWasRemoved(device);
}

void ClockDSInputDelegate::detach()
{
    // Cleared before the wait: deliveries that start later load null and leave the engine alone.
    engine_.store(nullptr);
    while (calls_.load() != 0)
        std::this_thread::yield();
}
