/*
 * Holds the one published pair of canvas mix devices in two globals and moves it in and out of the
 * audio manager's input list. Publishing retires the previous pair, stores the new one and then
 * registers it. Retiring empties the globals first and then unregisters and tears down what they
 * held. The lock covers only the globals, so manager and device calls run without it.
 */
#include "audio/PLCanvasAudioDevices.h"

#include "audio/PLAudioManager.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "audio/PLOtherAppsAndMainOutputAudioDevice.h"
#include "audio/PLRunningAppsAudioCaptureManager.h"

#include <mutex>

namespace {

std::mutex gLock;   // the two devices
std::shared_ptr<PLLayerMixAudioDevice> gMainOutput;
std::shared_ptr<PLOtherAppsAndMainOutputAudioDevice> gOtherApps;

} // namespace

void PLCanvasAudioDevices::publishForCanvas(const std::shared_ptr<LayerTreeItem>& canvas)
{
    publishForCanvas(canvas, PLRunningAppsAudioCaptureManager::defaultManager().otherAppsDevice());
}

void PLCanvasAudioDevices::publishForCanvas(const std::shared_ptr<LayerTreeItem>& canvas,
                                            const std::shared_ptr<PLAudioDevice>& otherAppsDevice)
{
    if (!canvas)
        return;
    // Comes after the canvas check, so a null canvas leaves the current pair in place. It must
    // come before creation: a "Main Output" still listed would push the new device to a different
    // unique name.
    retire();
    auto main = PLLayerMixAudioDevice::createWithCanvas(canvas);
    auto other = PLOtherAppsAndMainOutputAudioDevice::create(canvas, otherAppsDevice);
    {
        std::lock_guard g(gLock);
        gMainOutput = main;
        gOtherApps = other;
    }
    auto& manager = PLAudioManager::defaultManager();
    if (main)
        manager.addInputDevice(main, true);
    if (other)
        manager.addInputDevice(other, true);
}

void PLCanvasAudioDevices::retire()
{
    std::shared_ptr<PLLayerMixAudioDevice> main;
    std::shared_ptr<PLOtherAppsAndMainOutputAudioDevice> other;
    {
        std::lock_guard g(gLock);
        main = std::move(gMainOutput);
        other = std::move(gOtherApps);
        gMainOutput.reset();
        gOtherApps.reset();
    }
    auto& manager = PLAudioManager::defaultManager();
    // Empty slots are skipped, so retiring twice, or before anything was published, does nothing.
    for (const std::shared_ptr<PLLayerMixAudioDevice>& device : {main, std::shared_ptr<PLLayerMixAudioDevice>(other)}) {
        if (!device)
            continue;
        manager.removeDevice(device, true);
        device->prepareToBeDeleted();
    }
}

std::shared_ptr<PLLayerMixAudioDevice> PLCanvasAudioDevices::mainOutputAudioDevice()
{
    std::lock_guard g(gLock);
    return gMainOutput;
}

std::shared_ptr<PLOtherAppsAndMainOutputAudioDevice> PLCanvasAudioDevices::otherAppsAndMainOutputAudioDevice()
{
    std::lock_guard g(gLock);
    return gOtherApps;
}
