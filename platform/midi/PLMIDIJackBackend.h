#pragma once
// JACK MIDI through libjack, on the program's one JACK client (PLJackClient, shared with audio;
// named after the program, JACK numbers a name that is taken: "Mirx6-01"), with one port of its
// own per open source or destination, connected to the other program's port by name, and the
// program's two virtual ports under their own names. The client's own ports are left out of the
// lists, and so are those of every client of its name (another instance of the program:
// "Mirx6-01"), as on ALSA. JACK is there when a server runs (never started by us: the default
// server, as JACK_DEFAULT_SERVER names it); a missing server is logged once and looked for by the
// shared client every half second, and a server that stops takes the ports along (a new
// generation when it is back).
// Threads: any for listing and opening (one lock of the backend). The JACK process thread neither
// allocates nor locks: it copies input events into a lock-free ring, which the client's drain
// thread ("PLMIDIJackInput", looking at it every millisecond: the process thread wakes no one)
// hands to the ports' sinks, and writes what senders queued for the
// output ports (at most kQueueBytes waiting per port; more is refused, logged per burst): a message
// without a host-time stamp in the next cycle, a stamped one in the cycle of its stamp at the frame
// where the stamp falls (one whose time has passed at once), and the ticks of the clock grids
// handed to the port (up to kMaxGrids), each on the frame of its grid, merged with the rest. A port
// is closed only after the process thread has left it and no sink call of it is under way.
#include "platform/midi/PLMIDIBackend.h"

#include <memory>

class PLMIDIJackBackend : public PLMIDIBackend {
public:
    static constexpr int kMaxPorts = 256;            // open ports at once, of this backend
    static constexpr std::size_t kQueueBytes = 65536;   // waiting to be sent, per output port

    explicit PLMIDIJackBackend(const QString& clientName);
    ~PLMIDIJackBackend() override;
    PLMIDIJackBackend(const PLMIDIJackBackend&) = delete;
    PLMIDIJackBackend& operator=(const PLMIDIJackBackend&) = delete;

    // The client's name on the server ("Mirx6", "Mirx6-01"); empty while there is no server.
    QString jackClientName() const;
    // Cycles the server ran without calling the client, or called it for only after their end (one
    // without real-time scheduling on a busy machine), on the present connection: what was due in
    // them went out late or not at all.
    std::uint64_t missedCycles() const;

    QString apiName() const override { return QStringLiteral("JACK"); }
    bool refreshAvailability() override;
    bool isAvailable() const override;
    std::uint64_t generation() const override;
    QList<PLMIDIPortInfo> sources() override;
    QList<PLMIDIPortInfo> destinations() override;
    std::unique_ptr<PLMIDIInputConnection> openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openDestination(const PLMIDIPortInfo& port) override;
    std::unique_ptr<PLMIDIInputConnection> openVirtualSource(const QString& name, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openVirtualDestination(const QString& name) override;
    // Lets go of the session and of the program's JACK client, which closes once its last user
    // goes (ports still open keep their session until they close).
    void close() override;

    // Whether a client of that name is this program's: the name, or the name and "-NN".
    static bool isOwnClientName(const QString& device, const QString& clientName);
    // "client:port" → device "client", name "port"; false for an empty text.
    static bool splitPortName(const QString& jackName, PLMIDIPortInfo* out);

    struct Session;   // one connection to a server; shared with the open ports

private:
    std::shared_ptr<Session> session() const;

    struct Impl;
    std::unique_ptr<Impl> d_;
};
