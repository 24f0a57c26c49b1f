/*
 * Moves the host's clock from the messages of an outside MIDI clock and passes the same events on
 * to the clock's own MIDI output. bindToSourceNamed makes the receivers once and points them at
 * one source; received tells the messages apart by the receiver they came through, and tearDown
 * empties the slots. Steps run on a copy of the clock's fields under the host's state lock, and
 * what they changed is noted in a ClockDSEffects that is flushed after the lock is released.
 */
#include "plugins/timing/models/ClockDSMIDIFollow.h"

#include "plugins/timing/models/ClockDSHost.h"
#include "plugins/timing/models/ClockDSOwner.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIInputQueue.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

namespace {
// Address the receivers are made with; it stands until a bind finds a source.
const QString kNoSrcChosen = QStringLiteral("/<No Src Chosen>");
const QString kDefaultMIDIClockSrcKey = QStringLiteral("defaultMIDIClockSrc");

bool isDefaultSourceName(const QString& name)
{
    return name.isEmpty() || name == QStringLiteral("<Default>") || name == QStringLiteral("MIDI Follow");
}
} // namespace

ClockDSMIDIFollow::ClockDSMIDIFollow(ClockDSHost& host, std::shared_ptr<ClockDSMIDIOutput> out,
                                     std::weak_ptr<PLNodeReceiverDelegateProtocol> receiverDelegate)
    : host_(host), out_(std::move(out)), receiverDelegate_(std::move(receiverDelegate))
{
}

void ClockDSMIDIFollow::bindToSourceNamed(const QString& name)
{
    if (host_.deleted())
        return;
    // A chosen name (and the stored default, the same way) resolves to a present source's full
    // name; one that matches none is used as it is, so the receivers wait for that source.
    QString source = isDefaultSourceName(name) ? host_.defaults().stringForKey(kDefaultMIDIClockSrcKey) : name;
    if (!source.isEmpty()) {
        if (auto manager = host_.midiManager()) {
            auto node = manager->findSourceNodeWithFullName(source);
            // The lookup by plain name runs only when no full name matches.
            if (!node)
                node = manager->findSourceNodeNamed(source);
            if (node && !node->fullName().isEmpty())
                source = node->fullName();
        }
    }
    QString ownerDescription;
    if (auto owner = host_.clockPlugin())
        ownerDescription = owner->clockPluginUIItemDescription();
    const QString description = QStringLiteral("%1 (internal)").arg(ownerDescription);

    std::shared_ptr<PLNodeReceiver> receivers[kReceivers];
    // Copied out so that receivers are made and set up without holding the state lock.
    host_.withState([&](ClockDSState&) {
        for (int i = 0; i < kReceivers; ++i)
            receivers[i] = receivers_[i];
    });
    bool made = false;
    for (auto& r : receivers) {
        if (r)
            continue;
        r = PLNodeReceiver::createWithSrc(kNoSrcChosen, false);
        r->setDelegate(receiverDelegate_);
        r->setReceiverDescription(description);
        made = true;
    }
    // The lock was free while the receivers were made, so another bind may have filled a slot. The
    // stored receiver then wins and the local copy takes it over, so the code below binds the ones
    // that received will recognise.
    if (made)
        host_.withState([&](ClockDSState&) {
            for (int i = 0; i < kReceivers; ++i) {
                if (!receivers_[i])
                    receivers_[i] = receivers[i];
                receivers[i] = receivers_[i];
            }
        });
    // Disabled but kept, so a later bind can reuse them. The last source name stays as it was.
    if (source.isEmpty()) {
        for (auto& r : receivers)
            r->setEnabled(false);
        return;
    }
    // Keeps the name as asked for, not as resolved: "<Default>" stays "<Default>" even when the
    // receivers bind to the source stored in the defaults.
    setLastSourceName(name);
    // Same order as the Receiver enum, since one index picks both the leaf and the receiver.
    static const char* const kLeaves[kReceivers] = {"clock", "start", "stop", "continue", "songpos"};
    for (int i = 0; i < kReceivers; ++i) {
        // One arg call fills all three places at once, so a "%1" inside a source's name is not
        // taken for a placeholder. A source "Foo" gives "/MIDI/Foo/clock" for the first receiver.
        receivers[i]->setSrcString(QStringLiteral("/%1/%2/%3").arg(QStringLiteral("MIDI"), source, QLatin1String(kLeaves[i])));
        // The device-level node is made now, so the receiver binds whether or not the source has
        // sent anything yet (the manager dispatches to the same node when it does).
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(receivers[i]->srcString(), true);
        receivers[i]->setEnabled(true);
    }
}

void ClockDSMIDIFollow::received(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* fromReceiver)
{
    if (!msg || !fromReceiver || host_.deleted())
        return;
    // kReceivers stands for no match: in another mode, or from a receiver that is not stored here,
    // the message falls through to the default case and does nothing.
    int which = kReceivers;
    host_.withState([&](ClockDSState& s) {
        if (s.mode != ClockDSState::ModeMIDIClock)
            return;
        for (int i = 0; i < kReceivers; ++i)
            if (fromReceiver == receivers_[i].get())
                which = i;
    });
    // Tests and sets the flag under one hold of the lock, so the running node is updated only by
    // the call that really started the clock.
    auto runIfStopped = [this] {
        bool started = false;
        host_.withState([&](ClockDSState& s) {
            if (!s.clockRunning) {
                s.clockRunning = true;
                started = true;
            }
        });
        if (started)
            host_.updateClockRunningNode();
    };
    switch (which) {
    case Clock:
        clock();
        host_.updateTime();
        host_.updateTimeNode();
        // A timing clock is enough to count as running, so a sender that was already playing is
        // followed without a Start.
        runIfStopped();
        out_->sendClockTickWithTime(0);
        break;
    case Stop:
        host_.setClockRunning(false);
        host_.updateClockRunningNode();
        out_->sendClockStopWithTime(0);
        break;
    case Start:
        // The next division is timed from here, not from one before a pause the sender made.
        host_.withState([](ClockDSState& s) { s.midiFollower.interrupt(); });
        host_.restart();
        host_.updateTime();
        host_.updateTimeNode();
        host_.setClockRunning(true);
        host_.updateClockRunningNode();
        out_->sendClockStartWithTime(0);
        break;
    case Continue:
        // No restart here: the clock goes on from where it stood or where a song position put it.
        host_.updateTime();
        host_.updateTimeNode();
        runIfStopped();
        out_->sendClockContinueWithTime(0);
        break;
    case SongPos: {
        const double sixteenths = msg->calculateDoubleValue();
        ClockDSEffects fx;
        int v = 0;
        host_.withState([&](ClockDSState& s) {
            auto c = s.followedClock();
            // For 37 sixteenths: 37 / 16 gives 2 measures, the remaining 5 give position 0.3125,
            // and with 8 divisions that is division 2. The tempo and lastBeatTime are not copied
            // back, as songPosition changes neither.
            v = s.midiFollower.songPosition(c, sixteenths);
            s.measuresElapsed = c.measuresElapsed;
            s.notePosition(fx, c.measurePosition);
            s.noteBars(fx, c.measuresElapsed + c.measurePosition);
            s.noteDivision(fx, c.currentDivision);
            s.noteTime(fx);
        });
        host_.flush(fx);
        if (auto del = host_.delegate()) {
            del->updateBeatClock();
            del->updateSMPTEClock();
        }
        // Passes on the clamped value (0 to 16383), not the number that came in.
        out_->updateToSongPosition(v);
        break;
    }
    default:
        break;
    }
}

void ClockDSMIDIFollow::clock()
{
    if (host_.deleted())
        return;
    // Read before the lock is taken, so a wait for it does not lengthen the interval the tempo is
    // measured from.
    const double now = host_.timeSinceStart();
    ClockDSEffects fx;
    host_.withState([&](ClockDSState& s) {
        // Checked again because the lock was released after received looked at the mode.
        if (s.mode != ClockDSState::ModeMIDIClock)
            return;
        auto c = s.followedClock();
        // With 8 divisions a new one begins every 12 clocks. At 120 BPM these take 0.25 s, and 240
        // / (0.25 * 8) gives 120 back.
        const auto step = s.midiFollower.clock(c, now, PLMIDIInputQueue::arrivalTime());
        s.measuresElapsed = c.measuresElapsed;
        s.lastBeatTime = c.lastBeatTime;
        if (!step.newDivision) {
            fx.zeroIfSet(s.nodes.everyDiv.object());
        } else {
            if (step.tempoChanged) {
                s.measureDuration = c.measureDuration;
                fx.tell(ClockDSEffects::MeasureDurationChanged);
                // Must follow the new measureDuration, which bpm() is derived from.
                fx.send(s.nodes.bpm.object(), s.bpm());
            }
            s.noteDivision(fx, c.currentDivision);
        }
        s.notePosition(fx, c.measurePosition);
        s.noteBars(fx, s.measuresElapsed + c.measurePosition);
    });
    host_.flush(fx);
}

void ClockDSMIDIFollow::setDescription(const QString& description)
{
    const QString text = QStringLiteral("%1 (internal)").arg(description);
    std::shared_ptr<PLNodeReceiver> receivers[kReceivers];
    // The copies keep the receivers alive for the calls below, even if tearDown empties the slots
    // meanwhile.
    host_.withState([&](ClockDSState&) {
        for (int i = 0; i < kReceivers; ++i)
            receivers[i] = receivers_[i];
    });
    for (const auto& r : receivers)
        if (r)
            r->setReceiverDescription(text);
}

QString ClockDSMIDIFollow::lastSourceName() const
{
    QString name;
    host_.withState([&](ClockDSState&) { name = lastSourceName_; });
    return name;
}

void ClockDSMIDIFollow::setLastSourceName(const QString& name)
{
    host_.withState([&](ClockDSState&) { lastSourceName_ = name; });
}

// Null for a value outside the enum's receivers, before the first bind and after tearDown.
std::shared_ptr<PLNodeReceiver> ClockDSMIDIFollow::receiver(Receiver which) const
{
    std::shared_ptr<PLNodeReceiver> r;
    if (which >= 0 && which < kReceivers)
        host_.withState([&](ClockDSState&) { r = receivers_[which]; });
    return r;
}

void ClockDSMIDIFollow::tearDown()
{
    std::shared_ptr<PLNodeReceiver> receivers[kReceivers];
    // Emptying the slots under the lock means received can match no receiver from here on, and a
    // second tearDown finds nothing to do. The receivers themselves are told after the lock is
    // released.
    host_.withState([&](ClockDSState&) {
        for (int i = 0; i < kReceivers; ++i)
            receivers[i] = std::move(receivers_[i]);
    });
    for (const auto& r : receivers)
        if (r)
            r->prepareToBeDeleted();
}
