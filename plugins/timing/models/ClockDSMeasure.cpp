/*
 * Steps one clock's measure along the engine's time base and notes the resulting node values in a
 * ClockDSEffects. Position follows from where `now` lies between the measure's start and end, so
 * the steps that move these bounds keep them one measureDuration apart. advance runs on each tick;
 * the other steps jump or change the length.
 */
#include "plugins/timing/models/ClockDSMeasure.h"

#include "plugins/timing/models/ClockDSNodes.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Adds in 64 bits and stops at the int limits, so a full count stays at its maximum instead of
// overflowing.
int saturatingAdd(int a, std::int64_t b)
{
    return int(std::clamp<std::int64_t>(std::int64_t(a) + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void ClockDSMeasure::setPosition(ClockDSEffects& fx, const ClockDSNodes& nodes, double position)
{
    measurePosition = position;
    fx.send(nodes.measurePosition.object(), position);
}

void ClockDSMeasure::sendBars(ClockDSEffects& fx, const ClockDSNodes& nodes, double clockTime) const
{
    double cycle = 1.0;
    for (const auto& weak : nodes.bars) {
        // Doubled for a vanished node too, so the later ones keep their cycle. At clock time 5.5
        // the nodes get 0.75 (of 2 bars), 0.375 (of 4) and so on.
        cycle *= 2.0;
        const double v = clockTime / cycle;
        if (auto node = weak.lock())
            fx.send(std::move(node), v - std::floor(v));
    }
}

void ClockDSMeasure::setDivision(ClockDSEffects& fx, const ClockDSNodes& nodes, int division)
{
    fx.send(nodes.everyDiv.object(), 1.0);
    if (division % divisions == 0)
        fx.send(nodes.everyBeat.object(), 1.0);
    else
        fx.zeroIfSet(nodes.everyBeat.object());
    // Every Division has fired by now even for the same division, which restart and downBeat need
    // when already in division 0.
    if (division == currentDivision)
        return;
    const int old = currentDivision;
    currentDivision = division;
    const int count = int(nodes.subdivisions.size());
    if (division >= 0 && division < count)
        fx.send(nodes.subdivisions[size_t(division)].lock(), 1.0);
    // The old index may lie past the list after a change of division count.
    if (old >= 0 && old < count)
        fx.send(nodes.subdivisions[size_t(old)].lock(), 0.0);
    fx.tell(ClockDSEffects::BeatElapsed);
}

void ClockDSMeasure::noteSongPosition(ClockDSEffects& fx) const
{
    fx.midi(ClockDSEffects::MIDISongPos, std::uint64_t(ClockDSSongPosition(clockTime() * 16.0)));
}

bool ClockDSMeasure::advance(ClockDSEffects& fx, const ClockDSNodes& nodes, double now, const double* sessionBeat)
{
    const double length = measureDuration;
    // The negated comparison also catches bounds that are NaN.
    if (now < measureStartTime || !(measureEndTime > measureStartTime)) {
        if (now < measureStartTime)
            PLLog("err: clock time was before measure start time, restarting clock");
        measureStartTime = now;
        measureEndTime = now + length;
    }
    if (now >= measureEndTime) {
        // Every whole measure a late tick passed over, in one step.
        const double behind = std::floor((now - measureEndTime) / length);
        // With length 2, end 10 and now 15, behind is 2 and skipped 3, so the measure becomes 14
        // to 16. The cap keeps the conversion to an integer in range.
        std::int64_t skipped = 1 + std::int64_t(std::min(behind, 1.0e15));
        measureStartTime = measureEndTime + double(skipped - 1) * length;
        measureEndTime = measureStartTime + length;
        // Rounding can leave `now` on the new end; that is one measure more.
        if (now >= measureEndTime) {
            measureStartTime = measureEndTime;
            measureEndTime += length;
            ++skipped;
        }
        measuresElapsed = saturatingAdd(measuresElapsed, skipped);
    }
    double p = (now - measureStartTime) / length;
    p = std::clamp(p, 0.0, std::nextafter(1.0, 0.0));
    // Tested before any node value is noted, so on a drift the caller can still set the position
    // itself.
    if (sessionBeat && std::fabs(beatsPerMeasure * p - *sessionBeat) > 0.01)
        return true;
    const int division = std::min(int(std::floor(p * divisionCount())), divisionCount() - 1);
    if (division == currentDivision) {
        fx.zeroIfSet(nodes.everyDiv.object());
    } else {
        lastBeatTime = now;
        setDivision(fx, nodes, division);
    }
    setPosition(fx, nodes, p);
    sendBars(fx, nodes, clockTime());
    return false;
}

// The bounds start at 0, so the caller's time has to start over as well: with length 2, an advance
// at 100 would count 50 measures.
void ClockDSMeasure::restart(ClockDSEffects& fx, const ClockDSNodes& nodes)
{
    measuresElapsed = 0;
    measureStartTime = 0.0;
    lastBeatTime = 0.0;
    measureEndTime = measureDuration;
    setPosition(fx, nodes, 0.0);
    setDivision(fx, nodes, 0);
}

// A measure cut short counts as a whole one, so the song position noted is a multiple of 16.
void ClockDSMeasure::downBeat(ClockDSEffects& fx, const ClockDSNodes& nodes, double now)
{
    measuresElapsed = saturatingAdd(measuresElapsed, 1);
    measureStartTime = now;
    measureEndTime = now + measureDuration;
    setPosition(fx, nodes, 0.0);
    setDivision(fx, nodes, 0);
    noteSongPosition(fx);
}

double ClockDSMeasure::retime(double now, double seconds, double position, bool keepPhase)
{
    double q = position;
    if (keepPhase) {
        const double span = measureEndTime - measureStartTime;
        q = span > 0.0 ? (now - measureStartTime) / span : measurePosition;
    }
    // Wraps into one measure: 1.25 becomes 0.25 and -0.25 becomes 0.75, with no measure counted.
    q -= std::floor(q);
    if (!std::isfinite(q))
        q = 0.0;
    const double length = clampedMeasureDuration(seconds);
    // At q = 0.25 and length 4, the end lies 3 s ahead and the start 1 s back. measurePosition is
    // left for the caller to set from the result.
    measureEndTime = now + (1.0 - q) * length;
    measureStartTime = measureEndTime - length;
    measureDuration = length;
    return q;
}

void ClockDSMeasure::recomputeBounds(double now)
{
    measureEndTime = now + (1.0 - measurePosition) * measureDuration;
    measureStartTime = measureEndTime - measureDuration;
}
