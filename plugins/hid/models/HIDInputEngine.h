#pragma once
// The widget-free core of one HID input plugin: the device it uses (the delegate of at most one
// device of the HID layer), the device the user chose or a snapshot named (kept while that device
// comes and goes, found again by location, then by product name, then by primary usage), one
// data source and float node "/<plugin>/<element>" per element, and the dispatch of the
// device's values as normalised floats on those nodes.
//
// Threads: everything but receivedHIDMessage and deviceWasRemoved runs on main. Values arrive on
// the HID thread and are dispatched there, under the data-source list's read lock.
#include "platform/basics/MutLockArray.h"
#include "platform/hid/PLHIDManager.h"
#include "plugins/hid/models/HIDInputPluginDS.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HIDInputEngine : public PLHIDDeviceDelegate, public std::enable_shared_from_this<HIDInputEngine> {
public:
    using Ptr = std::shared_ptr<HIDInputEngine>;
    static Ptr create(const PLHIDManager::Ptr& manager, const QString& pluginName);

    // ---- names
    QString pluginName() const;
    // Moves "/<old>" to "/<new>".
    void setPluginName(const QString& name);

    // ---- devices (main)
    // "Disabled" (or "No HID Inputs Detected"), a separator, then "<name> - <usage>" per device,
    // tagged with its location. Null while the layer's list does not exist yet.
    std::shared_ptr<PLMenuRep> deviceMenu() const;
    // Releases the device and relinks (after every change of the layer's list).
    void devicesChanged();
    // The user picked the menu item with this tag and title ("Disabled" takes no device).
    void deviceChosen(qint64 tag, const QString& title);
    void useHIDDevice(const PLHIDDevice::Ptr& device);
    PLHIDDevice::Ptr currentDevice() const;
    // The menu index of the device in use, -1 without one.
    qint64 menuIndexOfCurrentDevice() const;
    QString statusText() const;
    // Called on main after every change of the device in use.
    void setDeviceChangedCallback(std::function<void()> callback) { deviceChanged_ = std::move(callback); }

    // ---- data sources
    MutLockArray<HIDInputPluginDS::Ptr>& dataSourcesArray() { return dataSources_; }
    QList<HIDInputPluginDS::Ptr> dataSources() const { return dataSources_.lockCreateArrayCopy(); }
    QString uniqueDataSourceNameForElementNamed(const QString& name) const;
    bool isThisNameUnique(const QString& name) const;

    // ---- snapshots: "location", "deviceUsage", "deviceUsagePage", "deviceName", "dataSourcesArray"
    void addToSnapshot(QVariantMap& snapshot) const;
    void loadFromSnapshot(const QVariantMap& snapshot);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- PLHIDDeviceDelegate (HID thread)
    void receivedHIDMessage(const PLHIDDeviceValue& message, PLHIDDevice& device) override;
    void deviceWasRemoved(PLHIDDevice& device) override;

private:
    HIDInputEngine(const PLHIDManager::Ptr& manager, const QString& pluginName);
    void _relink();
    QString _menuTitle(const PLHIDDevice& d) const;
    void _populateElementsArray();
    void _clearDesired();
    void _setDesired(const PLHIDDevice& device);

    PLHIDManager::Ptr manager_;
    mutable std::mutex mutex_;   // name and current device
    QString pluginName_;
    PLHIDDevice::Ptr current_;
    // What the user chose or a snapshot named.
    std::optional<int64_t> desiredLocation_;
    QString desiredName_;
    int32_t desiredUsage_ = -1;
    int32_t desiredUsagePage_ = -1;
    MutLockArray<HIDInputPluginDS::Ptr> dataSources_;
    std::function<void()> deviceChanged_;
    std::atomic<bool> deleted_{false};
};
