/*
 * Keeps a group's audio input device in step with the group: publish makes or renames it, retire
 * withdraws it. lock_ is held only while the pointer is copied, stored or moved out; calls into
 * the device and the registry come after it is released.
 */
#include "render/layers/LayerGroupAudioMix.h"

#include "audio/PLAudioManager.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "platform/foundation/MainThread.h"
#include "render/layers/Layer.h"

std::shared_ptr<PLLayerMixAudioDevice> LayerGroupAudioMix::device() const
{
    std::lock_guard g(lock_);
    return device_;
}

void LayerGroupAudioMix::publish(const std::shared_ptr<Layer>& group, const QString& name)
{
    if (auto device = this->device()) {
        device->setGroupName(name);
        return;
    }
    auto device = PLLayerMixAudioDevice::createWithGroup(group, name);
    if (!device)
        return;
    // The flag outlives any one device, so a new one starts with the last choice.
    device->setIncludesInternalOnlyLayers(includesInternalOnly_.load());
    {
        std::lock_guard g(lock_);
        device_ = device;
    }
    PLAudioManager::defaultManager().addInputDevice(device, true);
}

void LayerGroupAudioMix::retire()
{
    std::shared_ptr<PLLayerMixAudioDevice> device;
    {
        std::lock_guard g(lock_);
        // Of two racing calls only one gets the pointer; the other finds null and returns.
        device = std::move(device_);
        device_.reset();
    }
    if (!device)
        return;
    // Taken out at once, so that the layer (perhaps being destroyed) no longer publishes it; the
    // registry hears of it on the main thread.
    runOnMain(
        [device] {
            // The captured pointer keeps the device alive until this has run.
            PLAudioManager::defaultManager().removeDevice(device, true);
            device->prepareToBeDeleted();
        },
        true);
}

void LayerGroupAudioMix::setIncludesInternalOnly(bool on)
{
    includesInternalOnly_.store(on);
    if (auto device = this->device())
        device->setIncludesInternalOnlyLayers(on);
}
