#pragma once
// One MIDI system the manager reaches (the ALSA sequencer, JACK MIDI, the in-process ports of
// tests): it lists the ports of other programs and devices and opens them. The manager calls a
// backend from its set-up (rescans, on the rescan thread or the caller's) and from source enable
// changes (any thread); a backend serialises that itself. Byte sinks run on the backend's own
// thread and must only hand the bytes on.
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct PLMIDIPortInfo {
    QString id;       // the backend's own name of the port, stable while the port exists
    QString device;   // the client or device that has the port
    QString name;     // the port's own name
    bool operator==(const PLMIDIPortInfo& o) const { return id == o.id && device == o.device && name == o.name; }

    // The port `id` named "client:port" (device "client", name "port"); a text with no colon
    // between two parts is both. None for an empty text.
    static std::optional<PLMIDIPortInfo> fromClientPortName(const QString& id, const QString& clientPort);
};

// Receives while it lives; destroying it stops the sink calls before it returns.
class PLMIDIInputConnection {
public:
    virtual ~PLMIDIInputConnection() = default;
};

// A timing clock a connection keeps itself: ticks at anchor + k × interval (host ns, k from 0) up to
// `until`, each placed by the system in its own cycle. One grid per owner (not 0; several clocks
// may share a port); a new serial starts it again at its anchor, serial 0 stops it.
// A grid of kind QuarterFrames sends MIDI timecode quarter frames instead of timing clocks: tick k
// is piece k mod 8 of the labels of startSeconds + (k - k mod 8) × exactInterval, at `frames` frames a
// second and with `rateCode` (PLMIDIQuarterFrame). Ticks lost past a cycle skip to the next
// group of eight, where the labels are whole again.
struct PLMIDIClockGrid {
    enum Kind : std::uint8_t { TimingClock = 0, QuarterFrames = 1 };
    std::uint64_t owner = 0, serial = 0, anchor = 0, interval = 0, until = 0;
    Kind kind = TimingClock;
    std::uint8_t frames = 30, rateCode = 3;
    double startSeconds = 0;
    // The interval unrounded (ns; 0: `interval`): the labels of a long run stay on their frames.
    double exactInterval = 0;
};

// Sends whole messages. Callers serialise the calls of one connection.
class PLMIDIOutputConnection {
public:
    virtual ~PLMIDIOutputConnection() = default;
    virtual bool send(const unsigned char* bytes, std::size_t count) = 0;
    // To be played at a host time (CLOCK_MONOTONIC nanoseconds; 0 or a past time: at once).
    // A system that cannot schedule sends at once.
    virtual bool sendAt(const unsigned char* bytes, std::size_t count, std::uint64_t hostNanoseconds)
    {
        (void)hostNanoseconds;
        return send(bytes, count);
    }
    // False where the system cannot keep a clock itself: the caller then sends stamped ticks.
    virtual bool setClockGrid(const PLMIDIClockGrid& grid)
    {
        (void)grid;
        return false;
    }
};

// The bytes of one packet of a port, on the backend's thread.
using PLMIDIBytesSink = std::function<void(const unsigned char* bytes, std::size_t count)>;

class PLMIDIBackend {
public:
    virtual ~PLMIDIBackend() = default;

    virtual QString apiName() const = 0;   // "ALSA", "JACK", ...
    // Looks whether the system is there, reconnecting when it was lost. Its ports and
    // connections belong to one generation: a new one starts each time it comes back, and
    // connections of an older one no longer work.
    virtual bool refreshAvailability() = 0;
    virtual bool isAvailable() const = 0;
    virtual std::uint64_t generation() const = 0;

    // The ports of everyone but this program (its own clients are left out), in the system's order.
    virtual QList<PLMIDIPortInfo> sources() = 0;
    virtual QList<PLMIDIPortInfo> destinations() = 0;

    // nullptr when the port is gone or cannot be opened (logged).
    virtual std::unique_ptr<PLMIDIInputConnection> openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink) = 0;
    virtual std::unique_ptr<PLMIDIOutputConnection> openDestination(const PLMIDIPortInfo& port) = 0;
    // This program's own ports, which other programs see: one they send to, one they receive from.
    virtual std::unique_ptr<PLMIDIInputConnection> openVirtualSource(const QString& name, PLMIDIBytesSink sink) = 0;
    virtual std::unique_ptr<PLMIDIOutputConnection> openVirtualDestination(const QString& name) = 0;
    // The manager is done with it (it is torn down): what it holds of the system may go now, before
    // the program's teardown reaches what the system's threads call. It is unavailable from then on.
    virtual void close() {}
};
