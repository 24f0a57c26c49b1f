#pragma once
// The widget-free core of one Wii Remote plugin: the delegate of the kit's discovery, Bluetooth HID
// manager and remote, the connection states and their status text, the remote's nodes (and the
// Nunchuk's or Classic Controller's while one is plugged in) on "/<plugin>/...", the dispatch of
// every event as one float on its node, and orientation (pitch, roll, yaw on 0..1) from the
// accelerometer with per-axis offset, inversion, clipping and a mean of the last five values.
//
// Threads: names, detect, options, LEDs and snapshots on main; kit events on the kit thread,
// dispatched there. A device that cannot become a remote is closed again off the kit thread,
// while busy, a bounded number of times.
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"
#include "platform/wiimote/WiimoteKit.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

enum WMAxis { WMPitch = 0, WMRoll = 1, WMYaw = 2 };

// One set of orientation options: the remote's ("wii…") or the Nunchuk's ("chuk…").
struct WMOrientationOptions {
    std::array<double, 3> offset{0, 0, 0};
    std::array<double, 3> clipLow{0, 0, 0};
    std::array<double, 3> clipHigh{1, 1, 1};
    std::array<bool, 3> invert{false, false, false};

    // "pitchOff", "pitchLow", "pitchHigh", "pitchInvert" and the same for roll and yaw; numbers
    // written as single-precision floats.
    QVariantMap toDict() const;
    // Keys present set their option; absent keys keep the current value.
    void loadDict(const QVariantMap& dict);
};

// The kit's readings (x, y, z on 0..1 centred at 0.5) as pitch, roll and yaw in degrees.
std::array<double, 3> WMOrientationAngles(double x, double y, double z);
// One angle as a value on 0..1 before smoothing: a fraction of a turn plus the offset (wrapped
// once above 1), inverted, clipped to low..high and stretched over it. Low ≥ high gives 0.
double WMNormaliseAngle(double degrees, double offset, bool invert, double low, double high);

class WiiMoteEngine : public WKDiscoveryDelegate, public WKHIDManagerDelegate, public WiiRemoteDelegate,
                      public std::enable_shared_from_this<WiiMoteEngine> {
public:
    using Ptr = std::shared_ptr<WiiMoteEngine>;
    static Ptr create(const QString& pluginName);
    ~WiiMoteEngine() override;

    // What the panel shows; called on any thread (the kit's included).
    struct Host {
        std::function<void(const QString& status)> statusChanged;
        std::function<void(bool shown, double level)> batteryChanged;
        // Nodes were made or removed: the address-space menus follow.
        std::function<void()> nodesChanged;
    };
    void setHost(Host host);

    QString pluginName() const;
    // Moves "/<old>" to "/<new>".
    void setPluginName(const QString& name);

    // ---- connection (main)
    // Connects (a new search) without a remote, disconnects with one.
    void detectButtonUsed();
    bool hasRemote() const;
    QString statusText() const;
    bool batteryShown() const { return batteryShown_.load(); }
    double batteryLevel() const { return batteryLevel_.load(); }
    // How long a busy device waits before the next close, and how many closes it gets.
    void setBusyRetry(int intervalMs, int attempts);
    // Close attempts of busy devices still running (tests).
    int busyRetriesRunning() const { return busyRetries_.load(); }

    // ---- options, LEDs (main; applied from the next event)
    WMOrientationOptions options(int source) const;
    void setOptions(int source, const WMOrientationOptions& options);
    int ledState() const { return ledState_.load(); }
    void setLedState(int state);
    int currentExpansion() const { return expansion_.load(); }
    bool restoringPreset() const { return restoring_.load(); }

    // ---- snapshots: "LED", "wiiOptions", "chukOptions"
    void addToSnapshot(QVariantMap& snapshot) const;
    void loadFromSnapshot(const QVariantMap& snapshot);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    // Quitting: the kit stops and lets go of the remote.
    void applicationWillTerminate() { _dropKit(true); }

    // ---- the kit's delegates
    void discoveryChangedState(WKDiscovery& discovery) override;
    void discoveryStoppedWithError(WKDiscovery& discovery, int code) override;
    void managerFoundDevice(WKHIDManager& manager, const WKDevice::Ptr& device) override;
    void managerLostDevice(WKHIDManager& manager, const WKDevice::Ptr& device) override;
    void wiimoteDidConnect(WiiRemote& remote) override;
    void wiimoteDidDisconnect(WiiRemote& remote) override;
    void wiimoteSendEvent(WiiRemote& remote, const WKEvent& event) override;

    // ---- event steps (the kit thread)
    void parseButtonEvent(const WKEvent& event, bool pressed);
    void accelerationChanged(int source, double x, double y, double z);
    void irPointMoved(double x, double y);
    void parseJoystickEvent(const WKEvent& event);
    void batteryLevelChanged(double level);
    void wiiRemoteExpansionPortChanged();

private:
    explicit WiiMoteEngine(const QString& pluginName);
    void _finishCreation();
    void _createBaseNodes();
    void _createNunchukNodes();
    void _createClassicNodes();
    void _createNodes(const QStringList& containers, const QStringList& points, const QStringList& leaves,
                      const QStringList& hidden);
    void _destroySubtree(const QString& suffix);
    void _send(const QString& leaf, double value);
    void _setStatus(const QString& status);
    void _setBattery(bool shown, double level);
    void _dropKit(bool closeThem);
    void _retryBusyClose(const WKDevice::Ptr& device);

    mutable std::mutex mutex_;   // name, status, kit objects, options, histories, nodes
    QString pluginName_;
    QString status_;
    Host host_;
    WKDiscovery::Ptr discovery_;
    WKHIDManager::Ptr manager_;
    WiiRemote::Ptr remote_;
    std::array<WMOrientationOptions, 2> options_;
    // Per source (remote, Nunchuk) and axis: the last normalised values, oldest first.
    struct History {
        std::array<float, 5> values{};
        int count = 0;
        float push(float v);
    };
    std::array<std::array<History, 3>, 2> histories_;
    std::map<QString, std::weak_ptr<OSCNode>> leaves_;
    std::atomic<int> ledState_{1};
    std::atomic<int> expansion_{0};
    std::atomic<bool> restoring_{false};
    std::atomic<bool> deleted_{false};
    std::atomic<bool> batteryShown_{false};
    std::atomic<double> batteryLevel_{0};
    std::atomic<int> busyIntervalMs_{1000};
    std::atomic<int> busyAttempts_{10};
    std::atomic<int> busyRetries_{0};
    std::vector<PLObserverToken> observers_;
};
