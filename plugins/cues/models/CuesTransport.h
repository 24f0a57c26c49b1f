#pragma once
// The transport of one cue list: its own timer (PLPlaybackClock, loop by default, on an injectable
// host clock), the pause and the end of a play-once list, the time slider and the sync button,
// where a jump puts the time line, the time each tick reads (the own timer, or the time along an
// outside source, wrapped into the span when looping), and the time slider's span, marks and
// envelope a resort leaves. The engine owns one and forwards its calls; it reaches the engine
// through its public calls and the outside time through the engine's CuesClockFollow.
//
// Threads: the tick's calls (tickTime, noteEnd) on "DSProc"; seekForJump on the thread of a jump;
// the rest on main. The flags and times are atomics; the span sits behind spanLock_, a leaf held
// only for copies.
#include "media/playback/PLPlaybackClock.h"

#include <QList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class CuesClockFollow;
class CuesEngine;

class CuesTransport {
public:
    // `engine` owns this transport and `follow`, and outlives both (non-owning). An empty
    // hostClock is the application's own.
    CuesTransport(CuesEngine& engine, CuesClockFollow& follow, const PLPlaybackClock::HostTickSource& hostClock);
    CuesTransport(const CuesTransport&) = delete;
    CuesTransport& operator=(const CuesTransport&) = delete;

    std::shared_ptr<PLPlaybackClock> timeCalc() const { return timeCalc_; }
    double currentTime() const { return currentTime_.load(); }   // of the last tick or jump

    bool paused() const { return paused_.load(); }
    void setPaused(bool paused);
    bool reachedEnd() const { return reachedEnd_.load(); }
    void setReachedEnd(bool v) { reachedEnd_.store(v); }
    std::int64_t loopMode() const;
    void setLoopMode(std::int64_t mode);   // 2 loop, anything else play once
    // The timer takes `rate` unless paused (it takes the rate when it resumes).
    void setRunningRate(double rate);

    void timeSliderUsed(double value);
    void syncButtonUsed();
    void leaveEnd(bool retime);
    // The time line moves to t for a jump: the own timer seeks, or the time along the source.
    void seekForJump(double t);
    // The engine's auto-follow turned on: the outline is redrawn for a while.
    void redrawSoon() { redrawCount_.store(50); }

    // The tick's time for the time-base mode (TimeCodeClockReceiver's); none while paused behind
    // a source, or when it is not finite. Kept as the current time.
    std::optional<double> tickTime(std::int64_t mode);
    // After the tick's publish: a play-once list on its own timer that reached its end pauses.
    void noteEnd(std::int64_t mode);

    // ---- the time slider's span (start … end of the list), marks and envelope
    double sliderMinRange() const;
    double sliderMaxRange() const;
    QList<double> sliderMarkValues() const;
    void setEnvelope(double minEnv, double maxEnv);   // non-finite ignored
    double envelopeMin() const;
    double envelopeMax() const;
    std::pair<double, double> envelopeRange() const;   // both under one lock
    // The list's start time moved: the span and the timer start there.
    void setSpanStart(double t);
    // What a resort made: the timer plays lo … hi unless the list is empty; a set envelope is
    // clamped into the new span.
    void setSpan(bool empty, double lo, double hi, QList<double> marks);

private:
    CuesEngine& engine_;        // non-owning: the owner
    CuesClockFollow& follow_;   // non-owning: the owner's
    std::shared_ptr<PLPlaybackClock> timeCalc_;

    std::atomic<double> currentTime_{0};
    std::atomic<bool> paused_{false};
    std::atomic<bool> reachedEnd_{false};
    std::atomic<int> redrawCount_{0};

    mutable std::mutex spanLock_;   // leaf lock: the span below
    double sliderMin_ = 0, sliderMax_ = 0;
    double envMin_ = 0, envMax_ = 0;
    bool envelopeSet_ = false;
    QList<double> marks_;
};
