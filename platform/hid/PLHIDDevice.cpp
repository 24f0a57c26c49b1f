/*
 * Opens one HID device through its backend, lists its input elements and hands value changes to
 * the delegate. start and stop exchange atomic flags, so a repeated call does nothing, while the
 * mutex guards the element list and the delegate. Backend and delegate are held weakly, so either
 * may go away before the device.
 */
#include "platform/hid/PLHIDDevice.h"

#include "platform/foundation/PLLog.h"

QString PLHIDDeviceValue::description() const
{
    return QStringLiteral("<PLHIDDeviceValue cookie %1 value %2>").arg(cookie).arg(value);
}

PLHIDDevice::PLHIDDevice(const PLHIDDeviceInfo& info, const QString& mirxName, std::weak_ptr<PLHIDBackend> backend)
    : info_(info), mirxName_(mirxName), backend_(std::move(backend))
{
}

PLHIDDevice::~PLHIDDevice()
{
    stop();
}

QList<std::shared_ptr<PLHIDDeviceElement>> PLHIDDevice::elements() const
{
    std::lock_guard lock(mutex_);
    return elements_;
}

void PLHIDDevice::start(const std::function<QString(int32_t, int32_t)>& usageName)
{
    if (running_.exchange(true))
        return;
    const auto backend = backend_.lock();
    QList<PLHIDElementInfo> infos;
    if (!backend || !backend->openDevice(info_.id, &infos)) {
        // Kept listed (and running) so the user sees it; it never sends a value.
        PLLog("error: opening HID device");
        return;
    }
    opened_.store(true);
    QList<std::shared_ptr<PLHIDDeviceElement>> elements;
    for (const PLHIDElementInfo& e : infos) {
        if (e.elementType == PLHIDElementOutput || e.elementType == PLHIDElementFeature
            || e.elementType == PLHIDElementCollection)
            continue;
        auto element = std::make_shared<PLHIDDeviceElement>(e);
        QString name = usageName ? usageName(e.usagePage, e.usage) : QString();
        // Page 1, usage 48 without a name becomes "1 - 48".
        if (name.isEmpty())
            name = QStringLiteral("%1 - %2").arg(e.usagePage).arg(e.usage);
        element->setUsageName(name);
        elements.append(element);
    }
    // Taken only now, so that usageName runs without the lock held.
    std::lock_guard lock(mutex_);
    elements_ = elements;
}

void PLHIDDevice::stop()
{
    if (!running_.exchange(false))
        return;
    // Set only after a successful open, so a device that failed to open is not closed.
    if (opened_.exchange(false))
        if (const auto backend = backend_.lock())
            backend->closeDevice(info_.id);
}

std::shared_ptr<PLHIDDeviceDelegate> PLHIDDevice::delegate() const
{
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void PLHIDDevice::setDelegate(const std::weak_ptr<PLHIDDeviceDelegate>& delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void PLHIDDevice::messageReceived(const PLHIDDeviceValue& message)
{
    if (!running_.load())
        return;
    // delegate() has released the mutex by now, so the receiver may call setDelegate without
    // deadlock, and the shared pointer keeps it alive during the call.
    if (const auto d = delegate())
        d->receivedHIDMessage(message, *this);
}
