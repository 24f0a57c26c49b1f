#pragma once
// The movie player's transport: rate, seeking, loop mode, jumps, in and out points, and the three
// ways of moving the playhead by hand (mouse scratching, the scratch slider's receiver latch and
// nudges played out by a 120 Hz tick on the nudge queue). While something else owns the playhead
// the holder is in scratch mode and is fed times; endScratching hands it back and the rate is
// applied again. The player owns it and keeps the calls its callers use; it reaches the player
// through its public calls.
//
// Threads: panel actions on main; nudge presses and ticks on the nudge queue. The transport and
// nudge state sit under the player's render exclusion (its renderLock_), as every holder call.
#include "ui/items/slider/ScratchNudgeGesture.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class MediaPlayerAVF;
class MediaPlayerAVFControls;
class MediaPlayerAVFQuantize;
class MediaPlayerAVFRenderExclusion;
class MediaPlayerAVFTimecode;
class PLMoviePlayerHolder;
class SerialQueue;
class SliderUIObjectProtocol;

class MediaPlayerAVFTransport {
public:
    enum class InOut { setIn, resetIn, setOut, resetOut };

    // All non-owning: `player` owns this and the others. `hostSeconds` is read at each call (the
    // player fills in its default after this is made). `manualNudgeTimer`: arming only records it.
    MediaPlayerAVFTransport(MediaPlayerAVF& player, const MediaPlayerAVFRenderExclusion& exclusion, const MediaPlayerAVFControls& controls,
                            MediaPlayerAVFTimecode& timecode, MediaPlayerAVFQuantize& quantize, const std::function<double()>& hostSeconds,
                            bool manualNudgeTimer);
    ~MediaPlayerAVFTransport();

    // A slider's ranged value set at once, past any smoothing ramp.
    static void setRangedAtOnce(SliderUIObjectProtocol& slider, double ranged, bool andOutput);
    uint64_t hostTicksNow() const;

    void loopModePopUpButtonUsed();
    void rateSliderUsed();
    void timeSliderUsed();
    void jumpTimeUnitButtonUsed();
    void jumpButtonUsed(bool forward);
    void inOutBtnUsed(InOut which);
    // The time slider's envelope moved: the holder's in (or out) point follows.
    void inOutPointMoved(bool in, double seconds);

    // The receiver latch.
    bool resyncScratchReceiverLatch();   // YES when it released the latch
    void updateHostOwnsPlayhead();
    void scratchReceiverEnableChanged();
    void scratchSliderUsed();
    // Mouse scratching.
    void beganScratching();
    void scratchedToTime(double seconds);
    void endedScratching();
    // Nudges: queued on the nudge queue, played out by its tick.
    void nudgedByTime(double seconds);
    void flushNudgeQueue();
    void nudgePress(double seconds);
    void nudgeTick();
    void abortScratchNudge();
    // Teardown: no tick runs again.
    void stopNudgeTimer();

    // The holder is swapped (under the render exclusion): the one that goes is given its own
    // playhead back.
    void holderSwapping(PLMoviePlayerHolder* old, const PLMoviePlayerHolder* holder);

    // Any thread.
    bool scratchingViaReceiver() const;
    bool mouseScratching() const;
    bool hostOwnsPlayhead() const;
    bool nudgeActive() const;
    bool nudgeTimerArmed() const { return nudgeTimerArmed_.load(); }
    // Under the render exclusion: timecode follow yields to a gesture that owns the playhead.
    bool yieldToGestureHeld() const { return tcYieldToGesture_; }

private:
    void armNudgeTimer();
    void disarmNudgeTimer();
    void scheduleNudgeTick(quint64 generation);
    void cancelScratchNudgeReleasingEngine(bool release);
    bool abortScratchNudgeWasOnReversedLeg(bool* wasOnReversedLeg);
    void clearNudgeState();
    double hostSecondsNow() const { return hostSeconds_(); }

    MediaPlayerAVF& player_;
    const MediaPlayerAVFRenderExclusion& exclusion_;
    const MediaPlayerAVFControls& controls_;
    MediaPlayerAVFTimecode& timecode_;
    MediaPlayerAVFQuantize& quantize_;
    const std::function<double()>& hostSeconds_;
    const bool manualNudgeTimer_;

    // Under the render exclusion.
    bool scratchingViaReceiver_ = false;
    double scratchValInitialTime_ = 0;
    double scratchValInitialScratch_ = 0;
    bool mouseScratching_ = false;
    bool hostOwnsPlayhead_ = false;
    bool tcYieldToGesture_ = false;
    ScratchNudgeGesture nudgeGesture_;
    bool nudgeActive_ = false;
    bool nudgeOwnsEngine_ = false;
    std::weak_ptr<PLMoviePlayerHolder> nudgeHolder_;
    double nudgeBaseRate_ = 0;
    bool nudgeResumeReversed_ = false;
    double nudgePos_ = 0;
    double nudgeLastTick_ = 0;
    std::unique_ptr<SerialQueue> nudgeQueue_;
    std::atomic<quint64> nudgeTimerGeneration_{0};
    std::atomic<bool> nudgeTimerArmed_{false};
    std::atomic<bool> nudgeTimerCancelled_{false};
};
