/*
 * Passes the device's calls on to the engine, counting buffer deliveries under way so that detach
 * can wait for them.
 */
#include "plugins/audioanalysis/models/AAInputDelegate.h"

#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include <thread>

void AAInputDelegate::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                       const PLAudioTime* atTime)
{
    // Sequentially consistent with detach: either it sees this call or this sees its null.
    calls_.fetch_add(1);
    if (AudioAnalysisEngine* e = engine_.load())
        e->audioDeviceDidReceiveAudioBuffer(device, buffer, atTime);
    calls_.fetch_sub(1);
}

void AAInputDelegate::audioDeviceWasRemoved(PLAudioDevice* device)
{
    if (auto e = weak_.lock())
        e->audioDeviceWasRemoved(device);
}

void AAInputDelegate::detach()
{
    // The pointer is cleared before the count is read: a delivery counted later finds null, and an
    // earlier one is waited for.
    engine_.store(nullptr);
    while (calls_.load() != 0)
        std::this_thread::yield();
}
