#pragma once
// Turns the Clock plugin's tap, nudge, double and half buttons into tempo changes of its clock
// engine. Taps set tempo and phase: each kept tap is a beat, the oldest kept one a downbeat.
// Nudge, double and half go through the BPM field as if the performer had typed the new value.
// Every action is ignored while the engine follows MIDI clock (mode 1) or live audio (mode 3).
//
// Tap times come from a steady clock (the host's monotonic clock unless a test gives its own),
// so a change of the wall clock never makes an interval negative or huge.
//
// Threads: a tap may arrive on any thread (a click on main, control data wherever the button
// fires); the history is touched only under its lock, so taps are taken one after the other.
// Nudge, double and half read and write the BPM field on the main thread (re-dispatched there,
// holding the controller weakly).
#include "platform/basics/PLTime.h"

#include <QList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ClockPlugin;

// What a tap asks of the engine: a measure duration (seconds) and the position in the measure at
// this moment (0...1).
struct ClockTapTempoChange {
    double measureDuration = 0;
    double measurePosition = 0;
};

// The tap arithmetic on a history of tap times (seconds, oldest first): appends `now`, drops the
// taps before an interval outside 0.66...1.33 of the mean, keeps at most 4 * beats taps, and
// answers the change once at least four regular taps are kept.
std::optional<ClockTapTempoChange> ClockTapTempoAddTap(QList<double>& taps, double now, int beatsPerMeasure);

// Nudge faster or slower: one tenth up or down, rounded to one decimal (half away from zero).
double ClockTapTempoNudged(double bpm, bool faster);

// The BPM field as the controller sees it: its value, and setting it then sending its action.
struct ClockTapTempoBPMField {
    std::function<double()> doubleValue;
    std::function<void(double)> setDoubleValueAndSendAction;
};

class ClockPluginTapTempoController : public std::enable_shared_from_this<ClockPluginTapTempoController> {
public:
    explicit ClockPluginTapTempoController(PLSecondsClock clock = {});

    void setClockPlugin(const std::shared_ptr<ClockPlugin>& plugin) { clockPlugin_ = plugin; }
    void setBPMTextField(ClockTapTempoBPMField field);

    void tapTempoButtonUsed();
    void nudgeFasterButtonUsed();
    void nudgeSlowerButtonUsed();
    void doubleSpeedButtonUsed();
    void halfSpeedButtonUsed();

    double lastBPM() const;
    QList<double> tapTimes() const;

private:
    enum class Step { NudgeFaster, NudgeSlower, Double, Half };
    void _changeBPM(Step step);
    void _changeBPMOnMain(Step step);

    PLSecondsClock clock_;
    std::weak_ptr<ClockPlugin> clockPlugin_;
    mutable std::mutex fieldLock_;   // a leaf: the field accessors and lastBPM
    ClockTapTempoBPMField bpmTextField_;
    double lastBPM_ = 0;
    mutable std::mutex tapLock_;   // a leaf: the history; the engine is called after it is let go
    QList<double> tapTimeArray_;
};
