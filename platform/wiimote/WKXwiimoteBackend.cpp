/*
 * Turns libxwiimote's monitor and per-remote interfaces into the kit's events. A remote's sysfs
 * path serves as its id; it enters the list through enumeration or the live monitor and stays
 * until poll finds that path gone. poll waits on the descriptors of the monitor and the open
 * remotes, then reports arrivals, input, removals and battery in that order. The mutex guarding
 * the list is free during the wait, so the other calls can come in meanwhile.
 */
#include "platform/wiimote/WKBackend.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <xwiimote.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

// The extension events of later libxwiimote releases keep these numbers; the packaged header may
// predate them, and the library reports them all the same.
namespace {
constexpr unsigned kClassicKey = 8;
constexpr unsigned kClassicMove = 9;
constexpr unsigned kNunchukKey = 10;
constexpr unsigned kNunchukMove = 11;
constexpr unsigned kKeyC = XWII_KEY_THUMBR + 1;
constexpr unsigned kKeyZ = XWII_KEY_THUMBR + 2;
// Battery and extension are read again this often: the library reports neither as an event.
constexpr auto kStatusInterval = std::chrono::seconds(10);

// The Classic Controller has its own table because the same key code means another bit there:
// XWII_KEY_A is 8 here and 16 in classicBit. An unlisted code gives 0, which _drain drops.
uint32_t remoteBit(unsigned code)
{
    switch (code) {
    case XWII_KEY_TWO: return 1;
    case XWII_KEY_ONE: return 2;
    case XWII_KEY_B: return 4;
    case XWII_KEY_A: return 8;
    case XWII_KEY_MINUS: return 16;
    case XWII_KEY_HOME: return 128;
    case XWII_KEY_LEFT: return 256;
    case XWII_KEY_RIGHT: return 512;
    case XWII_KEY_DOWN: return 1024;
    case XWII_KEY_UP: return 2048;
    case XWII_KEY_PLUS: return 4096;
    default: return 0;
    }
}

uint32_t classicBit(unsigned code)
{
    switch (code) {
    case XWII_KEY_UP: return 1;
    case XWII_KEY_LEFT: return 2;
    case XWII_KEY_ZR: return 4;
    case XWII_KEY_X: return 8;
    case XWII_KEY_A: return 16;
    case XWII_KEY_Y: return 32;
    case XWII_KEY_B: return 64;
    case XWII_KEY_ZL: return 128;
    case XWII_KEY_TR: return 512;
    case XWII_KEY_PLUS: return 1024;
    case XWII_KEY_HOME: return 2048;
    case XWII_KEY_MINUS: return 4096;
    case XWII_KEY_TL: return 8192;
    case XWII_KEY_DOWN: return 16384;
    case XWII_KEY_RIGHT: return 32768;
    default: return 0;
    }
}

// The kernel reports about 100 units per g around 0; the plugin centres readings on 0.5.
double accelValue(int32_t raw)
{
    // Raw 0 gives 0.5, 100 gives 0.75 and -100 gives 0.25. The result is not clamped, so a hard
    // swing leaves 0..1: raw 300 gives 1.25.
    return 0.5 + double(raw) / 400.0;
}

// full is the raw reading taken as full deflection, and readings beyond it are held at the end:
// with full 100, raw 50 gives 0.5 and 120 gives 1.0.
double stick(int32_t raw, double full)
{
    return std::clamp(double(raw) / full, -1.0, 1.0);
}

// iface is made by the first openRemote and kept after closeDevice until the remote is removed;
// open alone says whether poll reads it. It holds a library reference that the backend must
// release with xwii_iface_unref. extension is the type last read by _openExtension, kept to spot a
// change.
struct Remote {
    QString syspath;
    xwii_iface* iface = nullptr;
    bool open = false;
    int extension = 0;
    std::chrono::steady_clock::time_point nextStatus;
};

class XwiimoteBackend : public WKBackend {
public:
    XwiimoteBackend() { monitor_ = xwii_monitor_new(true, false); }
    ~XwiimoteBackend() override
    {
        for (Remote& r : remotes_)
            if (r.iface)
                xwii_iface_unref(r.iface);
        if (monitor_)
            xwii_monitor_unref(monitor_);
    }

    bool canDiscover() override { return !QDir(QStringLiteral("/sys/class/bluetooth")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }

    QList<QString> attachedDevices() override
    {
        // A monitor made without polling enumerates once; later arrivals come from monitor_.
        QList<QString> out;
        if (xwii_monitor* m = xwii_monitor_new(false, false)) {
            while (char* path = xwii_monitor_poll(m)) {
                out.append(QString::fromLocal8Bit(path));
                std::free(path);
            }
            xwii_monitor_unref(m);
        }
        // Listing the paths here lets openRemote find them, and poll will not report them again as
        // arrivals.
        std::lock_guard lock(mutex_);
        for (const QString& p : out)
            _add(p);
        return out;
    }

    bool openRemote(const QString& id) override
    {
        std::lock_guard lock(mutex_);
        Remote* r = _find(id);
        if (!r)
            return false;
        if (!r->iface && xwii_iface_new(&r->iface, id.toLocal8Bit().constData()) < 0) {
            r->iface = nullptr;
            return false;
        }
        // Watching makes a plugged or pulled extension arrive as XWII_EVENT_WATCH, which _drain
        // handles.
        xwii_iface_watch(r->iface, true);
        if (xwii_iface_open(r->iface, XWII_IFACE_CORE | XWII_IFACE_ACCEL | XWII_IFACE_IR | XWII_IFACE_WRITABLE) < 0)
            return false;
        _openExtension(*r);
        r->open = true;
        // Already due, so the next poll reads the battery without waiting for kStatusInterval.
        r->nextStatus = std::chrono::steady_clock::now();
        return true;
    }

    int32_t closeDevice(const QString& id) override
    {
        std::lock_guard lock(mutex_);
        Remote* r = _find(id);
        if (!r || !r->iface)
            return kWKReturnSuccess;
        xwii_iface_close(r->iface, XWII_IFACE_ALL);
        r->open = false;
        return kWKReturnSuccess;
    }

    void setLeds(const QString& id, int mask) override
    {
        std::lock_guard lock(mutex_);
        Remote* r = _find(id);
        if (!r || !r->iface)
            return;
        // Bit 0 is LED 1 and bit 3 is LED 4: mask 5 lights LEDs 1 and 3 and turns 2 and 4 off.
        for (int n = 1; n <= 4; ++n)
            xwii_iface_set_led(r->iface, XWII_LED(n), (mask >> (n - 1)) & 1);
    }

    int extensionType(const QString& id) override
    {
        std::lock_guard lock(mutex_);
        Remote* r = _find(id);
        return r && r->iface ? _readExtension(*r) : 0;
    }

    QString address(const QString& id) override
    {
        // The id is the device's sysfs directory, whose uevent file carries the address after
        // HID_UNIQ=, a prefix of 9 characters. Without such a line the directory's name is
        // returned.
        QFile f(id + QStringLiteral("/uevent"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("HID_UNIQ="))
                    return QString::fromLatin1(line.mid(9));
        return QDir(id).dirName();
    }

    QList<WKBackendEvent> poll(int timeoutMs) override
    {
        QList<WKBackendEvent> out;
        std::vector<pollfd> fds;
        QList<QString> ids;
        {
            // Descriptors and ids are copied under the lock, and the wait runs without it so that
            // openRemote or setLeds is not held up for timeoutMs. The remotes are looked up by id
            // afterwards, since the list may have changed and pointers into it gone stale.
            std::lock_guard lock(mutex_);
            if (monitor_)
                fds.push_back({xwii_monitor_get_fd(monitor_, false), POLLIN, 0});
            for (const Remote& r : remotes_)
                if (r.open) {
                    fds.push_back({xwii_iface_get_fd(r.iface), POLLIN, 0});
                    ids.append(r.syspath);
                }
        }
        // A timeout goes on to the steps below as well, because removals and battery are found by
        // looking, not by an event.
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            return out;
        std::lock_guard lock(mutex_);
        if (monitor_)
            while (char* path = xwii_monitor_poll(monitor_)) {
                const QString p = QString::fromLocal8Bit(path);
                std::free(path);
                if (_add(p))
                    out.append({WKBackendEvent::Arrived, p, {}});
            }
        for (const QString& id : ids)
            if (Remote* r = _find(id); r && r->open)
                _drain(*r, &out);
        // Remotes that went away without being opened, or whose interface died.
        for (qsizetype i = 0; i < remotes_.size(); ++i)
            if (!QFile::exists(remotes_[i].syspath)) {
                // Reported after _drain, so the last input read from a remote comes before its
                // removal.
                out.append({WKBackendEvent::Removed, remotes_[i].syspath, {}});
                if (remotes_[i].iface)
                    xwii_iface_unref(remotes_[i].iface);
                remotes_.removeAt(i--);
            }
        const auto now = std::chrono::steady_clock::now();
        for (Remote& r : remotes_)
            if (r.open && now >= r.nextStatus) {
                r.nextStatus = now + kStatusInterval;
                uint8_t capacity = 0;
                if (xwii_iface_get_battery(r.iface, &capacity) == 0) {
                    WKEvent b;
                    b.type = 6;
                    b.subtype = 3;
                    // Percent is scaled to 0..192: 100 gives 192, 50 gives 96 and 33 gives 63.
                    b.status = unsigned(capacity) * 192 / 100;
                    out.append({WKBackendEvent::Remote, r.syspath, b});
                }
            }
        return out;
    }

private:
    Remote* _find(const QString& id)
    {
        for (Remote& r : remotes_)
            if (r.syspath == id)
                return &r;
        return nullptr;
    }

    bool _add(const QString& path)
    {
        if (_find(path))
            return false;
        remotes_.append(Remote{path, nullptr, false, 0, {}});
        return true;
    }

    int _readExtension(Remote& r)
    {
        // The library allocates the name, so it is freed here. A failed read or an extension of
        // another name gives 0.
        char* name = nullptr;
        int type = 0;
        if (xwii_iface_get_extension(r.iface, &name) == 0 && name) {
            if (qstrcmp(name, "nunchuk") == 0)
                type = 1;
            else if (qstrcmp(name, "classic") == 0 || qstrcmp(name, "classic-pro") == 0)
                type = 2;
            std::free(name);
        }
        return type;
    }

    // Runs at open and again on a watch event, since an extension's keys and sticks arrive only
    // once its own interface is open.
    void _openExtension(Remote& r)
    {
        r.extension = _readExtension(r);
        if (r.extension == 1)
            xwii_iface_open(r.iface, XWII_IFACE_NUNCHUK);
        else if (r.extension == 2)
            xwii_iface_open(r.iface, XWII_IFACE_CLASSIC_CONTROLLER);
    }

    void _drain(Remote& r, QList<WKBackendEvent>* out)
    {
        // Reads until the library answers -EAGAIN, so a burst is delivered in one poll. Other
        // errors mark the remote closed, which keeps its descriptor out of the next wait.
        for (;;) {
            xwii_event ev{};
            const int rc = xwii_iface_dispatch(r.iface, &ev, sizeof(ev));
            if (rc == -EAGAIN)
                return;
            if (rc < 0) {
                // The remote went (its syspath check reports it next).
                r.open = false;
                return;
            }
            const auto add = [&](const WKEvent& e) { out->append({WKBackendEvent::Remote, r.syspath, e}); };
            WKEvent e;
            switch (ev.type) {
            case XWII_EVENT_KEY:
            case kClassicKey:
            case kNunchukKey:
                e.type = 0;
                e.buttonIsUp = ev.v.key.state == 0;
                e.button = WKXwiimoteButtonBit(ev.type, ev.v.key.code, &e.source);
                // Key repeats (state 2) are not presses.
                if (e.button && ev.v.key.state != 2)
                    add(e);
                break;
            case XWII_EVENT_ACCEL:
                e.type = 1;
                e.x = accelValue(ev.v.abs[0].x);
                e.y = accelValue(ev.v.abs[0].y);
                e.z = accelValue(ev.v.abs[0].z);
                add(e);
                break;
            case XWII_EVENT_IR:
                // The first visible spot, on the kit's scale of about -1..1.
                for (const xwii_event_abs& spot : ev.v.abs)
                    if (xwii_event_ir_is_valid(&spot)) {
                        e.type = 2;
                        // Spot positions map to -1..1: x 0 gives -1 and x 1023 gives 1, as does y
                        // 767.
                        e.x = double(spot.x) / 1023.0 * 2.0 - 1.0;
                        e.y = double(spot.y) / 767.0 * 2.0 - 1.0;
                        add(e);
                        break;
                    }
                break;
            case kNunchukMove:
                // One library event carries the stick in abs[0] and the accelerometer in abs[1],
                // so two events go out. e is reused: add copies it before the next values are
                // written.
                e.source = 1;
                e.type = 3;
                e.x = stick(ev.v.abs[0].x, 100.0);
                e.y = stick(ev.v.abs[0].y, 100.0);
                add(e);
                e.type = 1;
                e.x = accelValue(ev.v.abs[1].x);
                e.y = accelValue(ev.v.abs[1].y);
                e.z = accelValue(ev.v.abs[1].z);
                add(e);
                break;
            case kClassicMove:
                e.source = 2;
                e.type = 3;
                e.subtype = 1;
                e.x = stick(ev.v.abs[0].x, 32.0);
                e.y = stick(ev.v.abs[0].y, 32.0);
                add(e);
                e.subtype = 2;
                e.x = stick(ev.v.abs[1].x, 32.0);
                e.y = stick(ev.v.abs[1].y, 32.0);
                add(e);
                break;
            case XWII_EVENT_WATCH: {
                // A watch event can come without a change of extension, so the types before and
                // after are compared. Swapping a Nunchuk for a Classic Controller, 1 to 2, sends a
                // port event with source 0.
                const int before = r.extension;
                _openExtension(r);
                if (r.extension != before) {
                    e.type = 6;
                    e.subtype = 5;
                    add(e);
                }
                break;
            }
            default: break;
            }
        }
    }

    std::mutex mutex_;
    xwii_monitor* monitor_ = nullptr;
    QList<Remote> remotes_;
};

} // namespace

// The source is written even when the key is unknown; an event type that carries no keys gives
// source -1 and bit 0. source may be null.
uint32_t WKXwiimoteButtonBit(unsigned eventType, unsigned code, int* source)
{
    int from = -1;
    uint32_t bit = 0;
    if (eventType == XWII_EVENT_KEY) {
        from = 0;
        bit = remoteBit(code);
    } else if (eventType == kClassicKey) {
        from = 2;
        bit = classicBit(code);
    } else if (eventType == kNunchukKey) {
        from = 1;
        bit = code == kKeyZ ? 1 : code == kKeyC ? 2 : 0;
    }
    if (source)
        *source = from;
    return bit;
}

WKBackend::Ptr WKCreateXwiimoteBackend()
{
    return std::make_shared<XwiimoteBackend>();
}
