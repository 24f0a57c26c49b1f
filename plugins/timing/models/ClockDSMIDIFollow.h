#pragma once
// Following an outside MIDI clock (the clock's mode 1): five receivers on the source's
// device-level nodes (clock, start, stop, continue, song position) move the clock;
// ClockDSMIDIFollower does the counting and the tempo. Incoming clock also goes on to the
// clock's own MIDI clock output.
//
// Threads: messages on the MIDI manager's callback thread, binding and descriptions on main. The
// receivers and the source's name are guarded by the clock's state lock.
#include <QString>

#include <memory>

class ClockDSHost;
class ClockDSMIDIOutput;
class OSCMessage;
class PLNodeReceiver;
class PLNodeReceiverDelegateProtocol;

class ClockDSMIDIFollow {
public:
    enum Receiver { Clock, Start, Stop, Continue, SongPos, kReceivers };

    // `host` outlives this (it owns it); the receivers tell `receiverDelegate`, which hands their
    // messages to received.
    ClockDSMIDIFollow(ClockDSHost& host, std::shared_ptr<ClockDSMIDIOutput> out,
                      std::weak_ptr<PLNodeReceiverDelegateProtocol> receiverDelegate);
    ClockDSMIDIFollow(const ClockDSMIDIFollow&) = delete;
    ClockDSMIDIFollow& operator=(const ClockDSMIDIFollow&) = delete;

    // Binds the receivers to "/MIDI/<source>/...". Nothing, "<Default>" or "MIDI Follow" means the
    // "defaultMIDIClockSrc" default; no source at all leaves them disabled.
    void bindToSourceNamed(const QString& name);
    void received(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* fromReceiver);
    // One timing clock, in the MIDI clock mode only.
    void clock();
    void setDescription(const QString& description);
    QString lastSourceName() const;
    void setLastSourceName(const QString& name);
    std::shared_ptr<PLNodeReceiver> receiver(Receiver which) const;
    void tearDown();

private:
    ClockDSHost& host_;
    const std::shared_ptr<ClockDSMIDIOutput> out_;
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> receiverDelegate_;
    // under the state lock
    std::shared_ptr<PLNodeReceiver> receivers_[kReceivers];
    QString lastSourceName_;
};
