/*
 * Replays a step's effects front to back, turning each record into at most one outward call. What
 * `a` and `b` hold depends on the kind: a call number, nanoseconds, a song position or a flag.
 * Link pushes lead back to code that takes the state lock, so the caller must have released it.
 */
#include "plugins/timing/models/ClockDSEffectSender.h"

#include "plugins/timing/models/ClockDS.h"
#include "plugins/timing/models/ClockDSNodes.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include "platform/osc/OSCNode.h"

void ClockDSEffectSender::send(ClockDSEffects& fx, ClockDSMIDIOutput& midi, const Delegate& delegate, const LinkPush& pushLink)
{
    std::shared_ptr<ClockDelegateProtocol> del;
    bool delegateRead = false;
    // Nothing called from this loop may add to the same list: growth would invalidate `e`.
    for (auto& e : fx.list) {
        switch (e.kind) {
        case ClockDSEffects::Send:
            ClockDSNodes::sendValue(e.node, e.value);
            break;
        case ClockDSEffects::ZeroIfSet:
            // The last value is read at sending, not at noting; a node without one gets nothing.
            if (auto v = e.node->lastReceivedValue(); v && v->calculateDoubleValue() != 0.0)
                ClockDSNodes::sendValue(e.node, 0.0);
            break;
        case ClockDSEffects::Tell:
            // The flag remembers a null answer too.
            if (!delegateRead) {
                del = delegate();
                delegateRead = true;
            }
            // Leaves only the outer switch, so later effects still go out.
            if (!del)
                break;
            switch (ClockDSEffects::Call(e.a)) {
            case ClockDSEffects::BeatElapsed: del->beatElapased(); break;
            case ClockDSEffects::TimeUpdated: del->clockTimeUpdated(); break;
            case ClockDSEffects::MeasureDurationChanged: del->clockMeasureDurationChanged(); break;
            case ClockDSEffects::ModeChanged: del->clockModeChanged(); break;
            case ClockDSEffects::RunningChanged: del->clockRunningChanged(); break;
            }
            break;
        case ClockDSEffects::MIDIPrepare:
            midi.prepareClockWithMeasureDuration(e.a, e.b);
            break;
        case ClockDSEffects::MIDISongPos:
            midi.updateToSongPosition(std::int32_t(e.a));
            break;
        case ClockDSEffects::MIDIStart:
            midi.sendClockStartWithTime(e.a);
            break;
        case ClockDSEffects::MIDIStop:
            midi.sendClockStopWithTime(e.a);
            break;
        case ClockDSEffects::MIDIContinue:
            midi.sendClockContinueWithTime(e.a);
            break;
        case ClockDSEffects::LinkPush:
            pushLink(e.a != 0);
            break;
        }
    }
    // Keeps the capacity, so a reused list need not allocate again.
    fx.list.clear();
}
