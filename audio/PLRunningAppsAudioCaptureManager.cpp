/*
 * Matches the list of per-program capture devices to the programs the capture service reports, and
 * mirrors each addition and removal in PLAudioManager. The constructor fills the list, adds the
 * two system-wide devices and then subscribes to the service; from there each change refreshes the
 * list and prompts the devices to retry. A refresh lock keeps two refreshes from interleaving,
 * while lookups need just the list's own read lock.
 */
#include "audio/PLRunningAppsAudioCaptureManager.h"

#include "audio/PLAppAudioCapture.h"
#include "audio/PLAudioManager.h"

#include <algorithm>

PLRunningAppsAudioCaptureManager& PLRunningAppsAudioCaptureManager::defaultManager()
{
    static PLRunningAppsAudioCaptureManager manager(PLAppAudioCaptureService::shared());
    return manager;
}

PLRunningAppsAudioCaptureManager::PLRunningAppsAudioCaptureManager(std::shared_ptr<PLAppAudioCaptureService> service)
    : service_(std::move(service))
{
    refreshDeviceList();
    allApps_ = PLRunningAppAudioDevice::createForAllAppAudio(service_);
    PLAudioManager::defaultManager().addInputDevice(allApps_);
    otherApps_ = PLRunningAppAudioDevice::createForOtherAppsAudio(service_);
    PLAudioManager::defaultManager().addInputDevice(otherApps_);
    // The server's return is among the changes: every device that waits retries.
    token_ = service_->addChangeHandler([this] {
        refreshDeviceList();
        captureMayBeAvailableAgain();
    });
}

PLRunningAppsAudioCaptureManager::~PLRunningAppsAudioCaptureManager()
{
    // Unsubscribes before the teardown, so that later changes do not fill the list again.
    service_->removeChangeHandler(token_);
    std::lock_guard g(refreshLock_);
    QList<std::shared_ptr<PLRunningAppAudioDevice>> all = devices_.lockCreateArrayCopy();
    all << allApps_ << otherApps_;
    devices_.lockRemoveAllObjects();
    for (const auto& d : all) {
        d->prepareToBeDeleted();
        PLAudioManager::defaultManager().removeDevice(d);
    }
}

// Compares by process id. With devices for 100 and 200 and programs 101 and 200 reported, 200 is
// struck from the removals, 101 is added and 100 is removed.
void PLRunningAppsAudioCaptureManager::refreshDeviceList()
{
    std::lock_guard g(refreshLock_);
    const QList<PLRunningApplication> apps = service_->applications();
    QList<std::shared_ptr<PLRunningAppAudioDevice>> removals = devices_.lockCreateArrayCopy();
    QList<std::shared_ptr<PLRunningAppAudioDevice>> added;
    for (const PLRunningApplication& a : apps) {
        // A program with two streams can be reported twice. New devices are not in devices_ yet,
        // so the second report has to be looked up in added, or the process would get two devices.
        if (auto d = deviceWithProcessID(a.processID))
            removals.removeOne(d);
        else if (std::none_of(added.begin(), added.end(), [&](const auto& n) { return n->pid() == a.processID; }))
            added.append(PLRunningAppAudioDevice::createWithRunningApplication(a.name, a.processID, service_));
    }
    // Removals come before additions because a relaunched program's new device has the same UID as
    // the old one.
    for (const auto& d : removals) {
        d->prepareToBeDeleted();
        PLAudioManager::defaultManager().removeDevice(d);
        devices_.lockRemoveIdenticalPtr(d.get());
    }
    // The list is filled first, so a lookup made while PLAudioManager is adding a device already
    // finds it.
    devices_.lockAddObjectsFromArray(added);
    for (const auto& d : added)
        PLAudioManager::defaultManager().addInputDevice(d);
}

void PLRunningAppsAudioCaptureManager::captureMayBeAvailableAgain()
{
    // Works on a copy, so the list is not locked while devices reopen their captures.
    QList<std::shared_ptr<PLRunningAppAudioDevice>> all = devices_.lockCreateArrayCopy();
    all << allApps_ << otherApps_;
    for (const auto& d : all)
        if (d)
            d->retryCaptureNow();
}

QList<std::shared_ptr<PLRunningAppAudioDevice>> PLRunningAppsAudioCaptureManager::runningAppAudioDevices() const
{
    return devices_.lockCreateArrayCopy();
}

namespace {

// The predicate runs under the read lock and must not change the list. The returned shared pointer
// keeps the device alive after the lock is released.
template <class Match>
std::shared_ptr<PLRunningAppAudioDevice> firstOf(const MutLockArray<std::shared_ptr<PLRunningAppAudioDevice>>& devices, Match match)
{
    auto g = devices.readGuard();
    for (const auto& d : devices.array())
        if (match(*d))
            return d;
    return nullptr;
}

} // namespace

std::shared_ptr<PLRunningAppAudioDevice> PLRunningAppsAudioCaptureManager::deviceNamed(const QString& mirxName) const
{
    if (mirxName.isEmpty())
        return nullptr;
    return firstOf(devices_, [&](const PLRunningAppAudioDevice& d) { return d.MirxName() == mirxName; });
}

std::shared_ptr<PLRunningAppAudioDevice> PLRunningAppsAudioCaptureManager::deviceWithUID(const QString& uid) const
{
    if (uid.isEmpty())
        return nullptr;
    return firstOf(devices_, [&](const PLRunningAppAudioDevice& d) { return d.deviceUID() == uid; });
}

std::shared_ptr<PLRunningAppAudioDevice> PLRunningAppsAudioCaptureManager::deviceWithProcessID(qint64 pid) const
{
    if (pid == -1)
        return nullptr;
    return firstOf(devices_, [&](const PLRunningAppAudioDevice& d) { return d.pid() == pid; });
}

std::shared_ptr<PLRunningAppAudioDevice> PLRunningAppsAudioCaptureManager::deviceForAppNamed(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // Compares device names, so Synth is looked up as From 'Synth'. If several processes share the
    // name, the first in the list is returned.
    const QString deviceName = PLRunningAppAudioDevice::deviceNameForAppNamed(name);
    return firstOf(devices_, [&](const PLRunningAppAudioDevice& d) { return d.deviceName() == deviceName; });
}
