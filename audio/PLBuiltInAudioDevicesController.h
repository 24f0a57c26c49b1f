#pragma once
// Mirrors the audio system's device list into the registry (PLAudioManager): one
// PLAudioHardwareDevice per device the backend lists, registered when it appears, stopped, told
// to its delegates and unregistered when it goes (a device that comes back gets a new object
// with its old UID and name), renamed in the registry when the system renames it, described
// again when its channel counts change (a JACK client's ports come one by one); keeps the
// registry's default input and output names and UIDs, posts
// "PLAudioDefaultOutputDeviceChangedNotification" when the default output changes and
// "kCAAudioDeviceDefaultInputChangedNotification" when the default input does, and
// registers the "<System Input>" pseudo device once.
// The launched program makes one in its class set-up (setUp: the backend is JACK when a server
// is reachable, else the Pulse server, else the null device) and tears it down at quit.
// Threads: any; refreshDeviceList runs on the backend's change thread too (one at a time). The
// device list is a locked array: the lookups walk it under its read lock.
#include "audio/PLAudioHardwareDevice.h"
#include "platform/basics/MutLockArray.h"

#include <memory>
#include <mutex>

class PLBuiltInAudioDevicesController {
public:
    using DeviceArray = MutLockArray<std::shared_ptr<PLAudioHardwareDevice>>;

    // The program's controller between setUp and tearDown; null otherwise.
    static PLBuiltInAudioDevicesController* defaultController();
    // Once: picks the backend (one log line says which) and makes the controller.
    static void setUp(const QString& clientName = QStringLiteral("Mirx6"));
    // Its devices stop and leave the registry, the backend closes. Bounded.
    static void tearDown();
    // JACK when a server is reachable, else the Pulse server, else the null device.
    static std::shared_ptr<PLAudioBackend> chooseBackend(const QString& clientName);

    // Lists the devices at once and follows the backend's changes until destroyed.
    explicit PLBuiltInAudioDevicesController(std::shared_ptr<PLAudioBackend> backend);
    ~PLBuiltInAudioDevicesController();
    PLBuiltInAudioDevicesController(const PLBuiltInAudioDevicesController&) = delete;
    PLBuiltInAudioDevicesController& operator=(const PLBuiltInAudioDevicesController&) = delete;

    void refreshDeviceList();

    // The first listed device whose MirxName is exactly that; none for an empty name.
    std::shared_ptr<PLAudioHardwareDevice> deviceNamed(const QString& name) const;
    // None for kNoDeviceID and for IDs not listed.
    std::shared_ptr<PLAudioHardwareDevice> deviceWithID(uint32_t deviceID) const;
    // Listed devices with input (output) channels, in the system's order.
    QList<std::shared_ptr<PLAudioHardwareDevice>> inputDevices() const;
    QList<std::shared_ptr<PLAudioHardwareDevice>> outputDevices() const;

    const DeviceArray& hardwareAudioDevices() const { return devices_; }
    const std::shared_ptr<PLAudioHardwareDevice>& defaultInput() const { return defaultInput_; }
    // Reserved for a "<System Output>" pseudo device: none.
    std::shared_ptr<PLAudioHardwareDevice> defaultOutput() const { return nullptr; }
    const std::shared_ptr<PLAudioBackend>& backend() const { return system_->backend(); }
    const std::shared_ptr<PLAudioHardwareSystem>& system() const { return system_; }

private:
    struct Listener;   // the backend's change handler, cut off when the controller goes

    std::shared_ptr<PLAudioHardwareSystem> system_;
    std::shared_ptr<Listener> listener_;
    std::mutex refreshLock_;   // one refresh at a time
    DeviceArray devices_;
    std::shared_ptr<PLAudioHardwareDevice> defaultInput_;
};
