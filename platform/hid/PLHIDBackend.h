#pragma once
// What the HID layer asks of the machine: the attached game-pad-like devices, opening one for its
// elements, and the arrivals, removals and value changes since the last poll. The evdev backend
// serves real devices; the scripted one lets tests and the test hooks plug devices and move them.
// poll runs on the HID thread only; the scripted backend's own calls may come from any thread.
#include <QList>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Element types as the plugin and the options table know them.
enum PLHIDElementType : int32_t {
    PLHIDElementMisc = 1,
    PLHIDElementButton = 2,
    PLHIDElementAxis = 3,
    PLHIDElementScanCodes = 4,
    PLHIDElementOutput = 129,
    PLHIDElementFeature = 257,
    PLHIDElementCollection = 513,
};

struct PLHIDElementInfo {
    int32_t elementType = PLHIDElementMisc;
    uint32_t cookie = 0;
    int32_t usagePage = 0;
    int32_t usage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
};

struct PLHIDDeviceInfo {
    QString id;                // the backend's key: a device node path, or a scripted name
    QString product;           // empty: none
    QString manufacturer;
    QString transport;
    QString serialNumber;
    int32_t usagePage = 0;     // primary usage
    int32_t usage = 0;
    std::optional<int64_t> location;
};

struct PLHIDEvent {
    enum Kind { Arrived, Removed, Value };
    Kind kind = Value;
    QString deviceId;
    uint32_t cookie = 0;
    int64_t value = 0;
};

class PLHIDBackend {
public:
    using Ptr = std::shared_ptr<PLHIDBackend>;
    virtual ~PLHIDBackend() = default;
    // The devices attached now.
    virtual QList<PLHIDDeviceInfo> attachedDevices() = 0;
    // Opens the device and gives its elements; false when it may not be opened.
    virtual bool openDevice(const QString& id, QList<PLHIDElementInfo>* elements) = 0;
    virtual void closeDevice(const QString& id) = 0;
    // What happened, waiting at most timeoutMs for the first event.
    virtual QList<PLHIDEvent> poll(int timeoutMs) = 0;
};

// Devices and values scripted by tests. Every call is thread-safe; events queue until polled.
class PLHIDScriptedBackend : public PLHIDBackend {
public:
    using Ptr = std::shared_ptr<PLHIDScriptedBackend>;
    static Ptr create() { return std::make_shared<PLHIDScriptedBackend>(); }

    // `openable` false: opening fails as without access to the device node.
    void plug(const PLHIDDeviceInfo& info, const QList<PLHIDElementInfo>& elements, bool openable = true);
    void unplug(const QString& id);
    void move(const QString& id, uint32_t cookie, int64_t value);
    // Whether the device is open now (tests).
    bool isOpen(const QString& id) const;

    QList<PLHIDDeviceInfo> attachedDevices() override;
    bool openDevice(const QString& id, QList<PLHIDElementInfo>* elements) override;
    void closeDevice(const QString& id) override;
    QList<PLHIDEvent> poll(int timeoutMs) override;

private:
    struct Entry {
        PLHIDDeviceInfo info;
        QList<PLHIDElementInfo> elements;
        bool openable = true;
        bool open = false;
    };
    void _queue(PLHIDEvent event);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    QList<Entry> entries_;
    std::deque<PLHIDEvent> events_;
};

// The evdev mapping: an element's cookie is type << 16 | code; an absolute axis's HID page and
// usage (ABS_X is 1/0x30), false for an axis we do not map; buttons are page 9, numbered in code
// order from 1.
uint32_t PLHIDEvdevCookie(unsigned type, unsigned code);
bool PLHIDEvdevAxisUsage(unsigned code, int32_t* page, int32_t* usage);

// One read step of an evdev device, as libevdev_next_event reports it: an event, an event of a
// resync after dropped reports (the device's current state), nothing more for now, or gone.
struct PLHIDEvdevStep {
    enum Status { Event, SyncEvent, Drained, Gone } status = Drained;
    unsigned type = 0, code = 0;
    int32_t value = 0;
};
// Reads a device's pending axis and button events into `out`, asking `next` (sync: in a resync)
// for each step; false when the device is gone.
bool PLHIDEvdevDrain(const QString& id, const std::function<PLHIDEvdevStep(bool sync)>& next, QList<PLHIDEvent>* out);

// Real devices: a udev monitor for hot-plug and the /dev/input/event* nodes of joysticks that are
// neither keyboards nor mice, read with libevdev.
PLHIDBackend::Ptr PLHIDCreateEvdevBackend();
