/*
 * Keeps one device object per device that an audio backend reports and pushes the differences into
 * the PLAudioManager registry. setUp picks a backend and builds the program's controller, whose
 * constructor lists the devices and then installs a change handler that runs refreshDeviceList
 * again. A refresh matches old and new devices by ID, updates the registry first and devices_
 * last, then posts changes of the defaults. Destruction closes the backend and cuts the handler
 * off before it retires the devices.
 */
#include "audio/PLBuiltInAudioDevicesController.h"

#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/PLNullAudioDevice.h"
#include "platform/audio/PLPulseBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <atomic>

namespace {

std::mutex gSetUpLock;
std::unique_ptr<PLBuiltInAudioDevicesController> gController;   // under gSetUpLock
// Non-owning copy of gController's pointer, so defaultController() needs no lock; what it returns
// is valid only until tearDown.
std::atomic<PLBuiltInAudioDevicesController*> gDefault{nullptr};

uint32_t channelsOf(const std::optional<PLAudioFormat>& f) { return f ? f->streamDescription.channelsPerFrame : 0; }
uint32_t channelsWanted(int channels) { return uint32_t(std::clamp<int>(channels, 0, int(PLAudioPCMBuffer::kMaxChannels))); }

} // namespace

// The backend calls the handler on its own thread and may be in a call when the controller goes:
// the handler reaches the controller through this, under its lock.
struct PLBuiltInAudioDevicesController::Listener {
    std::mutex lock;
    PLBuiltInAudioDevicesController* controller = nullptr;
};

PLBuiltInAudioDevicesController* PLBuiltInAudioDevicesController::defaultController() { return gDefault.load(); }

std::shared_ptr<PLAudioBackend> PLBuiltInAudioDevicesController::chooseBackend(const QString& clientName)
{
    auto jack = std::make_shared<PLJackBackend>(clientName);
    if (jack->isAvailable()) {
        PLLog("PLAudio: the audio devices are JACK's (client \"%s\")", qPrintable(jack->jackClientName()));
        return jack;
    }
    jack.reset();
    auto pulse = std::make_shared<PLPulseBackend>(clientName);
    if (pulse->isAvailable()) {
        PLLog("PLAudio: no JACK server; the audio devices are the Pulse server's");
        return pulse;
    }
    PLLog("PLAudio: no JACK or Pulse server; the audio devices are the null device's");
    // Not asked whether it is available, so the result is never null.
    return std::make_shared<PLNullAudioDevice>();
}

void PLBuiltInAudioDevicesController::setUp(const QString& clientName)
{
    std::lock_guard g(gSetUpLock);
    if (gController)
        return;
    // Built under the lock, so a second caller waits and then finds gController set; gDefault is
    // stored last, so readers see null until the first listing is done.
    gController = std::make_unique<PLBuiltInAudioDevicesController>(chooseBackend(clientName));
    gDefault.store(gController.get());
}

void PLBuiltInAudioDevicesController::tearDown()
{
    std::unique_ptr<PLBuiltInAudioDevicesController> c;
    {
        std::lock_guard g(gSetUpLock);
        gDefault.store(nullptr);
        // Moved out under the lock but destroyed after it, so closing the backend does not hold up
        // setUp. A second call moves a null pointer and does nothing.
        c = std::move(gController);
    }
    c.reset();
}

PLBuiltInAudioDevicesController::PLBuiltInAudioDevicesController(std::shared_ptr<PLAudioBackend> backend)
    : system_(std::make_shared<PLAudioHardwareSystem>(std::move(backend))), listener_(std::make_shared<Listener>())
{
    refreshDeviceList();
    listener_->controller = this;
    // Weak, because the backend is shared and can outlive the controller: a handler it still holds
    // then finds nothing to lock.
    std::weak_ptr<Listener> weak = listener_;
    system_->backend()->setDevicesChangedHandler([weak] {
        if (const auto l = weak.lock()) {
            std::lock_guard g(l->lock);
            if (l->controller)
                l->controller->refreshDeviceList();
        }
    });
    // Goes into the registry but not into devices_: refreshDeviceList never removes it, the
    // lookups do not find it, and the destructor has to retire it separately.
    defaultInput_ = PLAudioHardwareDevice::createForDefaultInput(system_);
    PLAudioManager::defaultManager().addInputDevice(defaultInput_);
}

PLBuiltInAudioDevicesController::~PLBuiltInAudioDevicesController()
{
    // Its devices stop for good: their streams leave their ports to the backend's own close
    // instead of asking a server that may not answer.
    system_->backend()->close();
    system_->backend()->setDevicesChangedHandler(nullptr);
    {
        std::lock_guard g(listener_->lock);   // waits for a refresh under way
        // Clearing the handler does not stop a call that already holds the Listener and waits for
        // its lock; this null makes that call return without touching the controller.
        listener_->controller = nullptr;
    }
    PLAudioManager& registry = PLAudioManager::defaultManager();
    // A copy, so that no lock on devices_ is held while the devices stop and tell their delegates,
    // which may call the lookups.
    QList<std::shared_ptr<PLAudioHardwareDevice>> gone = devices_.lockCreateArrayCopy();
    if (defaultInput_)
        gone.append(defaultInput_);
    for (const auto& d : gone) {
        d->prepareToBeDeleted();
        registry.removeDevice(d);
    }
    auto g = devices_.writeGuard();
    devices_.array().clear();
}

// removal starts as all known devices and loses each one the system still lists; what stays is
// gone. Known {mic, spk, box} against a system list of {spk, box, usb} leaves removal {mic} and
// added {usb}. refreshLock_ is not recursive and is held to the end, posts included, so nothing
// called from here may call refreshDeviceList on the same thread.
void PLBuiltInAudioDevicesController::refreshDeviceList()
{
    std::lock_guard serial(refreshLock_);
    PLAudioManager& registry = PLAudioManager::defaultManager();
    QList<std::shared_ptr<PLAudioHardwareDevice>> removal = devices_.lockCreateArrayCopy();
    QList<std::shared_ptr<PLAudioHardwareDevice>> added;
    const QList<PLAudioSystemDevice> system = system_->allDevices();
    const std::optional<PLAudioSystemDevice> in = system_->defaultInputDevice();
    const std::optional<PLAudioSystemDevice> out = system_->defaultOutputDevice();
    const uint32_t inID = in ? in->deviceID : 0, outID = out ? out->deviceID : 0;
    const QString previousOutput = registry.defaultOutputDeviceUID();
    const QString previousInput = registry.defaultInputDeviceUID();

    for (const PLAudioSystemDevice& s : system) {
        std::shared_ptr<PLAudioHardwareDevice> d = deviceWithID(s.deviceID);
        if (d) {
            removal.removeOne(d);
            // A JACK client's ports appear one by one: a device first seen with some of them is
            // described again when it has more.
            if (channelsOf(d->inputFormat()) != channelsWanted(s.info.inputChannels)
                || channelsOf(d->outputFormat()) != channelsWanted(s.info.outputChannels)) {
                // Comes before addDevice, which files by the formats. A device seen with 1 of 2
                // output ports gives 1 != 2 and is described again; once its format has both, 2 ==
                // 2 leaves it alone.
                d->refreshDescription();
                registry.addDevice(d);   // files it where its new formats belong (posts only then)
            }
            // The system renamed it: a unique form of the new name in the registry.
            if (!s.info.name.isEmpty() && s.info.name != d->deviceName()) {
                d->setDeviceName(s.info.name);
                registry.renameDevice(d, s.info.name, d->deviceUID());
            }
        } else {
            d = PLAudioHardwareDevice::createWithAudioDeviceID(system_, s.deviceID);
            added.append(d);
            registry.addDevice(d);
        }
        // When the system reports no default, neither branch runs and the registry's last default
        // is not overwritten.
        if (s.deviceID == inID) {
            registry.setDefaultInputDeviceName(d->MirxName());
            registry.setDefaultInputDeviceUID(d->deviceUID());
        }
        if (s.deviceID == outID) {
            registry.setDefaultOutputDeviceName(d->MirxName());
            registry.setDefaultOutputDeviceUID(d->deviceUID());
        }
    }
    for (const auto& d : removal) {
        d->prepareToBeDeleted();
        registry.removeDevice(d);
    }
    {
        // Removals and additions go in under one write lock, so a reader sees the old list or the
        // new one, never a mix.
        auto g = devices_.writeGuard();
        for (const auto& d : removal)
            devices_.array().removeOne(d);
        devices_.array().append(added);
    }
    // Compared only now, with the list up to date and its lock released, so observers can use the
    // lookups. An empty previous UID counts as a change.
    const QString nowOutput = registry.defaultOutputDeviceUID();
    if (!nowOutput.isEmpty() && nowOutput != previousOutput)
        NotificationCenter::defaultCenter().post(PLAudioDefaultOutputDeviceChangedNotification);
    const QString nowInput = registry.defaultInputDeviceUID();
    if (!nowInput.isEmpty() && nowInput != previousInput)
        NotificationCenter::defaultCenter().post(kCAAudioDeviceDefaultInputChangedNotification);
}

std::shared_ptr<PLAudioHardwareDevice> PLBuiltInAudioDevicesController::deviceNamed(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    auto g = devices_.readGuard();
    for (const auto& d : devices_.array())
        if (d->MirxName() == name)
            return d;
    return nullptr;
}

std::shared_ptr<PLAudioHardwareDevice> PLBuiltInAudioDevicesController::deviceWithID(uint32_t deviceID) const
{
    if (deviceID == PLAudioHardwareDevice::kNoDeviceID)
        return nullptr;
    auto g = devices_.readGuard();
    for (const auto& d : devices_.array())
        if (d->deviceID() == deviceID)
            return d;
    return nullptr;
}

QList<std::shared_ptr<PLAudioHardwareDevice>> PLBuiltInAudioDevicesController::inputDevices() const
{
    QList<std::shared_ptr<PLAudioHardwareDevice>> out;
    auto g = devices_.readGuard();
    // The format is read once, so both tests see the same value even if a refresh describes the
    // device again meanwhile.
    for (const auto& d : devices_.array())
        if (const auto f = d->inputFormat(); f && f->streamDescription.channelsPerFrame > 0)
            out.append(d);
    return out;
}

QList<std::shared_ptr<PLAudioHardwareDevice>> PLBuiltInAudioDevicesController::outputDevices() const
{
    QList<std::shared_ptr<PLAudioHardwareDevice>> out;
    auto g = devices_.readGuard();
    for (const auto& d : devices_.array())
        if (const auto f = d->outputFormat(); f && f->streamDescription.channelsPerFrame > 0)
            out.append(d);
    return out;
}
