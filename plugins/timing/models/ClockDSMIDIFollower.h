#pragma once
// Following an outside MIDI clock, the arithmetic alone: timing clocks (96 to a measure) and song
// positions (16 steps to a measure) move a clock's position and measure its tempo. It reads bytes
// a sender chose, so it keeps every result within the clock's range whatever comes. No locks, no
// nodes: the engine holds its lock around each call and sends what changed afterwards.
#include <algorithm>
#include <cmath>
#include <cstdint>

// The clock's tempo range (as Link's session) and the measure lengths it allows.
namespace ClockDSTempo {
inline constexpr double kMinMeasureDuration = 0.001;   // seconds
inline constexpr double kMinBPM = 1.0;
inline constexpr double kMaxBPM = 999.0;

// A measure duration within the tempo range at these beats per measure. The bounds are nudged
// so that the tempo read back from them (beats × 60 / duration) stays in the range too: at some
// beat counts 999 BPM's duration rounds to a hair over 999.
inline double clampedMeasureDuration(double seconds, int beatsPerMeasure)
{
    const double beats = beatsPerMeasure * 60.0;
    double shortest = std::max(kMinMeasureDuration, beats / kMaxBPM), longest = beats / kMinBPM;
    while (beats / shortest > kMaxBPM)
        shortest = std::nextafter(shortest, longest);
    while (beats / longest < kMinBPM)
        longest = std::nextafter(longest, shortest);
    return std::clamp(seconds, shortest, longest);
}
} // namespace ClockDSTempo

class ClockDSMIDIFollower {
public:
    static constexpr int kClocksPerMeasure = 96;
    static constexpr int kSongPositionMax = 16383;   // 14 bits

    // The clock's state a step reads and moves. Beats per measure and divisions are at least 1.
    struct Clock {
        int beatsPerMeasure = 4;
        int divisions = 2;
        double measureDuration = 2.0;   // seconds, within the tempo range
        double measurePosition = 0.0;   // 0 ... 1 once a step has run
        int measuresElapsed = 0;
        int currentDivision = 0;
        double lastBeatTime = 0.0;      // the engine's seconds at the last division
        int divisionCount() const { return beatsPerMeasure * divisions; }
        double bpm() const { return beatsPerMeasure * 60.0 / measureDuration; }
    };
    struct Step {
        bool newDivision = false;    // the clock began Clock::currentDivision
        bool tempoChanged = false;   // Clock::measureDuration was measured anew
    };

    // A timing clock handled at `now` (the engine's seconds) that the MIDI system stamped
    // `arrival` (its nanoseconds, 0 when it tells none).
    Step clock(Clock& c, double now, std::uint64_t arrival);
    // A song position as it came (any number); moves the clock there and returns the 14-bit
    // value taken.
    int songPosition(Clock& c, double sixteenths);
    // A stop or a change of mode: the interval across it measures nothing.
    void interrupt() { skipNextInterval_ = true; }

private:
    double lastClockTime_ = 0.0;          // the last clock's time, each way
    std::uint64_t lastClockArrival_ = 0;
    std::uint64_t lastBeatArrival_ = 0;   // the division's clock, as the MIDI system stamped it
    bool skipNextInterval_ = true;
};
