/*
 * Runs the thread that turns backend events into device list changes and delegate calls. Each pass
 * polls the backend, handles values and removals in order, and rebuilds the list once if anything
 * arrived. The list is shared with other threads through its own lock, while atomics carry the
 * start, stop and pass-count signals. stop only asks the thread to end; the join happens in the
 * next start or in the destructor.
 */
#include "platform/hid/PLHIDManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"

#include <QDir>

#include <algorithm>
#include <mutex>

const QString PLHIDDevicesChangedNotification = QStringLiteral("PLHIDDevicesChangedNotification");

namespace {

// Guards both gMainBackend and gMainManager, so two threads asking first at the same time get the
// same manager.
std::mutex gMainMutex;
PLHIDBackend::Ptr gMainBackend;
PLHIDManager::Ptr gMainManager;

constexpr int kPollMs = 33;   // how soon a stop request is seen

} // namespace

PLHIDManager::Ptr PLHIDManager::mainManager()
{
    std::lock_guard lock(gMainMutex);
    if (!gMainManager) {
        gMainManager = Ptr(new PLHIDManager(gMainBackend ? gMainBackend : PLHIDCreateEvdevBackend()));
        gMainManager->start();
    }
    return gMainManager;
}

void PLHIDManager::useBackendForMainManager(const PLHIDBackend::Ptr& backend)
{
    std::lock_guard lock(gMainMutex);
    gMainBackend = backend;
}

PLHIDManager::Ptr PLHIDManager::createWithBackend(const PLHIDBackend::Ptr& backend)
{
    Ptr manager(new PLHIDManager(backend));
    manager->start();
    return manager;
}

PLHIDManager::PLHIDManager(PLHIDBackend::Ptr backend) : backend_(std::move(backend))
{
    _loadUsageTable();
}

PLHIDManager::~PLHIDManager()
{
    // The thread is joined before the devices are stopped, so no pass can still be handling or
    // adding devices meanwhile.
    stop();
    if (thread_.joinable())
        thread_.join();
    for (const auto& d : devices_.lockCreateArrayCopy())
        d->stop();
}

// A page's position in the file's list is its page number. Without the file the manager still
// works, but every usage name comes back empty.
void PLHIDManager::_loadUsageTable()
{
    PLError error;
    const QVariant table = PLPropertyList::readFile(QDir(PLResourcesFolder()).filePath(QStringLiteral("HIDUsage.plist")), &error);
    if (!table.isValid()) {
        PLLog("err: reading HIDUsage.plist");
        return;
    }
    for (const QVariant& page : table.toMap().value(QStringLiteral("usageStrings")).toList())
        usageStrings_.append(page.toStringList());
}

void PLHIDManager::start()
{
    if (running_.exchange(true) || !backend_)
        return;
    // A thread from before an earlier stop may still be finishing. It is joined while the stop
    // flag is still set, since clearing the flag first could keep the old loop alive, and
    // assigning over a joinable std::thread terminates the program.
    if (thread_.joinable())
        thread_.join();
    stopRequested_.store(false);
    thread_ = std::thread([this] { _threadMain(); });
}

void PLHIDManager::stop()
{
    if (!running_.exchange(false))
        return;
    stopRequested_.store(true);
}

void PLHIDManager::_threadMain()
{
    pthread_setname_np(pthread_self(), "PLHID");
    devicesReady_.store(true);
    // Picks up the devices that were attached before the thread started.
    refreshDeviceList();
    while (!stopRequested_.load()) {
        // Arrivals wait until the batch is done. If an id is removed and plugged again in one
        // batch, the removal drops the old device first and the rebuild then creates a new one.
        const QList<PLHIDEvent> events = backend_->poll(kPollMs);
        bool arrived = false;
        for (const PLHIDEvent& e : events) {
            if (e.kind == PLHIDEvent::Arrived)
                arrived = true;
            else
                _handle(e);
        }
        // One rebuild covers every arrival of the pass.
        if (arrived)
            refreshDeviceList();
        passes_.fetch_add(1);
        passes_.notify_all();
    }
}

void PLHIDManager::waitForIdle()
{
    // Two full passes: the one running now may have polled before the caller's events.
    const uint64_t start = passes_.load();
    // With passes_ at 10 this returns once it reaches 12, or when the manager is no longer
    // running. The wait ends only when the count differs from `seen`, so a pass that finishes just
    // before it is not missed.
    for (uint64_t seen = start; seen < start + 2 && running_.load(); seen = passes_.load())
        passes_.wait(seen);
}

void PLHIDManager::_handle(const PLHIDEvent& event)
{
    const PLHIDDevice::Ptr device = deviceWithId(event.deviceId);
    if (event.kind == PLHIDEvent::Value) {
        if (device)
            device->messageReceived({int32_t(event.cookie), double(event.value)});
        return;
    }
    if (!device) {
        PLLog("\t\terr: device to remove was nil, %s", "Handle_RemovalCallback");
        return;
    }
    // The delegate hears of the removal while the device is still listed; observers of the
    // notification hear of it afterwards and see the list without it.
    if (const auto d = device->delegate())
        d->deviceWasRemoved(*device);
    devices_.lockRemoveIdenticalPtr(device);
    device->stop();
    NotificationCenter::defaultCenter().post(PLHIDDevicesChangedNotification);
}

QList<PLHIDDevice::Ptr> PLHIDManager::devicesCopy() const
{
    return devices_.lockCreateArrayCopy();
}

PLHIDDevice::Ptr PLHIDManager::deviceWithId(const QString& id) const
{
    auto g = devices_.readGuard();
    for (const auto& d : devices_.array())
        if (d->deviceId() == id)
            return d;
    return nullptr;
}

// With "Pad" and "Pad 3" taken, "Pad" becomes "Pad 2". A null name gives a null string.
QString PLHIDManager::uniqueNameForDeviceNamed(const QString& name) const
{
    if (name.isNull())
        return {};
    QStringList taken;
    {
        auto g = devices_.readGuard();
        for (const auto& d : devices_.array())
            taken.append(d->MirxName());
    }
    if (!taken.contains(name))
        return name;
    for (int n = 2;; ++n)
        if (const QString candidate = QStringLiteral("%1 %2").arg(name).arg(n); !taken.contains(candidate))
            return candidate;
}

QString PLHIDManager::displayStringForUsagePage(int32_t page, int32_t usage) const
{
    // Tested in this order, so a page is known to exist before its row is measured. Page 300 or
    // usage -2 gives an empty string.
    if (page < 0 || usage < 0 || page >= usageStrings_.size() || usage >= usageStrings_.at(page).size())
        return {};
    return usageStrings_.at(page).at(usage);
}

void PLHIDManager::refreshDeviceList()
{
    const auto usageName = [this](int32_t page, int32_t usage) { return displayStringForUsagePage(page, usage); };
    QList<PLHIDDevice::Ptr> fresh;
    for (const PLHIDDeviceInfo& info : backend_->attachedDevices()) {
        PLHIDDevice::Ptr device = deviceWithId(info.id);
        const bool isNew = !device;
        // A keyboard or mouse that also reports a game-pad usage stays out.
        if (info.usagePage == 1 && (info.usage == 6 || info.usage == 2))
            continue;
        // Keeps out vendor-defined pages such as 0xff00.
        if (info.usagePage > 16)
            continue;
        if (isNew) {
            device = std::make_shared<PLHIDDevice>(info, uniqueNameForDeviceNamed(PLHIDDevice::nameForProduct(info.product)), backend_);
            // Listed at once, so the next new device of the same name counts it.
            devices_.lockAddObject(device);
        }
        fresh.append(device);
        // This also reaches devices that were listed before this rebuild.
        device->start(usageName);
    }
    // Devices with equal names keep the order in which the backend reported them.
    std::stable_sort(fresh.begin(), fresh.end(), [](const PLHIDDevice::Ptr& a, const PLHIDDevice::Ptr& b) {
        return a->deviceName() < b->deviceName();
    });
    // Whatever the backend no longer reports is stopped before it drops off the list.
    for (const auto& old : devices_.lockCreateArrayCopy())
        if (!fresh.contains(old))
            old->stop();
    devices_.lockReplaceWithObjectsFromArray(fresh);
    NotificationCenter::defaultCenter().post(PLHIDDevicesChangedNotification);
}
