#pragma once
// One attached HID device, its input elements and the value changes it reports. A device whose
// delegate is set is in use: clients never take a device that is in use. Made, opened and closed
// on the HID thread; the delegate is set on main and read on the HID thread under its own lock.
#include "platform/hid/PLHIDBackend.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PLHIDDevice;

class PLHIDDeviceElement {
public:
    explicit PLHIDDeviceElement(const PLHIDElementInfo& info) : info_(info) {}
    int32_t elementType() const { return info_.elementType; }
    uint32_t cookie() const { return info_.cookie; }
    int32_t usagePage() const { return info_.usagePage; }
    int32_t usage() const { return info_.usage; }
    int32_t logicalMin() const { return info_.logicalMin; }
    int32_t logicalMax() const { return info_.logicalMax; }
    QString usageName() const { return usageName_; }
    void setUsageName(const QString& name) { usageName_ = name; }

private:
    PLHIDElementInfo info_;
    QString usageName_;
};

// One value change. Evdev values are 32 bits and are read whole.
struct PLHIDDeviceValue {
    int32_t cookie = 0;
    double value = 0.0;
    QString description() const;
};

class PLHIDDeviceDelegate {
public:
    virtual ~PLHIDDeviceDelegate() = default;
    // On the HID thread.
    virtual void receivedHIDMessage(const PLHIDDeviceValue& message, PLHIDDevice& device) = 0;
    virtual void deviceWasRemoved(PLHIDDevice& device) = 0;
};

class PLHIDDevice {
public:
    using Ptr = std::shared_ptr<PLHIDDevice>;
    PLHIDDevice(const PLHIDDeviceInfo& info, const QString& mirxName, std::weak_ptr<PLHIDBackend> backend);
    ~PLHIDDevice();

    QString deviceId() const { return info_.id; }
    // A device that reports no product name is listed under one all the same.
    static QString nameForProduct(const QString& product) { return product.isEmpty() ? QStringLiteral("Unknown Device") : product; }
    QString deviceName() const { return nameForProduct(info_.product); }
    QString MirxName() const { return mirxName_; }
    QString manufacturer() const { return info_.manufacturer; }
    QString transport() const { return info_.transport; }
    QString serialNumber() const { return info_.serialNumber; }
    int32_t deviceUsage() const { return info_.usage; }
    int32_t deviceUsagePage() const { return info_.usagePage; }
    std::optional<int64_t> location() const { return info_.location; }
    // Filled when opened; fixed from then on.
    QList<std::shared_ptr<PLHIDDeviceElement>> elements() const;
    bool running() const { return running_.load(); }
    // Whether opening succeeded (a device we may not open stays listed and running, silent).
    bool opened() const { return opened_.load(); }

    // HID thread. `usageName` names an element from its page and usage.
    void start(const std::function<QString(int32_t, int32_t)>& usageName);
    void stop();

    std::shared_ptr<PLHIDDeviceDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<PLHIDDeviceDelegate>& delegate);
    bool inUse() const { return delegate() != nullptr; }

    // HID thread: hands the message to the delegate while running.
    void messageReceived(const PLHIDDeviceValue& message);

private:
    PLHIDDeviceInfo info_;
    QString mirxName_;
    std::weak_ptr<PLHIDBackend> backend_;
    mutable std::mutex mutex_;   // elements and delegate
    QList<std::shared_ptr<PLHIDDeviceElement>> elements_;
    std::weak_ptr<PLHIDDeviceDelegate> delegate_;
    std::atomic<bool> running_{false};
    std::atomic<bool> opened_{false};
};
