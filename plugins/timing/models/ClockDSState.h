#pragma once
// The time-keeping state of one clock, which the engine and what follows an outside clock (MIDI
// clock, live audio, Link) move together: the measure, the mode, running, the resync flags, the
// MIDI clock arithmetic and the nodes.
//
// Threads: all of it but the two teardown flags sits behind the clock's state lock (see
// ClockDSHost::withState); the steps here only note what to send, which goes out once the lock
// is released.
#include "plugins/timing/models/ClockDSEffects.h"
#include "plugins/timing/models/ClockDSMIDIFollower.h"
#include "plugins/timing/models/ClockDSMeasure.h"
#include "plugins/timing/models/ClockDSNodes.h"

#include <atomic>
#include <cstdint>

struct ClockDSState : ClockDSMeasure {
    enum Mode : std::int64_t { ModeInternal = 0, ModeMIDIClock = 1, ModeOSCClock = 2, ModeAudioTempo = 3 };
    static constexpr std::uint64_t kMIDIScheduleAhead = 16666666;   // ns, one frame at 60 fps

    std::int64_t mode = ModeInternal;
    bool clockRunning = true;
    bool restartClockOnResume = false;
    bool resyncClocksOnDownbeatChange = false;
    bool extClocksNeedsResyncAtNextDownbeat = false;
    bool extClocksDoResyncAtNextDownbeat = false;
    bool updatingFromLinkCallback = false;
    bool pushLinkOnTaskBeatClock = false;
    ClockDSMIDIFollower midiFollower;
    ClockDSNodes nodes;

    // Read anywhere without the lock: after teardown (or while a preset loads) the steps send no
    // time or running values.
    std::atomic<bool> deleted{false};
    std::atomic<bool> restoringPreset{false};
    bool quiet() const { return deleted.load() || restoringPreset.load(); }

    // ---- steps on the held nodes
    void notePosition(ClockDSEffects& fx, double position) { setPosition(fx, nodes, position); }
    void noteBars(ClockDSEffects& fx, double time) const { sendBars(fx, nodes, time); }
    void noteDivision(ClockDSEffects& fx, int division) { setDivision(fx, nodes, division); }
    void noteTime(ClockDSEffects& fx) const
    {
        if (!quiet())
            fx.send(nodes.time.object(), clockTime());
    }
    void noteRunning(ClockDSEffects& fx) const
    {
        if (quiet())
            return;
        fx.send(nodes.clockRunning.object(), clockRunning ? 1.0 : 0.0);
        fx.tell(ClockDSEffects::RunningChanged);
    }
};
