/*
 * Device choices arrive through the switch methods, a snapshot or a notification, and
 * useAudioDevice turns the current mode into a device and moves the delegate registration to it.
 * The mode is written first, since useAudioDevice reads it to pick its target. Buffers skip the
 * lock: they are matched against an atomic device pointer and go to a raw delegate pointer, with a
 * count that lets setDelegate wait for them. When a device reports its own removal, the receiver
 * just drops its references and remembers what was chosen.
 */
#include "audio/PLAudioSourceReceiver.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <thread>

namespace {
bool present(const QString& s) { return !s.isEmpty(); }
} // namespace

std::shared_ptr<PLAudioSourceReceiver> PLAudioSourceReceiver::create()
{
    // Two steps, because weak_from_this yields an empty pointer until a shared_ptr owns the
    // object; observing from the constructor would never reach it.
    std::shared_ptr<PLAudioSourceReceiver> r(new PLAudioSourceReceiver());
    r->startObserving();
    return r;
}

PLAudioSourceReceiver::PLAudioSourceReceiver() = default;

PLAudioSourceReceiver::~PLAudioSourceReceiver()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

QString PLAudioSourceReceiver::description() const
{
    return QStringLiteral("<PLAudioSourceReceiver mode %1 %2>").arg(deviceMode()).arg(deviceName());
}

void PLAudioSourceReceiver::startObserving()
{
    // The callbacks hold the receiver weakly, so observing does not keep it alive; the locked
    // pointer keeps it alive for the length of one call.
    std::weak_ptr<PLAudioSourceReceiver> weak = weak_from_this();
    auto& nc = NotificationCenter::defaultCenter();
    listObserver_ = PLObserverToken(nc.addObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->devicesChanged();
    }));
    renameObserver_ = PLObserverToken(nc.addObserver(PLAudioDeviceRenamedNotification, nullptr, [weak](const PLNotification& n) {
        if (auto self = weak.lock())
            self->deviceRenamed(n);
    }));
    defaultInputObserver_ = PLObserverToken(
        nc.addObserver(kCAAudioDeviceDefaultInputChangedNotification, nullptr, [weak](const PLNotification&) {
            if (auto self = weak.lock())
                self->defaultInputChanged();
        }));
}

void PLAudioSourceReceiver::prepareToBeDeleted()
{
    // Set before the observers go, so a handler that starts in the meantime returns at once.
    deleted_.store(true);
    listObserver_.reset();
    renameObserver_.reset();
    defaultInputObserver_.reset();
}

// ---- Snapshot

QVariantMap PLAudioSourceReceiver::createSnapshot() const
{
    std::lock_guard g(lock_);
    QVariantMap snap;
    snap.insert(QStringLiteral("devMode"), deviceMode_);
    if (deviceMode_ == ChosenDevice) {
        // Null and empty differ here: a cleared string is left out, an empty but non-null one is
        // written.
        if (!deviceUID_.isNull())
            snap.insert(QStringLiteral("devUID"), deviceUID_);
        if (!deviceName_.isNull())
            snap.insert(QStringLiteral("devName"), deviceName_);
    }
    return snap;
}

void PLAudioSourceReceiver::loadSnapshot(const QVariant& snapshot)
{
    if (snapshot.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap snap = snapshot.toMap();
    const QVariant modeValue = snap.value(QStringLiteral("devMode"));
    bool ok = false;
    // A missing or non-numeric mode leaves ok false and loads as no device, so an empty map
    // unbinds.
    qint64 mode = modeValue.toLongLong(&ok);
    if (!ok)
        mode = NoDevice;
    if (mode == ChosenDevice) {
        const QVariant uid = snap.value(QStringLiteral("devUID"));
        const QVariant name = snap.value(QStringLiteral("devName"));
        // A value that is not a string counts as absent. With neither UID nor name left, the
        // switch ends in mode 0.
        switchToDeviceWithUID(uid.typeId() == QMetaType::QString ? uid.toString() : QString(),
                              name.typeId() == QMetaType::QString ? name.toString() : QString());
    } else {
        switchToDeviceMode(mode);
    }
}

// ---- Choosing the device

void PLAudioSourceReceiver::switchToDeviceMode(qint64 mode)
{
    {
        std::lock_guard g(lock_);
        if (mode == deviceMode_)
            return;
        deviceMode_ = mode;
        // Modes other than 2 forget the chosen device, so a later list change has nothing old to
        // retry.
        if (mode != ChosenDevice) {
            deviceUID_.clear();
            deviceName_.clear();
            deviceIsMissing_ = false;
        }
    }
    // Null does not always mean unbind: modes 1 and 100 find their own device, and the other modes
    // end up with none.
    useAudioDevice(nullptr);
}

void PLAudioSourceReceiver::switchToDeviceNamed(const QString& name) { switchToDeviceWithUID(QString(), name); }
void PLAudioSourceReceiver::switchToDeviceWithUID(const QString& uid) { switchToDeviceWithUID(uid, QString()); }

void PLAudioSourceReceiver::switchToDeviceWithUID(const QString& uid, const QString& name)
{
    if (!present(uid) && !present(name)) {
        switchToDeviceMode(NoDevice);
        return;
    }
    if (auto found = PLAudioManager::defaultManager().deviceWithUID(uid, name)) {
        {
            // The mode must be 2 before useAudioDevice runs; were it still 1, the default input
            // would be bound instead of the device found.
            std::lock_guard g(lock_);
            deviceMode_ = ChosenDevice;
            // Also when it is bound already (as the default input, say): mode 2 keeps its identity.
            deviceUID_ = found->deviceUID();
            deviceName_ = found->MirxName();
        }
        useAudioDevice(found);
        return;
    }
    // Without the keep flag an absent device is forgotten altogether, UID and name included.
    if (!keepsMissingDevice_.load()) {
        switchToDeviceMode(NoDevice);
        return;
    }
    bool hadDevice = false;
    {
        std::lock_guard g(lock_);
        deviceMode_ = ChosenDevice;
        // Read before the device is let go below, because it decides who sends the notification.
        hadDevice = audioDevice_.lock() != nullptr;
    }
    useAudioDevice(nullptr);   // a bound device is let go, which notifies
    bool notify = false;
    {
        std::lock_guard g(lock_);
        const bool unchanged = deviceUID_ == uid && deviceName_ == name && deviceIsMissing_ && !hadDevice;
        deviceUID_ = uid;
        deviceName_ = name;
        deviceIsMissing_ = true;
        // With a device bound, useAudioDevice has already notified. With none bound, the first
        // request for an absent device finds deviceIsMissing_ false and notifies; repeating the
        // same UID and name matches on every count and stays silent.
        notify = !hadDevice && !unchanged;
    }
    if (notify) {
        notifyDelegateDeviceDidChange();
        notifyControllerDeviceDidChange();
    }
}

// Swaps the binding and tells the delegate under the lock, then leaves the old device and tells
// the controller after releasing it. `device` counts only outside modes 1 and 100. Registration
// uses shared_from_this, so a shared_ptr must still own the receiver: the destructor is too late
// to unbind.
void PLAudioSourceReceiver::useAudioDevice(const std::shared_ptr<PLAudioDevice>& device)
{
    std::shared_ptr<PLAudioDevice> old;
    {
        std::lock_guard g(lock_);
        std::shared_ptr<PLAudioDevice> target;
        if (deviceMode_ == DefaultInput)
            target = PLAudioManager::defaultManager().defaultInputDevice();
        else if (deviceMode_ == SourceAudio)
            target = sourceAudioDevice_.lock();
        else
            target = device;
        std::shared_ptr<PLAudioDevice> current = audioDevice_.lock();
        // With target and current both null, a raw pointer that is still set means the bound
        // device expired without being let go. That case carries on, to clear the pointer and
        // notify.
        if (target == current && (target || !boundDevice_.load()))
            return;
        old = current;
        audioDevice_.reset();
        boundDevice_.store(nullptr, std::memory_order_release);
        if (target) {
            audioDevice_ = target;
            // Stored before registering, so the new device's first buffer already passes the
            // identity check.
            boundDevice_.store(target.get(), std::memory_order_release);
            target->addInputDelegate(shared_from_this());
            deviceIsMissing_ = false;
        }
        // A device resolved from the mode by a null call leaves the UID and name as they were;
        // only one passed in sets them.
        if (device) {
            deviceUID_ = device->deviceUID();
            deviceName_ = device->MirxName();
        }
        notifyDelegateDeviceDidChange();
    }
    // `old` is a strong reference, so the device cannot be destroyed between the swap and this
    // call.
    if (old)
        old->removeInputDelegate(shared_from_this());
    notifyControllerDeviceDidChange();
}

void PLAudioSourceReceiver::setSourceAudioDevice(const std::shared_ptr<PLAudioDevice>& device)
{
    bool rebind = false;
    {
        std::lock_guard g(lock_);
        sourceAudioDevice_ = device;
        sourceDeviceRaw_ = device.get();
        // The source is remembered in every mode but rebinds only in mode 100, where
        // useAudioDevice picks it up from sourceAudioDevice_.
        rebind = deviceMode_ == SourceAudio;
    }
    if (rebind)
        useAudioDevice(nullptr);
}

std::shared_ptr<PLAudioDevice> PLAudioSourceReceiver::sourceAudioDevice() const
{
    std::lock_guard g(lock_);
    return sourceAudioDevice_.lock();
}

// ---- Telling

std::shared_ptr<PLAudioSourceReceiverDelegate> PLAudioSourceReceiver::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void PLAudioSourceReceiver::setDelegate(const std::shared_ptr<PLAudioSourceReceiverDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    const bool changed = delegateRaw_.load() != delegate.get();
    delegate_ = delegate;
    delegateRaw_.store(delegate.get());
    if (!changed)
        return;
    // A delivery raises the count before it reads the pointer, so a zero seen after the store
    // means none still uses the old delegate. Called from within a delivery, this would wait for
    // itself. delegateLock_ stays held meanwhile, so a delivery must not call delegate() either.
    while (deliveries_.load() != 0)
        std::this_thread::yield();
}

void PLAudioSourceReceiver::notifyDelegateDeviceDidChange()
{
    std::shared_ptr<PLAudioSourceReceiverDelegate> d;
    {
        std::lock_guard g(lock_);
        // The buffer flag gates device changes too: with it off the delegate hears nothing at all.
        if (!wantsEveryBuffer_.load())
            return;
        d = delegate();
    }
    if (d)
        d->audioReceiverDeviceChanged(this);
}

void PLAudioSourceReceiver::notifyControllerDeviceDidChange()
{
    if (auto c = controller())
        c->audioReceiverStatusChanged(this);
}

// ---- Properties

qint64 PLAudioSourceReceiver::deviceMode() const
{
    std::lock_guard g(lock_);
    return deviceMode_;
}

std::shared_ptr<PLAudioDevice> PLAudioSourceReceiver::audioDevice() const
{
    std::lock_guard g(lock_);
    return audioDevice_.lock();
}

std::shared_ptr<PLAudioDevice> PLAudioSourceReceiver::audioDeviceIfUnlocked() const
{
    std::unique_lock g(lock_, std::try_to_lock);
    return g.owns_lock() ? audioDevice_.lock() : nullptr;
}

QString PLAudioSourceReceiver::deviceName() const
{
    std::lock_guard g(lock_);
    return deviceName_;
}

// Changes the remembered name only, with no lookup, rebinding or notification. The UID and missing
// setters work the same way.
void PLAudioSourceReceiver::setDeviceName(const QString& name)
{
    std::lock_guard g(lock_);
    deviceName_ = name;
}

QString PLAudioSourceReceiver::deviceUID() const
{
    std::lock_guard g(lock_);
    return deviceUID_;
}

void PLAudioSourceReceiver::setDeviceUID(const QString& uid)
{
    std::lock_guard g(lock_);
    deviceUID_ = uid;
}

bool PLAudioSourceReceiver::deviceIsMissing() const
{
    std::lock_guard g(lock_);
    return deviceIsMissing_;
}

void PLAudioSourceReceiver::setDeviceIsMissing(bool missing)
{
    std::lock_guard g(lock_);
    deviceIsMissing_ = missing;
}

// ---- The device's input delegate

void PLAudioSourceReceiver::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                             const PLAudioTime* atTime)
{
    // Input thread: no lock; the delegate reference is read atomically.
    if (!device || device != boundDevice_.load(std::memory_order_acquire))
        return;
    if (!wantsEveryBuffer_.load(std::memory_order_relaxed))
        return;
    // Sequentially consistent with setDelegate: either it sees this delivery or this sees its change.
    deliveries_.fetch_add(1);
    if (PLAudioSourceReceiverDelegate* d = delegateRaw_.load())
        d->audioReceiver(this, buffer, atTime);
    // Lowered only after the delegate returns, so a slow delegate holds up setDelegate for as
    // long.
    deliveries_.fetch_sub(1);
}

void PLAudioSourceReceiver::audioDeviceStartOfStream(PLAudioDevice* device, const PLAudioTime* atTime)
{
    (void)device, (void)atTime;
    notifyDelegateDeviceDidChange();
}

void PLAudioSourceReceiver::audioDeviceDescriptionDidChange(PLAudioDevice* device)
{
    (void)device;
    notifyDelegateDeviceDidChange();
}

// Both checks run because one device can be bound and the source at once. Mode, UID and name stay,
// which is what lets devicesChanged look for a chosen device again.
void PLAudioSourceReceiver::audioDeviceWasRemoved(PLAudioDevice* device)
{
    {
        std::lock_guard g(lock_);
        if (device && device == boundDevice_.load()) {
            audioDevice_.reset();
            boundDevice_.store(nullptr, std::memory_order_release);
            deviceIsMissing_ = true;
        }
        if (device && device == sourceDeviceRaw_) {
            sourceAudioDevice_.reset();
            sourceDeviceRaw_ = nullptr;
        }
        notifyDelegateDeviceDidChange();
    }
    notifyControllerDeviceDidChange();
}

// ---- Notifications

void PLAudioSourceReceiver::devicesChanged()
{
    if (deleted_.load())
        return;
    bool retry = false;
    QString uid, name;
    {
        std::lock_guard g(lock_);
        retry = deviceIsMissing_ && deviceMode_ == ChosenDevice;
        uid = deviceUID_;
        name = deviceName_;
    }
    // A retry that fails while keepsMissingDevice is off drops to mode 0 and forgets the device.
    if (retry)
        switchToDeviceWithUID(uid, name);
    if (auto c = controller())
        c->audioDeviceListChanged(this);
}

void PLAudioSourceReceiver::defaultInputChanged()
{
    if (deleted_.load() || deviceMode() != DefaultInput)
        return;
    useAudioDevice(nullptr);
}

void PLAudioSourceReceiver::deviceRenamed(const PLNotification& note)
{
    if (deleted_.load())
        return;
    std::lock_guard g(lock_);
    if (deviceMode_ == SourceAudio)
        return;
    const QString oldUID = note.userInfo.value(QStringLiteral("oldUID")).toString();
    const QString oldName = note.userInfo.value(QStringLiteral("oldName")).toString();
    const void* bound = boundDevice_.load();
    bool follow = false;
    // The bound device itself counts first, then the UID, and the name only when no UID is
    // remembered. With "rcv:a" and "Mic" remembered and nothing bound, renaming another "Mic"
    // whose old UID is "rcv:b" is not followed.
    if (bound && note.object == bound)
        follow = true;
    else if (present(deviceUID_) && present(oldUID))
        follow = deviceUID_ == oldUID;
    else if (!present(deviceUID_) && present(deviceName_) && present(oldName))
        follow = deviceName_ == oldName;
    if (!follow)
        return;
    deviceUID_ = note.userInfo.value(QStringLiteral("newUID")).toString();
    deviceName_ = note.userInfo.value(QStringLiteral("newName")).toString();
}
