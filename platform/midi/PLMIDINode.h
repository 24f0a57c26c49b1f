#pragma once
// One MIDI source or destination of the manager: a port of another program or device, or one of
// this program's own two virtual ports (reached through every available backend at once). Names
// are fixed when the node is made: `name` is the port's, `deviceName` its client's or device's,
// `fullName` "device:name" made unique among the manager's nodes of the same direction ("… 2").
// All three are usable as OSC node names (no "/", no OSC pattern characters).
// A source receives while it is enabled and the manager has taken it into its setup; its
// messages reach the manager on the MIDI input thread, which also keeps its timecode position.
// A destination opens its port on the first message sent to it; the virtual destination at once.
// Threads: any. Names are constant; enabling and sending take the node's lock (never held while
// calling the manager); the timecode readings are atomic.
#include "platform/foundation/MirxObject.h"
#include "platform/midi/PLMIDIBackend.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/midi/PLMIDITimecode.h"

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PLMIDIInputQueue;

// Whether control changes travel as 14-bit pairs (the MIDI pane's "fourteenBitMIDI"): controllers
// 0-31 carry the coarse seven bits and 32-63 the fine seven bits of controller - 32. Off: every
// controller is a value of its own.
extern std::atomic<bool> PLMIDIFourteenBitCCs;

class PLMIDINode : public MirxObject, public std::enable_shared_from_this<PLMIDINode> {
public:
    using Ptr = std::shared_ptr<PLMIDINode>;

    QString name() const { return name_; }
    QString fullName() const { return fullName_; }
    QString deviceName() const { return deviceName_; }
    QString apiName() const;   // the backend's ("ALSA", "JACK"); "" for the virtual ports
    bool isSource() const { return source_; }
    bool isDestination() const { return !source_; }
    bool isVirtual() const { return virtual_; }
    // False once the port left the setup or the manager was torn down: nothing arrives, sends fail.
    bool online() const { return online_.load(); }

    // Sources: whether its messages are received (true for a new source). The virtual source is
    // always enabled.
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool enabled);

    // Sources: the timecode position in seconds and the rate of the timecode last received
    // (0 before any).
    double MTCQuarterFrameSMPTEAsDouble() const { return mtcSeconds_.load(); }
    double MTCFPS() const { return mtcFPS_.load(); }

    // Destinations: sends the message now, or at its time stamp where the system schedules (the
    // virtual destination: through every backend).
    // False when nothing was sent: no message, a source, offline, the port cannot be opened.
    // Timing clocks and quarter frames of a grid's owner (gridOwner, not 0) leave out the
    // connections keeping its grid.
    bool sendMsg(const PLMIDIMessage::Ptr& msg, std::uint64_t gridOwner = 0);
    bool sendMessages(const QList<PLMIDIMessage::Ptr>& msgs, std::uint64_t gridOwner = 0);
    // Destinations: hands a timing clock grid to every connection that keeps one (see
    // PLMIDIClockGrid); those then leave out the owner's timing clocks sent as messages. False
    // when some open connection keeps none: the caller sends its stamped ticks, which reach only
    // those.
    bool setClockGrid(const PLMIDIClockGrid& grid);

    QString description() const override;

    // A port's name as a node name: control characters removed, "/" and the OSC pattern
    // characters # * , ? { } turned into "_", blanks at the ends trimmed; "MIDI" when empty.
    static QString sanitizedName(const QString& text);

    // --- for the manager
    struct Endpoint {
        std::shared_ptr<PLMIDIBackend> backend;
        std::uint64_t generation = 0;
        PLMIDIPortInfo port;   // no id for the virtual ports
        std::unique_ptr<PLMIDIInputConnection> in;
        std::unique_ptr<PLMIDIOutputConnection> out;
        bool failed = false;   // opening failed in this setup; tried again after the next change
        std::vector<std::uint64_t> gridOwners;   // whose clock grids `out` keeps
    };
    PLMIDINode(bool source, bool isVirtual, QString name, QString deviceName, QString fullName,
               std::shared_ptr<PLMIDIInputQueue> queue);
    ~PLMIDINode() override;
    void _addEndpoint(std::shared_ptr<PLMIDIBackend> backend, std::uint64_t generation, PLMIDIPortInfo port);
    // Drops the endpoints of that backend that are not of `generation`; all of them for 0.
    void _dropEndpoints(const PLMIDIBackend* backend, std::uint64_t keepGeneration);
    bool _hasEndpoint(const PLMIDIBackend* backend, std::uint64_t generation) const;
    bool _matches(const PLMIDIBackend* backend, std::uint64_t generation, const QString& portId) const;
    // The manager took the node into its setup: an enabled source opens now.
    void _activate();
    void _retryFailedOpens();
    // Leaves the setup for good: every connection closes.
    void _close();
    // On the input thread: whether a packet from this node is to be handled.
    bool _receiving() const { return online_.load() && (enabled_.load() || virtual_); }
    // On the input thread: keeps the position up to date; true for a timecode message.
    bool _noteTimecode(const PLMIDIMessage& msg);
    // On the input thread, while PLMIDIFourteenBitCCs is on: a control change of one half of a
    // pair gives the pair's controller (0-31) and its value, coarse << 7 | fine, 0 to 16383. A
    // coarse half clears the fine one, as MIDI 1.0 has it; a fine half completes the coarse half
    // last received (0 before any). -1 for every other message, and for all of them while the flag
    // is off.
    int _fourteenBitControl(const PLMIDIMessage& msg, int& controller);

private:
    void _openInputs();     // under lock_
    void _openOutputs();    // under lock_
    void _openWhatIsDue();  // under lock_
    void _closeInputs();    // under lock_

    const bool source_, virtual_;
    const QString name_, deviceName_, fullName_;
    const std::shared_ptr<PLMIDIInputQueue> queue_;

    mutable std::mutex lock_;   // endpoints_, active_
    std::vector<Endpoint> endpoints_;
    bool active_ = false;

    std::atomic<bool> enabled_{true};
    std::atomic<bool> online_{true};
    PLMIDITimecode timecode_;   // input thread only
    std::uint8_t coarse_[16][32] = {};   // input thread only: the last coarse half per channel and pair
    std::atomic<double> mtcSeconds_{0}, mtcFPS_{0};
};
