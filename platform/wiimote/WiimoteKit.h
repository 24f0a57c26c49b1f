#pragma once
// The Wii Remote kit the plugin drives: a discovery (on Linux the system pairs remotes, so it only
// says whether Bluetooth is there and reports "searching"), a Bluetooth HID manager that reports
// remotes as they come and go, and a WiiRemote per connected device.
//
// Threads: WKHIDManager::open starts the kit thread; every delegate call but the discovery's comes
// on it. A remote's own calls (connect, setLeds, extension) may come from any thread. Devices
// carry the lowest number no present device has, so a replugged remote takes the first free one.
#include "platform/wiimote/WKBackend.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class WKDiscovery;
class WKHIDManager;

// The backend new kit objects use: xwiimote unless a test or the test hooks set another first.
WKBackend::Ptr WKDefaultBackend();
void WKUseDefaultBackend(const WKBackend::Ptr& backend);
class WiiRemote;

class WKDevice {
public:
    using Ptr = std::shared_ptr<WKDevice>;
    WKDevice(WKBackend::Ptr backend, QString id, int number)
        : backend_(std::move(backend)), id_(std::move(id)), number_(number) {}
    QString id() const { return id_; }
    int number() const { return number_; }
    // kWKReturnBusy while the device is busy.
    int32_t close() { return backend_->closeDevice(id_); }
    const WKBackend::Ptr& backend() const { return backend_; }

private:
    WKBackend::Ptr backend_;
    QString id_;
    int number_;
};

class WKDiscoveryDelegate {
public:
    virtual ~WKDiscoveryDelegate() = default;
    virtual void discoveryChangedState(WKDiscovery& discovery) = 0;
    virtual void discoveryWillEnumerateFoundDevices(WKDiscovery&) {}
    virtual void discoveryFoundDevice(WKDiscovery&, const WKDevice::Ptr&) {}
    virtual void discoveryStoppedWithError(WKDiscovery& discovery, int code) = 0;
};

class WKHIDManagerDelegate {
public:
    virtual ~WKHIDManagerDelegate() = default;
    virtual void managerFoundDevice(WKHIDManager& manager, const WKDevice::Ptr& device) = 0;
    virtual void managerLostDevice(WKHIDManager& manager, const WKDevice::Ptr& device) = 0;
};

class WiiRemoteDelegate {
public:
    virtual ~WiiRemoteDelegate() = default;
    virtual void wiimoteDidConnect(WiiRemote& remote) = 0;
    virtual void wiimoteDidDisconnect(WiiRemote& remote) = 0;
    virtual void wiimoteSendEvent(WiiRemote& remote, const WKEvent& event) = 0;
};

class WKDiscovery {
public:
    using Ptr = std::shared_ptr<WKDiscovery>;
    static Ptr create(const WKBackend::Ptr& backend) { return Ptr(new WKDiscovery(backend)); }
    bool canStartDiscovery() const { return backend_->canDiscover(); }
    void setDelegate(std::weak_ptr<WKDiscoveryDelegate> delegate) { delegate_ = std::move(delegate); }
    // Reports the running state to the delegate, on the calling thread.
    void start(int mode);
    bool isRunning() const { return running_.load(); }

private:
    explicit WKDiscovery(WKBackend::Ptr backend) : backend_(std::move(backend)) {}
    WKBackend::Ptr backend_;
    std::weak_ptr<WKDiscoveryDelegate> delegate_;
    std::atomic<bool> running_{false};
};

class WiiRemote : public std::enable_shared_from_this<WiiRemote> {
public:
    using Ptr = std::shared_ptr<WiiRemote>;
    // Null when the device cannot be opened now.
    static Ptr initWithDevice(const WKDevice::Ptr& device, const std::shared_ptr<WKHIDManager>& manager);
    void setDelegate(std::weak_ptr<WiiRemoteDelegate> delegate);
    std::shared_ptr<WiiRemoteDelegate> delegate() const;
    // Joins the manager's routing; wiimoteDidConnect follows on the kit thread.
    void connect();
    WKDevice::Ptr device() const { return device_; }
    void setAcceptsExtensionEvents(bool on) { extensions_.store(on); }
    void setAcceptsAccelerometerEvents(bool on) { accel_.store(on); }
    void setAcceptsIRCameraEvents(bool on) { ir_.store(on); }
    // Whether an event of this kind passes the accept flags.
    bool accepts(const WKEvent& event) const;
    QString address() const;
    void setLeds(int mask);
    // 0 none, 1 Nunchuk, 2 Classic Controller.
    int extensionType() const;

private:
    WiiRemote(WKDevice::Ptr device, std::weak_ptr<WKHIDManager> manager) : device_(std::move(device)), manager_(std::move(manager)) {}
    WKDevice::Ptr device_;
    std::weak_ptr<WKHIDManager> manager_;
    mutable std::mutex mutex_;
    std::weak_ptr<WiiRemoteDelegate> delegate_;
    std::atomic<bool> extensions_{false}, accel_{false}, ir_{false};
};

class WKHIDManager : public std::enable_shared_from_this<WKHIDManager> {
public:
    using Ptr = std::shared_ptr<WKHIDManager>;
    static Ptr create(const WKBackend::Ptr& backend) { return Ptr(new WKHIDManager(backend)); }
    ~WKHIDManager();
    void setDelegate(std::weak_ptr<WKHIDManagerDelegate> delegate);
    // Starts the kit thread; the remotes present now are reported first.
    void open();
    // Stops the kit thread (waits for it unless called on it).
    void close();
    bool isOpen() const { return thread_.joinable(); }
    const WKBackend::Ptr& backend() const { return backend_; }

    // The remotes' side: events of a connected remote's device go to it.
    void attach(const WiiRemote::Ptr& remote);

private:
    explicit WKHIDManager(WKBackend::Ptr backend) : backend_(std::move(backend)) {}
    void _run();
    void _arrived(const QString& id);
    void _removed(const QString& id);

    WKBackend::Ptr backend_;
    mutable std::mutex mutex_;
    std::weak_ptr<WKHIDManagerDelegate> delegate_;
    struct Slot {
        WKDevice::Ptr device;
        std::weak_ptr<WiiRemote> remote;
    };
    QList<Slot> slots_;
    QList<WiiRemote::Ptr> connecting_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
