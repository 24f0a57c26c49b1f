#pragma once
// What the Wii Remote kit asks of the machine: the remotes present, opening one for its events,
// its LEDs, extension and address, and what happened since the last poll. The xwiimote backend
// serves real remotes (paired by the system's Bluetooth, brought up by hid-wiimote); the scripted
// one lets tests and the test hooks plug remotes and press their buttons.
// poll runs on the kit thread only; the scripted backend's own calls may come from any thread.
#include <QList>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// An event as the plugin reads it. source: 0 remote, 1 Nunchuk, 2 Classic Controller.
// type: 0 button, 1 accelerometer, 2 infrared, 3 joystick, 6 status (subtype 3 battery,
// 5 expansion port changed); Classic joysticks: subtype 1 left, 2 right.
struct WKEvent {
    int source = 0;
    int type = 0;
    int subtype = 0;
    bool buttonIsUp = false;
    uint32_t button = 0;
    double x = 0, y = 0, z = 0;
    unsigned status = 0;
};

// The result a busy device answers to close (kIOReturnBusy).
constexpr int32_t kWKReturnBusy = int32_t(0xe00002d5);
constexpr int32_t kWKReturnSuccess = 0;

struct WKBackendEvent {
    enum Kind { Arrived, Removed, Remote };
    Kind kind = Remote;
    QString deviceId;
    WKEvent event;
};

class WKBackend {
public:
    using Ptr = std::shared_ptr<WKBackend>;
    virtual ~WKBackend() = default;
    // Whether remotes can reach us at all (a Bluetooth adapter is present).
    virtual bool canDiscover() = 0;
    virtual QList<QString> attachedDevices() = 0;
    // Opens the remote for events; false when it cannot be used now.
    virtual bool openRemote(const QString& id) = 0;
    // Releases the device; kWKReturnBusy while it is busy.
    virtual int32_t closeDevice(const QString& id) = 0;
    virtual void setLeds(const QString& id, int mask) = 0;
    // 0 none, 1 Nunchuk, 2 Classic Controller.
    virtual int extensionType(const QString& id) = 0;
    virtual QString address(const QString& id) = 0;
    // What happened, waiting at most timeoutMs for the first event.
    virtual QList<WKBackendEvent> poll(int timeoutMs) = 0;
};

// Remotes and their events scripted by tests. Every call is thread-safe; events queue until polled.
class WKScriptedBackend : public WKBackend {
public:
    using Ptr = std::shared_ptr<WKScriptedBackend>;
    static Ptr create() { return std::make_shared<WKScriptedBackend>(); }

    // busyCloses: opening fails and that many closes answer busy before one succeeds.
    void plug(const QString& id, const QString& address, int extension = 0, int busyCloses = 0);
    void unplug(const QString& id);
    // Changes the plugged extension and reports the port change.
    void setExtension(const QString& id, int extension);
    // Queues an event of an open remote; a closed one sends nothing.
    void send(const QString& id, const WKEvent& event);
    void setAdapterPresent(bool present);
    int leds(const QString& id) const;
    int closeCalls(const QString& id) const;
    bool isOpen(const QString& id) const;

    bool canDiscover() override;
    QList<QString> attachedDevices() override;
    bool openRemote(const QString& id) override;
    int32_t closeDevice(const QString& id) override;
    void setLeds(const QString& id, int mask) override;
    int extensionType(const QString& id) override;
    QString address(const QString& id) override;
    QList<WKBackendEvent> poll(int timeoutMs) override;

private:
    struct Entry {
        QString id;
        QString address;
        int extension = 0;
        int busyCloses = 0;
        int closeCalls = 0;
        int leds = 0;
        bool open = false;
    };
    Entry* _find(const QString& id);
    const Entry* _find(const QString& id) const;
    void _queue(WKBackendEvent event);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    QList<Entry> entries_;
    std::deque<WKBackendEvent> events_;
    bool adapter_ = true;
};

// The xwiimote mapping: a key event's source (0 remote, 1 Nunchuk, 2 Classic Controller) and the
// kit's bit for its key code; 0 for a key the plugin does not know.
uint32_t WKXwiimoteButtonBit(unsigned eventType, unsigned code, int* source);

// Real remotes through libxwiimote: its monitor for hot-plug, each remote's core, accelerometer,
// IR and extension interfaces.
WKBackend::Ptr WKCreateXwiimoteBackend();
