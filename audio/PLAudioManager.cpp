#include "audio/PLAudioManager.h"

#include "audio/PLAudioDevice.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

PLAudioManager& PLAudioManager::defaultManager()
{
    static PLAudioManager* manager = new PLAudioManager();   // lives until the process ends
    return *manager;
}

void PLAudioManager::sortLocked()
{
    const auto byName = [](const std::shared_ptr<PLAudioDevice>& a, const std::shared_ptr<PLAudioDevice>& b) {
        return QString::localeAwareCompare(a->name(), b->name()) < 0;
    };
    std::stable_sort(devices_.begin(), devices_.end(), byName);
    std::stable_sort(inputDevices_.begin(), inputDevices_.end(), byName);
}

void PLAudioManager::addInputDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange)
{
    if (!device)
        return;
    {
        std::lock_guard g(lock_);
        if (ignoredUIDs_.contains(device->uid()) || devices_.contains(device))
            return;
        devices_.append(device);
        inputDevices_.append(device);
        sortLocked();
    }
    listChanged(coalescingListChange);
}

void PLAudioManager::removeDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange)
{
    if (!device)
        return;
    {
        std::lock_guard g(lock_);
        const bool had = devices_.removeAll(device) > 0;
        if (inputDevices_.removeAll(device) == 0 && !had)
            return;
    }
    listChanged(coalescingListChange);
}

void PLAudioManager::renameDevice(const std::shared_ptr<PLAudioDevice>& device, const QString& name,
                                  bool coalescingListChange)
{
    if (!device || name.isEmpty() || device->name() == name)
        return;
    bool listed = false;
    {
        std::lock_guard g(lock_);
        device->setName(name);
        listed = devices_.contains(device);
        if (listed)
            sortLocked();
    }
    if (listed)
        listChanged(coalescingListChange);
}

QList<std::shared_ptr<PLAudioDevice>> PLAudioManager::devices() const
{
    std::lock_guard g(lock_);
    return devices_;
}

QList<std::shared_ptr<PLAudioDevice>> PLAudioManager::inputDevices() const
{
    std::lock_guard g(lock_);
    return inputDevices_;
}

std::shared_ptr<PLAudioDevice> PLAudioManager::deviceWithName(const QString& name) const
{
    std::lock_guard g(lock_);
    for (const auto& d : devices_)
        if (d->name() == name)
            return d;
    return nullptr;
}

void PLAudioManager::setIgnoredUIDs(const QStringList& uids)
{
    std::lock_guard g(lock_);
    ignoredUIDs_ = uids;
}

void PLAudioManager::listChanged(bool coalesce)
{
    if (!coalesce) {
        NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
        return;
    }
    // Many changes in one main-loop turn post once.
    if (coalescedPostPending_.exchange(true))
        return;
    runOnMain([this] {
        coalescedPostPending_.store(false);
        NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
    });
}
