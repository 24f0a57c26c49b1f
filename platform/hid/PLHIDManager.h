#pragma once
// The HID device layer: one thread of its own polls the backend (udev hot-plug and the evdev
// nodes of game pads, joysticks and the like, never keyboards or mice), keeps one list of the
// devices sorted by product name with display names unique in the list, opens each and passes
// its value changes to the device's delegate. "PLHIDDevicesChangedNotification" is posted on the
// HID thread after every rebuild and every removal. Other threads only read the list, under its
// read lock or from a copy.
#include "platform/basics/MutLockArray.h"
#include "platform/hid/PLHIDBackend.h"
#include "platform/hid/PLHIDDevice.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <thread>

extern const QString PLHIDDevicesChangedNotification;

class PLHIDManager {
public:
    using Ptr = std::shared_ptr<PLHIDManager>;
    // The application's manager, started on first use with the evdev backend, or with the one
    // given to useBackendForMainManager before that.
    static Ptr mainManager();
    static void useBackendForMainManager(const PLHIDBackend::Ptr& backend);
    // A manager of its own over `backend` (tests), started.
    static Ptr createWithBackend(const PLHIDBackend::Ptr& backend);
    ~PLHIDManager();

    void start();
    void stop();
    bool running() const { return running_.load(); }

    // Null until the HID thread has made it.
    MutLockArray<PLHIDDevice::Ptr>* devices() { return devicesReady_.load() ? &devices_ : nullptr; }
    QList<PLHIDDevice::Ptr> devicesCopy() const;
    PLHIDDevice::Ptr deviceWithId(const QString& id) const;
    // The product name when no listed device shows it, else the name and the first free number
    // from 2 on (so a replugged device takes the number its predecessor left).
    QString uniqueNameForDeviceNamed(const QString& name) const;
    // The usage's name in "HIDUsage.plist", or empty when the table has none.
    QString displayStringForUsagePage(int32_t page, int32_t usage) const;
    // HID thread: rebuilds the list from the backend's attached devices.
    void refreshDeviceList();

    // Waits until the HID thread has handled every event queued so far (tests).
    void waitForIdle();

private:
    explicit PLHIDManager(PLHIDBackend::Ptr backend);
    void _threadMain();
    void _handle(const PLHIDEvent& event);
    void _loadUsageTable();

    PLHIDBackend::Ptr backend_;
    QList<QStringList> usageStrings_;
    MutLockArray<PLHIDDevice::Ptr> devices_;
    std::atomic<bool> devicesReady_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint64_t> passes_{0};
    std::thread thread_;
};
