// Real game pads: udev finds the joysticks among the input devices (not keyboards, not mice) and
// reports hot-plug; libevdev reads each device's axes, buttons and events. An element's cookie is
// type << 16 | code; axes take their range from the kernel's absinfo.
#include "platform/hid/PLHIDBackend.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <QHash>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace {

// Generic-desktop (page 1) and simulation (page 2) usages of the absolute axes we map.
struct AxisUsage {
    unsigned code;
    int32_t page;
    int32_t usage;
};
// openDevice and PLHIDEvdevAxisUsage both read this table; an axis missing from it gets no
// element. The X and Y of a hat share usage 0x39, so only the cookie tells them apart: ABS_HAT0X
// gives 0x30010 and ABS_HAT0Y gives 0x30011.
constexpr AxisUsage kAxes[] = {
    {ABS_X, 1, 0x30}, {ABS_Y, 1, 0x31}, {ABS_Z, 1, 0x32}, {ABS_RX, 1, 0x33}, {ABS_RY, 1, 0x34},
    {ABS_RZ, 1, 0x35}, {ABS_THROTTLE, 2, 0xBB}, {ABS_RUDDER, 2, 0xBA}, {ABS_WHEEL, 1, 0x38},
    {ABS_GAS, 2, 0xC4}, {ABS_BRAKE, 2, 0xC5}, {ABS_HAT0X, 1, 0x39}, {ABS_HAT0Y, 1, 0x39},
    {ABS_HAT1X, 1, 0x39}, {ABS_HAT1Y, 1, 0x39}, {ABS_HAT2X, 1, 0x39}, {ABS_HAT2Y, 1, 0x39},
    {ABS_HAT3X, 1, 0x39}, {ABS_HAT3Y, 1, 0x39},
};

// A stable number for the port a device hangs on, from udev's ID_PATH.
int64_t locationFromPath(const char* path)
{
    // FNV-1a over the path's bytes. The uint32_t arithmetic wraps on overflow, so the same path
    // gives the same number on every run; two different paths can still collide.
    uint32_t h = 2166136261u;
    for (const char* p = path; *p; ++p)
        h = (h ^ uint8_t(*p)) * 16777619u;
    // Dropping the top bit keeps the result between 0 and 2147483647.
    return int64_t(h & 0x7fffffff);
}

bool isGamePad(udev_device* dev)
{
    const char* node = udev_device_get_devnode(dev);
    const char* sys = udev_device_get_sysname(dev);
    // The input subsystem also holds inputN parents and jsN nodes for the same hardware. Only the
    // eventN nodes speak evdev, and taking just those lists a pad once.
    if (!node || !sys || strncmp(sys, "event", 5) != 0)
        return false;
    // A property that is absent counts as off, the same as any value other than "1".
    const auto on = [dev](const char* key) {
        const char* v = udev_device_get_property_value(dev, key);
        return v && strcmp(v, "1") == 0;
    };
    return on("ID_INPUT_JOYSTICK") && !on("ID_INPUT_KEYBOARD") && !on("ID_INPUT_MOUSE");
}

class EvdevBackend : public PLHIDBackend {
public:
    // Failure here is not fatal. Without udev_ nothing is enumerated, and without monitor_ poll
    // reports no hot-plug but still reads the open devices.
    EvdevBackend()
    {
        udev_ = udev_new();
        if (!udev_)
            return;
        // The "udev" source delivers events after the udev rules have run, so the ID_INPUT_*
        // properties that isGamePad tests are already set. The "kernel" source would come too
        // early for them.
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_) {
            // The filter has to be in place before receiving is enabled, or events of other
            // subsystems could already be queued.
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr);
            if (udev_monitor_enable_receiving(monitor_) < 0) {
                udev_monitor_unref(monitor_);
                monitor_ = nullptr;
            }
        }
    }
    ~EvdevBackend() override
    {
        for (auto it = open_.begin(); it != open_.end(); ++it)
            _close(it.value());
        if (monitor_)
            udev_monitor_unref(monitor_);
        if (udev_)
            udev_unref(udev_);
    }

    // The monitor listens from the constructor on, so a pad plugged in while this scan runs is
    // also announced by an Arrived event.
    QList<PLHIDDeviceInfo> attachedDevices() override
    {
        QList<PLHIDDeviceInfo> out;
        if (!udev_)
            return out;
        udev_enumerate* e = udev_enumerate_new(udev_);
        udev_enumerate_add_match_subsystem(e, "input");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            // Null when the device went away between the scan and this call.
            udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (dev && isGamePad(dev))
                out.append(_info(dev));
            if (dev)
                udev_device_unref(dev);
        }
        udev_enumerate_unref(e);
        return out;
    }

    // The id is the device node path that _info stored. On failure nothing is kept in open_ and
    // `elements` is left untouched.
    bool openDevice(const QString& id, QList<PLHIDElementInfo>* elements) override
    {
        // Inserting over an existing entry would lose its descriptor and libevdev handle without
        // releasing them.
        if (open_.contains(id))
            closeDevice(id);
        // Non-blocking, because _readDevice reads until -EAGAIN; a blocking descriptor would hang
        // the polling thread there once the events ran out.
        const int fd = ::open(id.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        libevdev* dev = nullptr;
        // libevdev does not take ownership of the descriptor, so it is closed by hand here and in
        // _close.
        if (libevdev_new_from_fd(fd, &dev) < 0) {
            ::close(fd);
            return false;
        }
        QList<PLHIDElementInfo> list;
        for (const AxisUsage& a : kAxes) {
            if (!libevdev_has_event_code(dev, EV_ABS, a.code))
                continue;
            const input_absinfo* info = libevdev_get_abs_info(dev, a.code);
            list.append({PLHIDElementAxis, PLHIDEvdevCookie(EV_ABS, a.code), a.page, a.usage,
                         info ? info->minimum : 0, info ? info->maximum : 0});
        }
        // Buttons are numbered in code order from 1 (page 9, usage n).
        int32_t button = 0;
        // Codes the device lacks use up no number: a pad with 0x130, 0x131 and 0x133 gets buttons
        // 1, 2 and 3. Starting at BTN_MISC (0x100) leaves out the ordinary keyboard keys below it.
        for (unsigned code = BTN_MISC; code <= KEY_MAX; ++code)
            if (libevdev_has_event_code(dev, EV_KEY, code))
                list.append({PLHIDElementButton, PLHIDEvdevCookie(EV_KEY, code), 9, ++button, 0, 1});
        open_.insert(id, {fd, dev});
        if (elements)
            *elements = list;
        return true;
    }

    void closeDevice(const QString& id) override
    {
        if (auto it = open_.find(id); it != open_.end()) {
            _close(it.value());
            open_.erase(it);
        }
    }

    // Waits once on the monitor and all open devices together, then reads each one that is ready.
    // A timeout and a failed or interrupted wait both give an empty list.
    QList<PLHIDEvent> poll(int timeoutMs) override
    {
        QList<PLHIDEvent> out;
        std::vector<pollfd> fds;
        QStringList ids;
        if (monitor_) {
            fds.push_back({udev_monitor_get_fd(monitor_), POLLIN, 0});
            // ids runs parallel to fds, and a null id marks the monitor's slot.
            ids.append(QString());
        }
        // The keys are copied because _readDevice may erase from open_ while the loop below is
        // still running.
        for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
            fds.push_back({it.value().fd, POLLIN, 0});
            ids.append(it.key());
        }
        // Sleeping for the timeout keeps a caller that polls in a loop from spinning when there is
        // nothing to wait on.
        if (fds.empty()) {
            ::usleep(useconds_t(timeoutMs) * 1000);
            return out;
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
            return out;
        for (size_t i = 0; i < fds.size(); ++i) {
            // Hang-ups and errors count as ready: the read then fails and the device is closed.
            // Skipped, they would make every later poll return at once.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (ids.at(qsizetype(i)).isNull())
                _readMonitor(&out);
            else
                _readDevice(ids.at(qsizetype(i)), &out);
        }
        return out;
    }

private:
    struct Open {
        int fd = -1;
        libevdev* dev = nullptr;
    };

    // The libevdev handle goes first, while the descriptor it refers to is still open.
    static void _close(const Open& o)
    {
        libevdev_free(o.dev);
        ::close(o.fd);
    }

    PLHIDDeviceInfo _info(udev_device* dev)
    {
        PLHIDDeviceInfo info;
        info.id = QString::fromLocal8Bit(udev_device_get_devnode(dev));
        // The name attribute sits on the parent input device, not on the event node. The parent
        // belongs to `dev` and must not be unreferenced here.
        udev_device* parent = udev_device_get_parent_with_subsystem_devtype(dev, "input", nullptr);
        const char* name = parent ? udev_device_get_sysattr_value(parent, "name") : nullptr;
        info.product = name ? QString::fromUtf8(name).trimmed() : QString();
        const auto prop = [dev](const char* key) {
            const char* v = udev_device_get_property_value(dev, key);
            return v ? QString::fromUtf8(v) : QString();
        };
        info.manufacturer = prop("ID_VENDOR");
        info.transport = prop("ID_BUS");
        info.serialNumber = prop("ID_SERIAL_SHORT");
        info.usagePage = 1;
        info.usage = prop("ID_INPUT_JOYSTICK") == QLatin1String("1") ? 5 : 4;   // game pad
        if (const char* path = udev_device_get_property_value(dev, "ID_PATH"))
            info.location = locationFromPath(path);
        return info;
    }

    void _readMonitor(QList<PLHIDEvent>* out)
    {
        // Each received device carries a reference that the end of the loop body gives back; null
        // means nothing more is waiting.
        while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(dev);
            const char* node = udev_device_get_devnode(dev);
            if (action && node) {
                // Only arrivals are filtered by isGamePad. A removal is passed on for any input
                // node, so the receiver must expect ids it never listed. Other actions, such as
                // "change", are ignored.
                if (strcmp(action, "add") == 0 && isGamePad(dev))
                    out->append({PLHIDEvent::Arrived, QString::fromLocal8Bit(node), 0, 0});
                else if (strcmp(action, "remove") == 0)
                    out->append({PLHIDEvent::Removed, QString::fromLocal8Bit(node), 0, 0});
            }
            udev_device_unref(dev);
        }
    }

    void _readDevice(const QString& id, QList<PLHIDEvent>* out)
    {
        // This copies the two handles, not what they refer to, so closeDevice may run only after
        // the drain has returned.
        const Open o = open_.value(id);
        const bool live = PLHIDEvdevDrain(id, [&o](bool sync) {
            input_event ev{};
            const int rc = libevdev_next_event(o.dev, sync ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, &ev);
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC)
                return PLHIDEvdevStep{rc == LIBEVDEV_READ_STATUS_SYNC ? PLHIDEvdevStep::SyncEvent : PLHIDEvdevStep::Event,
                                      ev.type, ev.code, ev.value};
            // In either mode -EAGAIN means that nothing is left to read. Any other error, such as
            // -ENODEV after an unplug, counts as gone.
            return PLHIDEvdevStep{rc == -EAGAIN ? PLHIDEvdevStep::Drained : PLHIDEvdevStep::Gone};
        }, out);
        if (!live)   // the monitor's removal follows; stop polling it
            closeDevice(id);
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QHash<QString, Open> open_;
};

} // namespace

// Reads through `next` until the source is empty (true) or gone (false). With SyncEvent
// SYN_DROPPED, SyncEvent ABS_X 90, Drained, Drained, the first turns sync on and adds nothing, the
// second adds 90, the third turns sync off and the fourth returns true.
bool PLHIDEvdevDrain(const QString& id, const std::function<PLHIDEvdevStep(bool sync)>& next, QList<PLHIDEvent>* out)
{
    bool sync = false;
    for (;;) {
        const PLHIDEvdevStep s = next(sync);
        switch (s.status) {
        case PLHIDEvdevStep::SyncEvent:
            // Reports were dropped: what follows is the state now, which the nodes must hear too.
            sync = true;
            [[fallthrough]];
        case PLHIDEvdevStep::Event:
            // Filtered by type alone, so a value can carry a cookie that openDevice did not list.
            // EV_SYN and EV_REL events are dropped.
            if (s.type == EV_ABS || s.type == EV_KEY)
                out->append({PLHIDEvent::Value, id, PLHIDEvdevCookie(s.type, s.code), s.value});
            break;
        case PLHIDEvdevStep::Drained:
            if (!sync)
                return true;
            sync = false;   // the resync is over; newer events may wait
            break;
        // Values gathered before the device went stay in `out`.
        case PLHIDEvdevStep::Gone:
            return false;
        }
    }
}

// EV_KEY (1) with code 0x130 gives 0x10130. The mask keeps a code above 16 bits from changing the
// type half.
uint32_t PLHIDEvdevCookie(unsigned type, unsigned code)
{
    return (uint32_t(type) << 16) | (code & 0xffff);
}

// For an unmapped axis the outputs stay as they were and the result is false.
bool PLHIDEvdevAxisUsage(unsigned code, int32_t* page, int32_t* usage)
{
    for (const AxisUsage& a : kAxes)
        if (a.code == code) {
            *page = a.page;
            *usage = a.usage;
            return true;
        }
    return false;
}

PLHIDBackend::Ptr PLHIDCreateEvdevBackend()
{
    return std::make_shared<EvdevBackend>();
}
