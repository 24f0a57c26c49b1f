/*
 * Creates, renames and retires the pair of source devices on the main thread, keeping the registry
 * and the two device pointers in step. The lock covers only reads and writes of those pointers;
 * registry calls are made after it is released. Naming the layer again renames existing devices,
 * while retiring empties both pointers, so a later name creates new ones.
 */
#include "media/players/MediaPlayerAudioPublishedDevices.h"

#include "audio/PLAudioManager.h"
#include "audio/PLLayerAudioDevice.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/MainThread.h"

void MediaPlayerAudioPublishedDevices::setPublishedLayerName(const QString& name)
{
    if (name.isEmpty() || stage_.deleted())
        return;
    if (!isMainThread()) {
        // The queued call holds the stage weakly, so it doesn't extend the stage's life and is
        // dropped if the stage is gone. It re-enters through the stage, which repeats the checks
        // above on the main thread.
        std::weak_ptr<MediaPlayerAudioController> weak = stage_.weak_from_this();
        runOnMain([weak, name] {
            if (auto self = weak.lock())
                self->setPublishedLayerName(name);
        });
        return;
    }
    PLAudioManager& registry = PLAudioManager::defaultManager();
    for (const bool preFader : {false, true}) {
        std::shared_ptr<PLLayerAudioDevice> device;
        {
            std::lock_guard g(lock_);
            device = preFader ? preFaderSourceDevice_ : postFaderSourceDevice_;
        }
        if (device) {
            // An existing device keeps its object; only its name and UID change.
            registry.renameDevice(device, PLLayerAudioDevice::deviceNameForLayerNamed(name, preFader),
                                  PLLayerAudioDevice::deviceUIDForLayerNamed(name, preFader));
            continue;
        }
        device = PLLayerAudioDevice::create(name, preFader, preFader ? stage_.preFaderTap() : stage_.postFaderTap(),
                                            std::static_pointer_cast<LayerAudioStage>(stage_.shared_from_this()));
        // A failed creation leaves the pointer empty, so the next call with a name tries again.
        if (!device)
            continue;
        {
            // Stored before registration, so the accessors already return the device when the
            // registry adds it.
            std::lock_guard g(lock_);
            (preFader ? preFaderSourceDevice_ : postFaderSourceDevice_) = device;
        }
        registry.addInputDevice(device, true);
    }
}

void MediaPlayerAudioPublishedDevices::retirePublishedSourceDevices()
{
    if (stage_.deleted())
        return;
    if (!isMainThread()) {
        std::weak_ptr<MediaPlayerAudioController> weak = stage_.weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock())
                self->retirePublishedSourceDevices();
        });
        return;
    }
    retireSourceDevices();
}

// Unlike retirePublishedSourceDevices, this neither checks for a deleted stage nor switches
// threads. A repeated call finds both pointers empty and does nothing.
void MediaPlayerAudioPublishedDevices::retireSourceDevices()
{
    std::shared_ptr<PLLayerAudioDevice> post, pre;
    {
        std::lock_guard g(lock_);
        post = std::move(postFaderSourceDevice_);
        pre = std::move(preFaderSourceDevice_);
        postFaderSourceDevice_.reset();
        preFaderSourceDevice_.reset();
    }
    PLAudioManager& registry = PLAudioManager::defaultManager();
    for (const auto& device : {post, pre}) {
        if (!device)
            continue;
        // The device leaves the registry before it is torn down; the local pointers keep it alive
        // through both steps.
        registry.removeDevice(device, true);
        device->prepareToBeDeleted();
    }
}

std::shared_ptr<PLAudioDevice> MediaPlayerAudioPublishedDevices::preFaderSourceDevice() const
{
    std::lock_guard g(lock_);
    return preFaderSourceDevice_;
}

std::shared_ptr<PLAudioDevice> MediaPlayerAudioPublishedDevices::postFaderSourceDevice() const
{
    std::lock_guard g(lock_);
    return postFaderSourceDevice_;
}
