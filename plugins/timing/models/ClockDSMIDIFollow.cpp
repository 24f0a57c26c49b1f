// Following an external MIDI clock (mode 1): five receivers on the source's device-level nodes;
// ClockDSMIDIFollower does the counting and the tempo.
#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/ClockDSImpl.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIInputQueue.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

namespace {
bool isDefaultSourceName(const QString& name)
{
    return name.isEmpty() || name == QStringLiteral("<Default>") || name == QStringLiteral("MIDI Follow");
}
} // namespace

void ClockDS::setReceiversWithMIDINodeNamed(const QString& name)
{
    if (deleted())
        return;
    // A chosen name (and the stored default, the same way) resolves to a present source's full
    // name; one that matches none is used as it is, so the receivers wait for that source.
    QString source = isDefaultSourceName(name) ? defaults().stringForKey(ClockDSText::kDefaultMIDIClockSrcKey) : name;
    if (!source.isEmpty()) {
        if (auto manager = midiManager()) {
            auto node = manager->findSourceNodeWithFullName(source);
            if (!node)
                node = manager->findSourceNodeNamed(source);
            if (node && !node->fullName().isEmpty())
                source = node->fullName();
        }
    }
    QString ownerDescription;
    if (auto owner = clockPlugin())
        ownerDescription = owner->clockPluginUIItemDescription();
    const QString description = QStringLiteral("%1 (internal)").arg(ownerDescription);

    std::shared_ptr<PLNodeReceiver> receivers[5];
    std::shared_ptr<PLNodeReceiver>* fields[5] = {&d_->clockMsgReceiver, &d_->startMsgReceiver, &d_->stopMsgReceiver,
                                                  &d_->continueMsgReceiver, &d_->songPosMsgReceiver};
    {
        std::lock_guard g(d_->stateLock);
        for (int i = 0; i < 5; ++i)
            receivers[i] = *fields[i];
    }
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> self =
        std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this());
    bool made = false;
    for (auto& r : receivers) {
        if (r)
            continue;
        r = PLNodeReceiver::createWithSrc(ClockDSText::kNoSrcChosen, false);
        r->setDelegate(self);
        r->setReceiverDescription(description);
        made = true;
    }
    if (made) {
        std::lock_guard g(d_->stateLock);
        for (int i = 0; i < 5; ++i)
            if (!*fields[i])
                *fields[i] = receivers[i];
        for (int i = 0; i < 5; ++i)
            receivers[i] = *fields[i];
    }
    if (source.isEmpty()) {
        for (auto& r : receivers)
            r->setEnabled(false);
        return;
    }
    setLastMIDIClockDeviceName(name);
    static const char* const kLeaves[5] = {"clock", "start", "stop", "continue", "songpos"};
    for (int i = 0; i < 5; ++i) {
        receivers[i]->setSrcString(QStringLiteral("/%1/%2/%3").arg(QStringLiteral("MIDI"), source, QLatin1String(kLeaves[i])));
        // The device-level node is made now, so the receiver binds whether or not the source has
        // sent anything yet (the manager dispatches to the same node when it does).
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(receivers[i]->srcString(), true);
        receivers[i]->setEnabled(true);
    }
}

void ClockDS::receivedOSCMessage(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* fromNodeReceiver)
{
    if (!msg || !fromNodeReceiver || deleted())
        return;
    enum { None, Clock, Stop, Start, Continue, SongPos } which = None;
    {
        std::lock_guard g(d_->stateLock);
        if (d_->mode != ModeMIDIClock)
            return;
        if (fromNodeReceiver == d_->clockMsgReceiver.get())
            which = Clock;
        else if (fromNodeReceiver == d_->stopMsgReceiver.get())
            which = Stop;
        else if (fromNodeReceiver == d_->startMsgReceiver.get())
            which = Start;
        else if (fromNodeReceiver == d_->continueMsgReceiver.get())
            which = Continue;
        else if (fromNodeReceiver == d_->songPosMsgReceiver.get())
            which = SongPos;
    }
    auto runIfStopped = [this] {
        bool started = false;
        {
            std::lock_guard g(d_->stateLock);
            if (!d_->clockRunning) {
                d_->clockRunning = true;
                started = true;
            }
        }
        if (started)
            updateClockRunningNode();
    };
    const auto& out = midiClockOutController_;
    switch (which) {
    case Clock:
        incrementMIDIClock();
        updateTime();
        updateTimeNode();
        runIfStopped();
        out->sendClockTickWithTime(0);
        break;
    case Stop:
        setClockRunning(false);
        updateClockRunningNode();
        out->sendClockStopWithTime(0);
        break;
    case Start:
        {
            // The next division is timed from here, not from one before a pause the sender made.
            std::lock_guard g(d_->stateLock);
            d_->midiFollower.interrupt();
        }
        restart();
        updateTime();
        updateTimeNode();
        setClockRunning(true);
        updateClockRunningNode();
        out->sendClockStartWithTime(0);
        break;
    case Continue:
        updateTime();
        updateTimeNode();
        runIfStopped();
        out->sendClockContinueWithTime(0);
        break;
    case SongPos: {
        const double sixteenths = msg->calculateDoubleValue();
        Effects fx;
        int v;
        {
            std::lock_guard g(d_->stateLock);
            auto c = d_->followedClock();
            v = d_->midiFollower.songPosition(c, sixteenths);
            d_->measuresElapsed = c.measuresElapsed;
            _setMeasurePosition(fx, c.measurePosition);
            _setBarNodes(fx, c.measuresElapsed + c.measurePosition);
            _setCurrentDivision(fx, c.currentDivision);
            _updateTimeNode(fx);
        }
        flush(fx);
        if (auto del = delegate()) {
            del->updateBeatClock();
            del->updateSMPTEClock();
        }
        out->updateToSongPosition(v);
        break;
    }
    case None:
        break;
    }
}

void ClockDS::incrementMIDIClock()
{
    if (deleted())
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        if (d_->mode != ModeMIDIClock)
            return;
        auto c = d_->followedClock();
        const auto step = d_->midiFollower.clock(c, d_->absWatch.time(), PLMIDIInputQueue::arrivalTime());
        d_->measuresElapsed = c.measuresElapsed;
        d_->lastBeatTime = c.lastBeatTime;
        if (!step.newDivision) {
            fx.zeroIfSet(d_->nodes.everyDiv.object());
        } else {
            if (step.tempoChanged) {
                d_->measureDuration = c.measureDuration;
                fx.tell(Effects::MeasureDurationChanged);
                fx.send(d_->nodes.bpm.object(), d_->bpm());
            }
            _setCurrentDivision(fx, c.currentDivision);
        }
        _setMeasurePosition(fx, c.measurePosition);
        _setBarNodes(fx, d_->measuresElapsed + c.measurePosition);
    }
    flush(fx);
}

void ClockDS::setUIItemDescription(const QString& description)
{
    const QString text = QStringLiteral("%1 (internal)").arg(description);
    std::shared_ptr<PLNodeReceiver> receivers[5];
    {
        std::lock_guard g(d_->stateLock);
        receivers[0] = d_->clockMsgReceiver;
        receivers[1] = d_->startMsgReceiver;
        receivers[2] = d_->stopMsgReceiver;
        receivers[3] = d_->continueMsgReceiver;
        receivers[4] = d_->songPosMsgReceiver;
    }
    for (const auto& r : receivers)
        if (r)
            r->setReceiverDescription(text);
}

QString ClockDS::lastMIDIClockDeviceName() const
{
    std::lock_guard g(d_->stateLock);
    return d_->lastMIDIClockDeviceName;
}

void ClockDS::setLastMIDIClockDeviceName(const QString& name)
{
    std::lock_guard g(d_->stateLock);
    d_->lastMIDIClockDeviceName = name;
}

#define CLOCKDS_RECEIVER(getter, field)                     \
    std::shared_ptr<PLNodeReceiver> ClockDS::getter() const \
    {                                                       \
        std::lock_guard g(d_->stateLock);                   \
        return d_->field;                                   \
    }
CLOCKDS_RECEIVER(clockMsgReceiver, clockMsgReceiver)
CLOCKDS_RECEIVER(startMsgReceiver, startMsgReceiver)
CLOCKDS_RECEIVER(stopMsgReceiver, stopMsgReceiver)
CLOCKDS_RECEIVER(continueMsgReceiver, continueMsgReceiver)
CLOCKDS_RECEIVER(songPosMsgReceiver, songPosMsgReceiver)
#undef CLOCKDS_RECEIVER
