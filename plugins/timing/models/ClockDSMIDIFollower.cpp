#include "plugins/timing/models/ClockDSMIDIFollower.h"

#include <cmath>
#include <limits>

using namespace ClockDSTempo;

ClockDSMIDIFollower::Step ClockDSMIDIFollower::clock(Clock& c, double now, std::uint64_t arrival)
{
    Step step;
    // Whole clocks, not a sum of 1/96 steps: a sum falls just short of 1 after 96 clocks, so the
    // bar line would come a clock late and the divisions around it would be 13 and 11 clocks long,
    // which the tempo below takes for a change of rate at every bar.
    const double perMeasure = kClocksPerMeasure;
    const double at = c.measurePosition * perMeasure;
    long long clocks = (std::isfinite(at) ? std::llround(std::clamp(at, 0.0, perMeasure)) : 0) + 1;
    if (clocks >= kClocksPerMeasure) {
        c.measuresElapsed = c.measuresElapsed == std::numeric_limits<int>::max() ? 0 : c.measuresElapsed + 1;
        clocks -= kClocksPerMeasure;
    }
    const double p = double(clocks) / perMeasure;
    const int n = c.divisionCount();
    // Timed by the MIDI system's own clock where it tells one (JACK: the frame the clock came on),
    // else by when it is handled; a server running slow keeps the sender's spacing, and a queue
    // handled late does not squeeze it.
    const auto since = [&](double wall, std::uint64_t framed) {
        return arrival && framed ? (double(arrival) - double(framed)) / 1e9 : now - wall;
    };
    // Clocks closer than the fastest tempo sends them (a burst, a queue let loose): the division
    // they fall in measures nothing.
    if (since(lastClockTime_, lastClockArrival_) < 60.0 / (kMaxBPM * 2) / 24.0)
        skipNextInterval_ = true;
    lastClockTime_ = now;
    lastClockArrival_ = arrival;
    const int division = std::min(int(std::floor(double(clocks * n) / perMeasure)), n - 1);
    if (division != c.currentDivision) {
        const double dt = since(c.lastBeatTime, lastBeatArrival_);
        const double measured = 240.0 / (dt * n);
        // An interval of 0 (two divisions at one reading), the first after a stop or a jump, or
        // one no clock within the tempo range sends (a burst, a long lapse) measures no tempo.
        const bool real = std::isfinite(measured) && measured >= kMinBPM / 2 && measured <= kMaxBPM * 2;
        if (!skipNextInterval_ && std::isfinite(dt) && dt > 0.0 && real) {
            const float tenths = std::round(float((measured * 3.0 + 240.0 / c.measureDuration) * 0.25 * 10.0));
            if (std::isfinite(tenths) && tenths > 0.0f) {
                const double length = clampedMeasureDuration(240.0 / (double(tenths) / 10.0), c.beatsPerMeasure);
                if (std::isfinite(length) && length != c.measureDuration) {
                    c.measureDuration = length;
                    step.tempoChanged = true;
                }
            }
        }
        skipNextInterval_ = false;
        c.lastBeatTime = now;
        lastBeatArrival_ = arrival;
        c.currentDivision = division;
        step.newDivision = true;
    }
    c.measurePosition = p;
    return step;
}

int ClockDSMIDIFollower::songPosition(Clock& c, double sixteenths)
{
    // Outside input: a value that is no number or out of the 14 bits is clamped into them.
    const int v = std::isfinite(sixteenths) ? int(std::clamp(std::trunc(sixteenths), 0.0, double(kSongPositionMax))) : 0;
    c.measuresElapsed = v / 16;
    c.measurePosition = double(float(v % 16) * 0.0625f);
    const int n = c.divisionCount();
    c.currentDivision = std::min(int(std::floor(n * c.measurePosition)), n - 1);
    // The next division's interval starts at the jump, not at the last clock.
    skipNextInterval_ = true;
    return v;
}
