#pragma once
// The measure of one clock: its tempo and bounds on the engine's time base, the position in it,
// the division reached and the measures counted, and the steps that move them together.
//
// Threads: holds no lock and sends nothing. The engine keeps it behind its state lock with the
// nodes, calls every step under that lock (so no reader sees a half-moved measure) and sends
// what the steps noted in the ClockDSEffects once the lock is released.
#include "plugins/timing/models/ClockDSEffects.h"
#include "plugins/timing/models/ClockDSMIDIFollower.h"

class ClockDSNodes;

// A song position that fits the MIDI output's argument (it keeps 14 bits itself).
inline std::int32_t ClockDSSongPosition(double sixteenths)
{
    if (!std::isfinite(sixteenths) || sixteenths <= 0)
        return 0;
    return std::int32_t(std::int64_t(std::floor(std::min(sixteenths, 9.0e15))) & 0x7fffffff);
}

struct ClockDSMeasure {
    double measureDuration = 2.0;
    int beatsPerMeasure = 4;
    int divisions = 2;
    double measureStartTime = 0.0;
    double measureEndTime = 2.0;
    double lastBeatTime = 0.0;
    double measurePosition = 0.0;
    int currentDivision = 0;
    int measuresElapsed = 0;

    // Division count, at least 1.
    int divisionCount() const { return beatsPerMeasure * divisions; }
    double bpm() const { return beatsPerMeasure * 60.0 / measureDuration; }
    // A measure duration within the clock's tempo range at these beats per measure.
    double clampedMeasureDuration(double seconds) const { return ClockDSTempo::clampedMeasureDuration(seconds, beatsPerMeasure); }
    // The state the MIDI clock follower reads and moves.
    ClockDSMIDIFollower::Clock followedClock() const
    {
        return {beatsPerMeasure, divisions, measureDuration, measurePosition, measuresElapsed, currentDivision, lastBeatTime};
    }
    double clockTime() const { return measuresElapsed + measurePosition; }

    // ---- steps; each notes the node values and calls it makes
    void setPosition(ClockDSEffects& fx, const ClockDSNodes& nodes, double position);
    void sendBars(ClockDSEffects& fx, const ClockDSNodes& nodes, double clockTime) const;
    // Every Division (and on a beat Every Beat) fires; a new division moves the beat nodes.
    void setDivision(ClockDSEffects& fx, const ClockDSNodes& nodes, int division);
    void noteSongPosition(ClockDSEffects& fx) const;
    // The internal clock at `now`: the measures a late tick passed over, the position and the
    // division. With `sessionBeat` (Link's, at this tempo), a drift of more than 0.01 beat
    // answers true and moves only the bounds, for the caller to follow the session instead.
    bool advance(ClockDSEffects& fx, const ClockDSNodes& nodes, double now, const double* sessionBeat);
    // Back to the start of measure 0.
    void restart(ClockDSEffects& fx, const ClockDSNodes& nodes);
    // A new measure starts at `now`.
    void downBeat(ClockDSEffects& fx, const ClockDSNodes& nodes, double now);
    // A new length (clamped to the tempo range) with the position at `now` kept (keepPhase) or
    // set to `position` modulo 1; answers the position taken.
    double retime(double now, double seconds, double position, bool keepPhase);
    // The bounds that put `now` at the current position.
    void recomputeBounds(double now);
};
