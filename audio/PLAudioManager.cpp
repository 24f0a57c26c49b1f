/*
 * Keeps the device lists and answers lookups on them from any thread. Every addition passes
 * through fileDevice, which turns away ignored UIDs, lists the device, sorts, has taps refreshed
 * where due and only then posts, so observers find the lists in order. Removals and renames end in
 * the same notification, posted directly or through the coalescing flag. Lookups walk a list under
 * its read lock and hand out shared pointers. The manager takes its own locks one at a time and
 * holds none of them while it posts, so observers may call back into it.
 */
#include "audio/PLAudioManager.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioInputRecents.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// kByFormats consults the device's formats; the other two force one list. The value travels as an
// int because the header does not know this enum.
enum FileAs { kByFormats, kAsInput, kAsOutput };

// Placeholders that a stored choice may hold instead of a real name. Only deviceWithUID translates
// them; outputDeviceWithUID compares them as ordinary text.
const QString kDefaultName = QStringLiteral("<Default>");
const QString kDefaultOutputName = QStringLiteral("<Default Output>");

// Devices equal in all three keys give false both ways, as a sort predicate must. Priority -2 goes
// before 0; at equal priority "Apps" goes before "Layers"; the case-sensitive compare puts "B"
// before "a".
bool sortsBefore(const std::shared_ptr<PLAudioDevice>& a, const std::shared_ptr<PLAudioDevice>& b)
{
    const qint64 pa = a->deviceListingPriority(), pb = b->deviceListingPriority();
    if (pa != pb)
        return pa < pb;
    const int type = QString::compare(a->deviceTypeName(), b->deviceTypeName(), Qt::CaseSensitive);
    if (type != 0)
        return type < 0;
    return QString::compare(a->MirxName(), b->MirxName(), Qt::CaseSensitive) < 0;
}

// Adds when not listed; true when it was added.
bool addOnce(PLAudioDeviceArray& list, const std::shared_ptr<PLAudioDevice>& device)
{
    // The check and the insertion share one write lock, so two threads adding the same device
    // cannot both find it absent. Identity decides: two devices with equal UIDs are both listed.
    auto g = list.writeGuard();
    if (list.indexOfIdenticalPtr(device.get()) != PLAudioDeviceArray::NotFound)
        return false;
    list.addObject(device);
    return true;
}

// The first device of the list, deleted ones skipped, that matches the UID, else its MirxName,
// else its device name, each tried in list order on its own when `uidFirst`; else the first
// device matching any of them.
std::shared_ptr<PLAudioDevice> findIn(const PLAudioDeviceArray& list, const QString& uid, const QString& name, bool uidFirst)
{
    auto g = list.readGuard();
    const auto& devices = list.array();
    if (!uidFirst) {
        for (const auto& d : devices) {
            if (d->deleted())
                continue;
            // A null string switches its criterion off. List order decides here, not the kind of
            // match: for UID "in2" and name "In One", an earlier device named "In One" wins over a
            // later one whose UID is "in2".
            if ((!uid.isNull() && d->deviceUID() == uid) || (!name.isNull() && (d->MirxName() == name || d->deviceName() == name)))
                return d;
        }
        return nullptr;
    }
    if (!uid.isNull())
        for (const auto& d : devices)
            if (!d->deleted() && d->deviceUID() == uid)
                return d;
    if (!name.isNull()) {
        for (const auto& d : devices)
            if (!d->deleted() && d->MirxName() == name)
                return d;
        for (const auto& d : devices)
            if (!d->deleted() && d->deviceName() == name)
                return d;
    }
    return nullptr;
}

} // namespace

PLAudioManager& PLAudioManager::defaultManager()
{
    static PLAudioManager* manager = new PLAudioManager();   // lives until the process ends
    return *manager;
}

PLAudioManager::PLAudioManager() = default;

void PLAudioManager::addDevice(const std::shared_ptr<PLAudioDevice>& device)
{
    fileDevice(device, kByFormats, false);
}

void PLAudioManager::addInputDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange)
{
    fileDevice(device, kAsInput, coalescingListChange);
}

void PLAudioManager::addOutputDevice(const std::shared_ptr<PLAudioDevice>& device)
{
    fileDevice(device, kAsOutput, false);
}

void PLAudioManager::fileDevice(const std::shared_ptr<PLAudioDevice>& device, int how, bool coalesce)
{
    if (!device || isIgnoringDeviceWithUID(device->deviceUID()))
        return;
    const auto inputFormat = device->inputFormat();
    bool changed = addOnce(allDevices_, device);
    // Kept apart from `changed` because only a device new to the inputs has its taps refreshed
    // here; one already listed as an output can still be new to them.
    bool joinedInputs = false;
    if (how == kAsInput || (how == kByFormats && inputFormat))
        joinedInputs = addOnce(inputs_, device);
    if (how == kAsOutput || (how == kByFormats && device->outputFormat()))
        changed |= addOnce(outputs_, device);
    changed |= joinedInputs;
    if (!changed)
        return;
    sortDeviceLists();
    if (joinedInputs && (how == kAsInput || (inputFormat && inputFormat->streamDescription.channelsPerFrame > 0)))
        device->refreshTaps();
    listChanged(coalesce);
}

void PLAudioManager::removeDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange)
{
    if (!device)
        return;
    // Each list is locked by itself, so a reader can find the device gone from inputs_ and still
    // in allDevices_. Its taps are left alone; ignoreDeviceWithUID removes those separately.
    inputs_.lockRemoveIdenticalPtr(device.get());
    outputs_.lockRemoveIdenticalPtr(device.get());
    allDevices_.lockRemoveIdenticalPtr(device.get());
    listChanged(coalescingListChange);
}

void PLAudioManager::listChanged(bool coalesce)
{
    if (coalesce)
        _postDevicesChangedCoalesced();
    else
        NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
}

void PLAudioManager::_postDevicesChangedCoalesced()
{
    {
        std::lock_guard g(coalesceLock_);
        if (coalescedPostPending_)
            return;
        coalescedPostPending_ = true;
    }
    // The block locks coalesceLock_ itself, so it is handed over only after the guard above has
    // gone. Capturing `this` holds because the one manager is never destroyed.
    runOnMain([this] {
        {
            std::lock_guard g(coalesceLock_);
            // Cleared before the post, so that a change made by an observer or another thread
            // meanwhile queues a new post. Cleared afterwards, such a change could go unannounced.
            coalescedPostPending_ = false;
        }
        NotificationCenter::defaultCenter().post(PLAudioDevicesChangedNotification);
    });
}

void PLAudioManager::renameDevice(const std::shared_ptr<PLAudioDevice>& device, const QString& toName, const QString& UID)
{
    if (!device || toName.isEmpty())
        return;
    // The device is left out of the check, so its own name does not count as taken. A device "B 2"
    // asked to become "B" while another holds "B" gets "B 2" again, and with the same UID the
    // rename ends below.
    const QString name = uniqueNameForDeviceNamed(toName, device);
    const QString oldName = device->MirxName();
    const QString oldUID = device->deviceUID();
    // QString compares null and empty as equal, so the isNull test is what notices a change
    // between no UID and an empty one.
    const bool uidChanged = oldUID.isNull() != UID.isNull() || (!UID.isNull() && oldUID != UID);
    if (!oldName.isNull() && oldName == name && !uidChanged)
        return;
    device->setMirxName(name);
    device->setDeviceName(name);
    device->setDeviceUID(UID);
    sortDeviceLists();
    PLAudioInputRecents::rewriteForRename(oldUID, oldName, UID, name);
    device->refreshTaps();

    QVariantMap info;
    if (!oldName.isNull())
        info.insert(QStringLiteral("oldName"), oldName);
    info.insert(QStringLiteral("newName"), name);
    if (!oldUID.isNull())
        info.insert(QStringLiteral("oldUID"), oldUID);
    if (!UID.isNull())
        info.insert(QStringLiteral("newUID"), UID);
    NotificationCenter::defaultCenter().post(PLAudioDeviceRenamedNotification, device.get(), info);
    _postDevicesChangedCoalesced();
}

std::shared_ptr<PLAudioDevice> PLAudioManager::deviceNamed(const QString& name) const
{
    return deviceWithUID(QString(), name);
}

std::shared_ptr<PLAudioDevice> PLAudioManager::deviceWithUID(const QString& UID) const
{
    return deviceWithUID(UID, QString());
}

std::shared_ptr<PLAudioDevice> PLAudioManager::deviceWithUID(const QString& UID, const QString& andName) const
{
    if (UID.isNull() && andName.isNull())
        return nullptr;
    QString uid = UID;
    QString name = andName;
    // The default UID fills in only for a null UID; a given one is kept. With no default name
    // stored, the text "<Default>" itself is searched for.
    if (andName == kDefaultName) {
        const QString defaultName = defaultInputDeviceName();
        if (!defaultName.isNull())
            name = defaultName;
        if (UID.isNull())
            uid = defaultInputDeviceUID();
    } else if (UID == kDefaultName) {
        const QString defaultName = defaultInputDeviceName();
        if (!defaultName.isNull())
            name = defaultName;
    }
    if (auto d = findIn(inputs_, uid, name, false))
        return d;
    // Translated only once the inputs have given no match, and only the name is replaced: the
    // stored default output UID is not used here.
    if (andName == kDefaultOutputName) {
        const QString defaultName = defaultOutputDeviceName();
        if (!defaultName.isNull())
            name = defaultName;
    }
    return findIn(outputs_, uid, name, false);
}

std::shared_ptr<PLAudioDevice> PLAudioManager::outputDeviceWithUID(const QString& UID, const QString& andName) const
{
    return findIn(outputs_, UID, andName, true);
}

std::shared_ptr<PLAudioDevice> PLAudioManager::defaultInputDevice() const
{
    // The stored default UID plays no part. As deviceNamed goes on to the outputs, an output can
    // be returned when no input matches the name.
    const QString name = defaultInputDeviceName();
    return name.isNull() ? nullptr : deviceNamed(name);
}

std::shared_ptr<PLAudioDevice> PLAudioManager::defaultOutputDevice() const
{
    return outputDeviceWithUID(defaultOutputDeviceUID(), defaultOutputDeviceName());
}

void PLAudioManager::ignoreDeviceWithUID(const QString& UID)
{
    if (UID.isNull())
        return;
    {
        auto g = ignoreDevicesWithUIDs_.writeGuard();
        if (!ignoreDevicesWithUIDs_.array().contains(UID))
            ignoreDevicesWithUIDs_.addObject(UID);
    }
    // removeDevice locks allDevices_ for writing, so the matches are copied out and removed after
    // the read lock is released. The copies also keep each device alive until removeTaps.
    QList<std::shared_ptr<PLAudioDevice>> matching;
    {
        auto g = allDevices_.readGuard();
        for (const auto& d : allDevices_.array())
            if (d->deviceUID() == UID)
                matching.append(d);
    }
    for (const auto& d : matching) {
        removeDevice(d);
        d->removeTaps();
    }
}

void PLAudioManager::stopIgnoringDeviceWithUID(const QString& UID)
{
    if (UID.isNull())
        return;
    auto g = ignoreDevicesWithUIDs_.writeGuard();
    // Lifts the ban only; the device is listed again when it is next added.
    ignoreDevicesWithUIDs_.array().removeAll(UID);
}

bool PLAudioManager::isIgnoringDeviceWithUID(const QString& UID) const
{
    if (UID.isNull())
        return false;
    auto g = ignoreDevicesWithUIDs_.readGuard();
    return ignoreDevicesWithUIDs_.array().contains(UID);
}

QString PLAudioManager::uniqueNameForDeviceNamed(const QString& name, const std::shared_ptr<PLAudioDevice>& ignoringDevice) const
{
    if (name.isNull() || isThisDeviceNameUnique(name, ignoringDevice))
        return name;
    // Counts up from 2 and takes the first gap: with "Mic" and "Mic 3" taken, the answer is "Mic
    // 2".
    for (int i = 2;; ++i) {
        const QString candidate = QStringLiteral("%1 %2").arg(name).arg(i);
        if (isThisDeviceNameUnique(candidate, ignoringDevice))
            return candidate;
    }
}

bool PLAudioManager::isThisDeviceNameUnique(const QString& name, const std::shared_ptr<PLAudioDevice>& ignoringDevice) const
{
    if (name.isNull())
        return false;
    auto g = allDevices_.readGuard();
    // Devices marked deleted but still listed keep their names taken.
    for (const auto& d : allDevices_.array())
        if (d != ignoringDevice && d->MirxName() == name)
            return false;
    return true;
}

void PLAudioManager::sortDeviceLists()
{
    inputs_.lockSortUsing(sortsBefore);
    outputs_.lockSortUsing(sortsBefore);
    allDevices_.lockSortUsing(sortsBefore);
}

QList<std::shared_ptr<PLAudioDevice>> PLAudioManager::visibleInputs() const
{
    QList<std::shared_ptr<PLAudioDevice>> out;
    auto g = inputs_.readGuard();
    for (const auto& d : inputs_.array())
        if (!d->hiddenAsInput())
            out.append(d);
    return out;
}

QString PLAudioManager::defaultInputDeviceName() const
{
    std::lock_guard g(defaultsLock_);
    return defaultInputDeviceName_;
}

void PLAudioManager::setDefaultInputDeviceName(const QString& name)
{
    std::lock_guard g(defaultsLock_);
    defaultInputDeviceName_ = name;
}

QString PLAudioManager::defaultOutputDeviceName() const
{
    std::lock_guard g(defaultsLock_);
    return defaultOutputDeviceName_;
}

void PLAudioManager::setDefaultOutputDeviceName(const QString& name)
{
    std::lock_guard g(defaultsLock_);
    defaultOutputDeviceName_ = name;
}

QString PLAudioManager::defaultInputDeviceUID() const
{
    std::lock_guard g(defaultsLock_);
    return defaultInputDeviceUID_;
}

void PLAudioManager::setDefaultInputDeviceUID(const QString& uid)
{
    std::lock_guard g(defaultsLock_);
    defaultInputDeviceUID_ = uid;
}

QString PLAudioManager::defaultOutputDeviceUID() const
{
    std::lock_guard g(defaultsLock_);
    return defaultOutputDeviceUID_;
}

void PLAudioManager::setDefaultOutputDeviceUID(const QString& uid)
{
    std::lock_guard g(defaultsLock_);
    defaultOutputDeviceUID_ = uid;
}
