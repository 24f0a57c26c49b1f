/*
 * Holds the tap history and the BPM field, and turns button actions into tempo changes. A tap is
 * timed, added to the history under its lock, and, once enough regular taps remain, sent to the
 * clock as a measure duration and position after the lock is released. The other four buttons
 * share one path: check the mode, get to the main thread, read the field, work out the new value
 * and send it back through the field.
 */
#include "plugins/timing/ClockPluginTapTempoController.h"

#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/models/ClockDS.h"
#include "platform/foundation/MainThread.h"

#include <cmath>

namespace {

bool followsOutside(const std::shared_ptr<ClockDS>& clock)
{
    if (!clock)
        return false;
    const auto mode = clock->mode();
    return mode == 1 || mode == 3;
}

} // namespace

std::optional<ClockTapTempoChange> ClockTapTempoAddTap(QList<double>& taps, double now, int beatsPerMeasure)
{
    taps.append(now);
    if (taps.size() <= 3)
        return std::nullopt;

    // There is one interval fewer than taps: taps at 0, 0.5, 1.0 and 1.5 give n = 3 and a mean of
    // 0.5.
    const qsizetype n = taps.size() - 1;
    double total = 0;
    for (qsizetype i = 1; i <= n; ++i)
        total += taps.at(i) - taps.at(i - 1);
    const double mean = total / double(n);
    const double low = 0.66 * mean;
    const double high = 1.33 * mean;

    double accepted = 0;
    qsizetype acceptedCount = 0;
    qsizetype rejectedAt = 0;   // 1-based from the oldest interval; 0: none
    for (qsizetype i = n; i >= 1; --i) {
        const double interval = taps.at(i) - taps.at(i - 1);
        // Walks from the newest interval back, so the recent regular run survives. The negated
        // test also rejects NaN, and the strict bounds reject an all-zero history.
        if (!(interval > low && interval < high)) {
            rejectedAt = i;
            break;
        }
        accepted += interval;
        ++acceptedCount;
    }
    if (rejectedAt > 0)
        taps.remove(0, rejectedAt);

    qsizetype m = taps.size();
    if (m < 4 || acceptedCount == 0)
        return std::nullopt;
    const int beats = std::max(1, beatsPerMeasure);
    if (m > 4 * qsizetype(beats)) {
        // Drops exactly one measure, which keeps the oldest tap on a downbeat: with 4 beats, 17
        // taps become 13 and the position stays 0.
        taps.remove(0, beats);
        m -= beats;
    }

    ClockTapTempoChange change;
    change.measureDuration = accepted / double(acceptedCount) * double(beats);
    // The newest tap is beat m, so m - 1 beats have passed since the downbeat: 4 taps in 4 beats
    // give 0.75.
    double v = double(m) / double(beats) - 1.0 / double(beats);
    if (v < 0)
        v += 1.0;
    change.measurePosition = v - std::floor(v);
    if (!std::isfinite(change.measureDuration) || change.measureDuration <= 0)
        return std::nullopt;
    return change;
}

double ClockTapTempoNudged(double bpm, bool faster)
{
    const double v = faster ? bpm + 0.1 : bpm - 0.1;
    return std::round(v * 10.0) / 10.0;
}

ClockPluginTapTempoController::ClockPluginTapTempoController(PLSecondsClock clock)
    : clock_(clock ? std::move(clock) : PLSecondsClock(&PLHostTimeSecondsNow))
{
}

void ClockPluginTapTempoController::setBPMTextField(ClockTapTempoBPMField field)
{
    std::lock_guard lock(fieldLock_);
    bpmTextField_ = std::move(field);
}

double ClockPluginTapTempoController::lastBPM() const
{
    std::lock_guard lock(fieldLock_);
    return lastBPM_;
}

QList<double> ClockPluginTapTempoController::tapTimes() const
{
    std::lock_guard lock(tapLock_);
    return tapTimeArray_;
}

void ClockPluginTapTempoController::tapTempoButtonUsed()
{
    // Read first, so that waiting for the lock does not delay the recorded time.
    const double now = clock_();
    const auto plugin = clockPlugin_.lock();
    const std::shared_ptr<ClockDS> clock = plugin ? plugin->clockDS() : nullptr;
    if (followsOutside(clock))
        return;
    const int beats = clock ? int(clock->beatsPerMeasure()) : 4;

    std::optional<ClockTapTempoChange> change;
    {
        std::lock_guard lock(tapLock_);
        change = ClockTapTempoAddTap(tapTimeArray_, now, beats);
    }
    if (!change || !clock)
        return;
    clock->setUpdatingFromLinkCallback(true);
    clock->setMeasureDuration(change->measureDuration, change->measurePosition);
    clock->setUpdatingFromLinkCallback(false);
    clock->setPushLinkOnTaskBeatClock(true);
}

void ClockPluginTapTempoController::nudgeFasterButtonUsed() { _changeBPM(Step::NudgeFaster); }
void ClockPluginTapTempoController::nudgeSlowerButtonUsed() { _changeBPM(Step::NudgeSlower); }
void ClockPluginTapTempoController::doubleSpeedButtonUsed() { _changeBPM(Step::Double); }
void ClockPluginTapTempoController::halfSpeedButtonUsed() { _changeBPM(Step::Half); }

void ClockPluginTapTempoController::_changeBPM(Step step)
{
    const auto plugin = clockPlugin_.lock();
    if (followsOutside(plugin ? plugin->clockDS() : nullptr))
        return;
    if (isMainThread()) {
        _changeBPMOnMain(step);
        return;
    }
    // If no shared_ptr owns the controller, or it is gone before main runs the block, the step is
    // silently dropped.
    const std::weak_ptr<ClockPluginTapTempoController> weak = weak_from_this();
    runOnMain([weak, step] {
        if (const auto self = weak.lock())
            self->_changeBPMOnMain(step);
    });
}

void ClockPluginTapTempoController::_changeBPMOnMain(Step step)
{
    ClockTapTempoBPMField field;
    {
        // The accessors are copied and then called unlocked, because one that came back to
        // lastBPM() would deadlock on this mutex.
        std::lock_guard lock(fieldLock_);
        field = bpmTextField_;
    }
    if (!field.doubleValue || !field.setDoubleValueAndSendAction)
        return;
    const double v = field.doubleValue();
    double next = v;
    switch (step) {
    case Step::NudgeFaster: next = ClockTapTempoNudged(v, true); break;
    case Step::NudgeSlower: next = ClockTapTempoNudged(v, false); break;
    case Step::Double: next = v * 2.0; break;
    case Step::Half: next = v * 0.5; break;
    }
    {
        // Stored before the action is sent, so a handler that asks for lastBPM() gets the new
        // value.
        std::lock_guard lock(fieldLock_);
        lastBPM_ = next;
    }
    field.setDoubleValueAndSendAction(next);
}
