// Following an external MIDI clock (mode 1): five receivers on the source's device-level nodes,
// 96 clocks to a measure, 16 song-position steps to a measure.
#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/ClockDSImpl.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIInputQueue.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kMIDIClocksPerMeasure = 96.0;
constexpr int kSongPositionMax = 16383;   // 14 bits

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
        // Outside input: a value that is no number or out of the 14 bits is clamped into them.
        const double raw = msg->calculateDoubleValue();
        const int v = std::isfinite(raw) ? int(std::clamp(std::trunc(raw), 0.0, double(kSongPositionMax))) : 0;
        Effects fx;
        {
            std::lock_guard g(d_->stateLock);
            d_->measuresElapsed = v / 16;
            const double p = double(float(v % 16) * 0.0625f);
            _setMeasurePosition(fx, p);
            _setBarNodes(fx, d_->measuresElapsed + p);
            _setCurrentDivision(fx, std::min(int(std::floor(d_->divisionCount() * p)), d_->divisionCount() - 1));
            _updateTimeNode(fx);
            // The next division's interval starts at the jump, not at the last clock.
            d_->skipNextMIDIInterval = true;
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
        // Whole clocks, not a sum of 1/96 steps: a sum falls just short of 1 after 96 clocks, so
        // the bar line would come a clock late and the divisions around it would be 13 and 11
        // clocks long, which the tempo below takes for a change of rate at every bar.
        const double at = d_->measurePosition * kMIDIClocksPerMeasure;
        long long clocks = (std::isfinite(at) ? std::llround(std::clamp(at, 0.0, kMIDIClocksPerMeasure)) : 0) + 1;
        if (clocks >= std::llround(kMIDIClocksPerMeasure)) {
            d_->measuresElapsed = d_->measuresElapsed == std::numeric_limits<int>::max() ? 0 : d_->measuresElapsed + 1;
            clocks -= std::llround(kMIDIClocksPerMeasure);
        }
        const double p = double(clocks) / kMIDIClocksPerMeasure;
        const int n = d_->divisionCount();
        // Timed by the MIDI system's own clock where it tells one (JACK: the frame the clock came
        // on), else by when it is handled here; a server running slow keeps the sender's spacing,
        // and a queue handled late does not squeeze it.
        const double now = d_->absWatch.time();
        const std::uint64_t arrival = PLMIDIInputQueue::arrivalTime();
        const auto since = [&](double wall, std::uint64_t framed) {
            return arrival && framed ? (double(arrival) - double(framed)) / 1e9 : now - wall;
        };
        // Clocks closer than the fastest tempo sends them (a burst, a queue let loose): the
        // division they fall in measures nothing.
        if (since(d_->lastClockTime, d_->lastClockArrival) < 60.0 / (kMaxBPM * 2) / 24.0)
            d_->skipNextMIDIInterval = true;
        d_->lastClockTime = now;
        d_->lastClockArrival = arrival;
        const int division = std::min(int(std::floor(double(clocks * n) / kMIDIClocksPerMeasure)), n - 1);
        if (division == d_->currentDivision) {
            fx.zeroIfSet(d_->everyDivNode.object());
        } else {
            const double dt = since(d_->lastBeatTime, d_->lastBeatArrival);
            const double measured = 240.0 / (dt * n);
            // An interval of 0 (two divisions at one reading), the first after a stop or a jump,
            // or one no clock within the tempo range sends (a burst, a long lapse) measures no
            // tempo.
            const bool real = std::isfinite(measured) && measured >= kMinBPM / 2 && measured <= kMaxBPM * 2;
            if (!d_->skipNextMIDIInterval && std::isfinite(dt) && dt > 0.0 && real) {
                const float tenths = std::round(float((measured * 3.0 + 240.0 / d_->measureDuration) * 0.25 * 10.0));
                if (std::isfinite(tenths) && tenths > 0.0f) {
                    const double length = d_->clampedMeasureDuration(240.0 / (double(tenths) / 10.0));
                    if (std::isfinite(length) && length != d_->measureDuration) {
                        d_->measureDuration = length;
                        fx.tell(Effects::MeasureDurationChanged);
                        fx.send(d_->bpmNode.object(), d_->bpm());
                    }
                }
            }
            d_->skipNextMIDIInterval = false;
            d_->lastBeatTime = now;
            d_->lastBeatArrival = arrival;
            _setCurrentDivision(fx, division);
        }
        _setMeasurePosition(fx, p);
        _setBarNodes(fx, d_->measuresElapsed + p);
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
