/*
 * Carries the panel's transport actions to the movie holder and arbitrates who moves the playhead:
 * plain playback, the mouse, a receiver on the scratch slider, timecode follow or a nudge.
 * Handlers read the sliders first, then take the render exclusion to change the holder and the
 * shared flags, and write sliders back after letting go. The receiver latch and the follow share
 * one claim on the holder, kept by updateHostOwnsPlayhead; a nudge takes the holder itself only
 * while that claim is free. Nudge presses and timer ticks run on one serial queue. Whoever gives
 * the playhead back calls rateSliderUsed, which works the rate out again from the panel.
 */
#include "media/players/movie/MediaPlayerAVFTransport.h"

#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "media/players/movie/MediaPlayerAVFControls.h"
#include "media/players/movie/MediaPlayerAVFQuantize.h"
#include "media/players/movie/MediaPlayerAVFRenderExclusion.h"
#include "media/players/movie/MediaPlayerAVFTimecode.h"
#include "platform/foundation/SerialQueue.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectMark.h"

#include <algorithm>
#include <cmath>

namespace {

using RenderExclusion = MediaPlayerAVFRenderExclusion::Scope;

// Only the spacing of the ticks, about 8.3 ms. nudgeTick measures the time that really passed, so
// a late tick makes up the distance.
constexpr double kNudgeTickSeconds = 1.0 / 120.0;

void setNormalizedAtOnce(SliderUIObjectProtocol& s, double normalized, bool andOutput)
{
    if (auto* item = dynamic_cast<SliderUIObject*>(&s))
        item->setDoubleValue(normalized, andOutput, true);
    else
        s.setDoubleValue(normalized, andOutput);
}

// The in and out points are the time slider's envelope, stored normalized; these give them in the
// slider's own range, the seconds the holder is given.
double rangedIn(const SliderUIObjectProtocol& s) { return s.convertValToRanged(s.minEnv()); }
double rangedOut(const SliderUIObjectProtocol& s) { return s.convertValToRanged(s.maxEnv()); }

} // namespace

MediaPlayerAVFTransport::MediaPlayerAVFTransport(MediaPlayerAVF& player, const MediaPlayerAVFRenderExclusion& exclusion,
                                                 const MediaPlayerAVFControls& controls, MediaPlayerAVFTimecode& timecode,
                                                 MediaPlayerAVFQuantize& quantize, const std::function<double()>& hostSeconds,
                                                 bool manualNudgeTimer)
    : player_(player), exclusion_(exclusion), controls_(controls), timecode_(timecode), quantize_(quantize), hostSeconds_(hostSeconds),
      manualNudgeTimer_(manualNudgeTimer), nudgeQueue_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.Mirx.MediaPlayerAVF.nudge")))
{
}

MediaPlayerAVFTransport::~MediaPlayerAVFTransport() = default;

void MediaPlayerAVFTransport::setRangedAtOnce(SliderUIObjectProtocol& s, double ranged, bool andOutput)
{
    if (auto* item = dynamic_cast<SliderUIObject*>(&s))
        item->setDoubleValue(item->convertRangedToVal(ranged), andOutput, true);
    else
        s.setValueWithRangedValue(ranged, andOutput);
}

// Host time in nanoseconds: 2.5 s becomes 2500000000. A clock reading that is zero, negative or
// not finite gives 0.
uint64_t MediaPlayerAVFTransport::hostTicksNow() const
{
    const double s = hostSecondsNow();
    return s > 0 && std::isfinite(s) ? uint64_t(s * 1e9) : 0;
}

// Like the three getters below, it takes the render exclusion, so it must not be called from
// inside a render pass of this player: the scope would wait for that pass to end.
bool MediaPlayerAVFTransport::scratchingViaReceiver() const
{
    RenderExclusion render(exclusion_);
    return scratchingViaReceiver_;
}

bool MediaPlayerAVFTransport::mouseScratching() const
{
    RenderExclusion render(exclusion_);
    return mouseScratching_;
}

bool MediaPlayerAVFTransport::hostOwnsPlayhead() const
{
    RenderExclusion render(exclusion_);
    return hostOwnsPlayhead_;
}

bool MediaPlayerAVFTransport::nudgeActive() const
{
    RenderExclusion render(exclusion_);
    return nudgeActive_;
}

// ---- Rate, loop mode, seek

void MediaPlayerAVFTransport::loopModePopUpButtonUsed()
{
    const auto items = controls_.panelItems();
    // With no panel or no popup the index is -1, and everything outside 0 to 3 becomes 2, so the
    // holder gets one of four modes.
    qint64 mode = items && items->loopMode ? items->loopMode->indexOfSelectedItem() : -1;
    if (mode < 0 || mode > 3)
        mode = 2;
    {
        RenderExclusion render(exclusion_);
        if (const auto holder = player_.playerHolder())
            holder->setLoopMode(mode);
    }
    player_._refreshTcControls();
}

void MediaPlayerAVFTransport::rateSliderUsed()
{
    if (player_.deleted() || !player_.playerHolder())
        return;
    // The latch is brought up to date first, since a stale one would block the rate below. The
    // result can be ignored here because the rate is applied anyway.
    resyncScratchReceiverLatch();
    const auto items = controls_.panelItems();
    // Stays 0 while paused; without a panel the rate is 1. Slider at 1.5 with reverse on gives
    // -1.5, and a quantize factor of 2 (an 8 s span played in two measures of 2 s) makes it -3.
    double rate = 0;
    if (!(items && items->playPause && items->playPause->intValue() == 1)) {
        rate = items && items->rate ? items->rate->rangedValue() : 1.0;
        if (items && items->reverse && items->reverse->intValue() == 1)
            rate = -rate;
    }
    const auto quantized = items && items->quantizedPlayback && items->quantizedPlayback->intValue() == 1;
    // A negative count means none has been computed yet. It has to be there before factor()
    // divides by it.
    if (quantized && quantize_.appliedSyncMode() == 1 && quantize_.durationInMeasures() < 0)
        quantize_.computeDurationInMeasures();
    rate *= quantize_.factor();
    player_._refreshTcControls();
    RenderExclusion render(exclusion_);
    // Fetched again under the exclusion, as the holder may have been swapped since the check at
    // the top. While the latch, the mouse or the follow has the playhead the rate is dropped; each
    // of them comes back here when it lets go.
    const auto holder = player_.playerHolder();
    if (holder && !scratchingViaReceiver_ && !mouseScratching_ && !timecode_.follow().following)
        holder->setRate(rate);
}

void MediaPlayerAVFTransport::timeSliderUsed()
{
    if (player_.deleted())
        return;
    const double t = controls_.timeSlider()->rangedValue();
    const double scratch = controls_.scratchSlider()->rangedValue();
    bool abortedWithEngine = false;
    {
        RenderExclusion render(exclusion_);
        bool reversed = false;
        // The nudge ends before the seek, so that its next tick can't pull the playhead back to
        // the old place. If it had interrupted a reversed loop leg, the flag is put back at once.
        abortedWithEngine = abortScratchNudgeWasOnReversedLeg(&reversed);
        const auto holder = player_.playerHolder();
        if (abortedWithEngine && reversed && holder)
            holder->setLoopReverseFlag(true);
        // The latch works with distances from an anchor, so the seek moves the anchor too.
        // Otherwise the next scratch value would throw the playhead back to where it was before
        // the seek.
        if (scratchingViaReceiver_) {
            scratchValInitialTime_ = t;
            scratchValInitialScratch_ = scratch;
        }
        if (holder)
            holder->seekToTime(t);
        if (timecode_.follow().following)
            timecode_.follow().followTime = t;
    }
    if (abortedWithEngine)
        rateSliderUsed();
}

// ---- Jumps

void MediaPlayerAVFTransport::jumpTimeUnitButtonUsed()
{
    if (player_.deleted())
        return;
    auto& s = *controls_.jumpTimeSlider();
    // Old marks go first: the Frames unit makes none of its own and would keep those of the
    // previous unit.
    s.deleteAllMarks();
    const qint64 unit = controls_.jumpTimeUnitButton()->indexOfSelectedItem();
    const auto setUp = [&s](const char* name, double max, std::initializer_list<double> marks) {
        s.setEnabled(true);
        s.setSliderName(QString::fromLatin1(name));
        s.setMinRange(0);
        s.setMaxRange(max);
        for (double m : marks)
            s.createMarkWithRangedValue(m);
    };
    switch (unit) {
    case 0: {
        const double fps = player_.nativeFPS();
        // Three seconds' worth of frames: 23.976 fps rounds to 24 and gives a maximum of 72. A
        // rate that is unknown or rounds to 0 falls back to 60.
        const double frames = std::isfinite(fps) ? std::round(fps) : 0;   // halves away from zero
        setUp("Frames", frames > 0 ? 3 * frames : 60, {});
        break;
    }
    case 1: setUp("Seconds", 3, {1, 2}); break;
    case 2: setUp("Beats", 12, {1, 2, 4, 8}); break;
    default: s.setEnabled(false); break;
    }
}

void MediaPlayerAVFTransport::jumpButtonUsed(bool forward)
{
    if (player_.deleted() || !player_.isLayersCurrentSource())
        return;
    auto& time = *controls_.timeSlider();
    const double value = controls_.jumpTimeSlider()->rangedValue();
    double amount = 0;
    switch (controls_.jumpTimeUnitButton()->indexOfSelectedItem()) {
    // 12 frames at 24 fps are 0.5 s. The floor of 1 keeps the division defined for a rate of 0,
    // and for NaN too, since std::max then returns its first argument.
    case 0: amount = value / std::max(1.0, player_.nativeFPS()); break;
    case 1: amount = value; break;
    case 2:
        // With timecode applied the value counts frames of the source, at 30 per second until a
        // rate has arrived. With a clock it counts beats: 4 beats of a 2 s measure with 4 beats
        // are 2 s. With neither the amount stays 0 and nothing moves.
        if (quantize_.appliedSyncMode() == 2) {
            const double fps = timecode_.sourceFPS();
            amount = value / (fps > 0 ? fps : 30.0);
        } else if (const auto clock = quantize_.pickedClock(); clock && clock->beatsPerMeasure() > 0) {
            amount = value * clock->measureDuration() / double(clock->beatsPerMeasure());
        }
        break;
    case 3: {
        // Marks need no amount. With no mark left in that direction the slider goes to its own
        // end, 1.0 or 0.0, and the wrapping below is skipped.
        const double pos = time.doubleValue();
        const auto mark = forward ? time.findNextMarkForVal(pos) : time.findPrevMarkForVal(pos);
        if (mark)
            setRangedAtOnce(time, mark->markValue(), true);
        else
            setNormalizedAtOnce(time, forward ? 1.0 : 0.0, true);
        return;
    }
    default: break;
    }
    if (amount == 0 || !std::isfinite(amount))
        return;
    const double in = rangedIn(time), out = rangedOut(time);
    if (!(out > in))
        return;   // an empty span has nowhere to jump to
    double t = time.rangedValue() + (forward ? amount : -amount);
    const double span = out - in;
    // Wrapped into [in, out] by whole spans (a jump may be many spans long); a whole number of
    // spans lands on the bound it crossed last.
    if (t < in) {
        // With in at 10 and out at 20, a target of 7 lies 3 before in and lands at 17.
        const double r = std::fmod(in - t, span);
        t = r == 0 ? in : out - r;
    } else if (t > out) {
        // In the same span a target of 43 lies 23 past out; two whole spans drop away and the
        // remaining 3 lands at 13.
        const double r = std::fmod(t - out, span);
        t = r == 0 ? out : in + r;
    }
    setRangedAtOnce(time, t, true);
}

// ---- In and out points

void MediaPlayerAVFTransport::inOutBtnUsed(InOut which)
{
    if (player_.deleted())
        return;
    auto& time = *controls_.timeSlider();
    switch (which) {
    case InOut::setIn:
    case InOut::setOut: {
        // Read once, so the holder and the envelope get the same point even if the playhead moves
        // on in between.
        const double t = time.rangedValue();
        {
            RenderExclusion render(exclusion_);
            if (const auto holder = player_.playerHolder())
                which == InOut::setIn ? holder->setStartTime(t) : holder->setEndTime(t);
        }
        if (which == InOut::setIn)
            time.setMinEnv(time.convertRangedToVal(t), false);
        else
            time.setMaxEnv(time.convertRangedToVal(t), false);
        break;
    }
    // The envelope's change reaches the holder through sliderPropertyDidChange.
    case InOut::resetIn: time.setMinEnv(0.0, false); break;
    case InOut::resetOut: time.setMaxEnv(1.0, false); break;
    }
}

void MediaPlayerAVFTransport::inOutPointMoved(bool in, double t)
{
    {
        RenderExclusion render(exclusion_);
        if (const auto holder = player_.playerHolder())
            in ? holder->setStartTime(t) : holder->setEndTime(t);
    }
    player_._refreshTcControls();
}

// ---- The receiver latch

bool MediaPlayerAVFTransport::resyncScratchReceiverLatch()
{
    if (player_.deleted())
        return false;
    // Repeats until the slider's state, read without the exclusion, agrees with the latch, as it
    // may change between the reading and the lock. Four passes at most, so a receiver that keeps
    // switching can't hold the caller here. The result tells of the last change only: released and
    // then taken again returns false, and the caller leaves the rate alone.
    bool released = false;
    for (int pass = 0; pass < 4; ++pass) {
        // Read outside the lock: the receivers call in with their own locks held.
        const bool driven = controls_.scratchSlider()->usingAReceiver();
        const double time = controls_.timeSlider()->rangedValue();
        const double scratch = controls_.scratchSlider()->rangedValue();
        RenderExclusion render(exclusion_);
        if (driven == scratchingViaReceiver_)
            break;
        if (driven) {
            // The anchor pair for relative scratching: the playhead's time and the scratch value
            // at the moment the receiver took over.
            scratchValInitialTime_ = time;
            scratchValInitialScratch_ = scratch;
            scratchingViaReceiver_ = true;
            tcYieldToGesture_ = true;
            released = false;
        } else {
            scratchingViaReceiver_ = false;
            tcYieldToGesture_ = mouseScratching_;
            // Must come before updateHostOwnsPlayhead. While hostOwnsPlayhead_ is still set the
            // abort only clears the nudge's state; in the other order both could end the same
            // scratch on the holder.
            abortScratchNudge();
            released = true;
        }
        updateHostOwnsPlayhead();
    }
    return released;
}

void MediaPlayerAVFTransport::updateHostOwnsPlayhead()
{
    RenderExclusion render(exclusion_);
    const auto holder = player_.playerHolder();
    if (!holder)
        return;
    // One claim for two users: if the latch goes while the follow runs, the holder stays in
    // scratching. beginScratching and endScratching are sent only when the combined answer
    // changes, so callers must update their own flag first.
    const bool wanted = scratchingViaReceiver_ || timecode_.follow().following;
    if (wanted == hostOwnsPlayhead_)
        return;
    hostOwnsPlayhead_ = wanted;
    wanted ? holder->beginScratching() : holder->endScratching();
}

void MediaPlayerAVFTransport::scratchReceiverEnableChanged()
{
    if (player_.deleted())
        return;
    if (resyncScratchReceiverLatch())
        rateSliderUsed();
}

void MediaPlayerAVFTransport::scratchSliderUsed()
{
    if (player_.deleted())
        return;
    const double scratch = controls_.scratchSlider()->rangedValue();
    const double in = rangedIn(*controls_.timeSlider()), out = rangedOut(*controls_.timeSlider());
    double t = 0;
    {
        RenderExclusion render(exclusion_);
        if (!scratchingViaReceiver_)
            return;
        // Moves by the distance from the anchor: anchored at time 12 and scratch 3, a scratch
        // value of 5 gives 14. The bounds are put in order because std::clamp requires the lower
        // one first.
        t = std::clamp(scratch - scratchValInitialScratch_ + scratchValInitialTime_, std::min(in, out), std::max(in, out));
        if (const auto holder = player_.playerHolder())
            holder->scratchToTimeInSeconds(t);
    }
    // The holder has this position already, so the slider follows with output off.
    setRangedAtOnce(*controls_.timeSlider(), t, false);
}

// ---- Mouse scratching

void MediaPlayerAVFTransport::beganScratching()
{
    {
        RenderExclusion render(exclusion_);
        // Set in the same scope that cancels the nudge, so a press waiting on the queue finds the
        // flag and can't start a new one. The cancel doesn't release the holder or apply a rate,
        // since the mouse takes the playhead over next.
        mouseScratching_ = true;
        cancelScratchNudgeReleasingEngine(false);
    }
    if (player_.deleted())
        return;
    RenderExclusion render(exclusion_);
    if (const auto holder = player_.playerHolder()) {
        tcYieldToGesture_ = true;
        holder->beginScratching();
    }
}

void MediaPlayerAVFTransport::scratchedToTime(double seconds)
{
    RenderExclusion render(exclusion_);
    if (const auto holder = player_.playerHolder())
        holder->scratchToTimeInSeconds(seconds);
}

void MediaPlayerAVFTransport::endedScratching()
{
    {
        RenderExclusion render(exclusion_);
        mouseScratching_ = false;
    }
    if (player_.deleted() || !player_.playerHolder())
        return;
    bool released = false;
    {
        RenderExclusion render(exclusion_);
        tcYieldToGesture_ = scratchingViaReceiver_;
        // If the latch or the follow has its claim on the holder, the mouse only drops its own
        // flag and the scratch goes on under the other owner.
        if (!hostOwnsPlayhead_) {
            if (const auto holder = player_.playerHolder())
                holder->endScratching();
            released = true;
        }
    }
    if (released)
        rateSliderUsed();
}

// ---- Nudges

void MediaPlayerAVFTransport::nudgedByTime(double seconds)
{
    if (seconds == 0 || !std::isfinite(seconds) || player_.deleted() || !nudgeQueue_)
        return;
    // The owner keeps this alive while it lives.
    const std::weak_ptr<MediaPlayer> owner = player_.weak_from_this();
    nudgeQueue_->async([owner, this, seconds] {
        // The lock keeps the player, and with it this object, alive for the length of the press;
        // if the player is gone the press is dropped.
        if (auto self = owner.lock())
            nudgePress(seconds);
    });
}

void MediaPlayerAVFTransport::flushNudgeQueue()
{
    // An empty block waits its turn behind the presses queued earlier. Don't call it with the
    // render exclusion held, as a queued press needs that to finish.
    if (nudgeQueue_)
        nudgeQueue_->sync([] {});
}

void MediaPlayerAVFTransport::nudgePress(double seconds)
{
    {
        RenderExclusion render(exclusion_);
        const auto holder = player_.playerHolder();
        if (player_.deleted() || !holder || player_.isLoading() || mouseScratching_ || nudgeTimerCancelled_.load())
            return;
        // Timecode follow without the latch refuses nudges here once it exists.
        if (nudgeActive_) {
            // A running nudge only gathers another push; its start position, base rate and timer
            // stay as the first press set them.
            nudgeGesture_.addPushOfSeconds(seconds, hostSecondsNow());
            return;
        }
        // Without ownership the base rate stays 0, because the latch or the follow supplies the
        // movement. With it, the rate and the loop leg are read before beginScratching takes the
        // transport over.
        nudgeOwnsEngine_ = !hostOwnsPlayhead_;
        nudgeBaseRate_ = 0;
        nudgeResumeReversed_ = false;
        if (nudgeOwnsEngine_) {
            const double rate = holder->effectiveTransportRate();
            nudgeBaseRate_ = std::isfinite(rate) ? rate : 0.0;
            nudgeResumeReversed_ = holder->loopReverseFlag();
            holder->beginScratching();
        }
        nudgePos_ = holder->currentTime();
        // Cued at the spot with the old rate as velocity, so the movie keeps moving until the
        // first tick.
        if (nudgeOwnsEngine_)
            holder->cueScratchToTimeInSeconds(nudgePos_, hostTicksNow(), nudgeBaseRate_);
        nudgeHolder_ = holder;
        nudgeLastTick_ = hostSecondsNow();
        nudgeGesture_.reset();
        nudgeGesture_.addPushOfSeconds(seconds, nudgeLastTick_);
        nudgeActive_ = true;
    }
    armNudgeTimer();
}

void MediaPlayerAVFTransport::armNudgeTimer()
{
    if (nudgeTimerCancelled_.load())
        return;
    // Each arming gets its own number, which makes ticks left over from an earlier one stale. With
    // the manual timer the state changes alike but no tick is queued.
    const quint64 generation = ++nudgeTimerGeneration_;
    nudgeTimerArmed_.store(true);
    if (!manualNudgeTimer_)
        scheduleNudgeTick(generation);
}

void MediaPlayerAVFTransport::scheduleNudgeTick(quint64 generation)
{
    if (!nudgeQueue_)
        return;
    const std::weak_ptr<MediaPlayer> owner = player_.weak_from_this();
    nudgeQueue_->asyncAfter(kNudgeTickSeconds, [owner, this, generation] {
        const auto self = owner.lock();
        if (!self || nudgeTimerGeneration_.load() != generation)
            return;   // disarmed or re-armed since
        nudgeTick();
        // Checked again because the tick may have disarmed the timer. Armed as 5 and disarmed to
        // 6, a tick still queued for 5 does nothing and the chain ends.
        if (nudgeTimerGeneration_.load() == generation)
            scheduleNudgeTick(generation);
    });
}

void MediaPlayerAVFTransport::disarmNudgeTimer()
{
    ++nudgeTimerGeneration_;
    nudgeTimerArmed_.store(false);
}

void MediaPlayerAVFTransport::nudgeTick()
{
    if (player_.deleted())
        return;
    const double in = rangedIn(*controls_.timeSlider()), out = rangedOut(*controls_.timeSlider());
    const double scratch = controls_.scratchSlider()->rangedValue();
    bool stop = false;
    double pos = 0;
    {
        RenderExclusion render(exclusion_);
        const auto holder = player_.playerHolder();
        // The nudge is over if it was cleared, the holder was swapped or something else ended the
        // scratch.
        const bool stale = !nudgeActive_ || !holder || holder != nudgeHolder_.lock() || !holder->isScratching();
        if (stale) {
            render.unlock();
            cancelScratchNudgeReleasingEngine(false);
            disarmNudgeTimer();
            return;
        }
        const double now = hostSecondsNow();
        const double dt = now - nudgeLastTick_;
        nudgeLastTick_ = now;
        const double d = nudgeGesture_.advanceToTime(now);
        double target = 0;
        if (scratchingViaReceiver_) {
            // The push goes into the anchor itself, so later scratch values keep it instead of
            // jumping back.
            scratchValInitialTime_ += d;
            target = scratch - scratchValInitialScratch_ + scratchValInitialTime_;
        } else {
            // The push comes on top of normal playback: from 10 s at base rate 1, a tick of 0.01 s
            // with a push of 0.02 s leads to 10.03.
            target = nudgePos_ + d + dt * nudgeBaseRate_;
        }
        // Stops only when moving into a bound; a nudge that begins on one and heads back inside
        // goes on.
        stop = (target >= out && target > nudgePos_) || (target <= in && target < nudgePos_);
        nudgePos_ = std::clamp(target, std::min(in, out), std::max(in, out));
        if (stop)
            nudgeResumeReversed_ = false;
        if (scratchingViaReceiver_)
            holder->scratchToTimeInSeconds(nudgePos_);
        else
            holder->cueScratchToTimeInSeconds(nudgePos_, hostTicksNow(), stop ? 0.0 : nudgeBaseRate_ + nudgeGesture_.speedAtTime(now));
        // A push that has run out also ends the nudge, but unlike a stop at a bound it keeps the
        // reversed leg to be resumed.
        if (nudgeGesture_.finished())
            stop = true;
        pos = nudgePos_;
    }
    setRangedAtOnce(*controls_.timeSlider(), pos, false);
    if (stop) {
        cancelScratchNudgeReleasingEngine(true);
        disarmNudgeTimer();
    }
}

void MediaPlayerAVFTransport::clearNudgeState()
{
    nudgeResumeReversed_ = false;
    nudgeActive_ = false;
    nudgeOwnsEngine_ = false;
    nudgeGesture_.reset();
    nudgeHolder_.reset();
}

void MediaPlayerAVFTransport::cancelScratchNudgeReleasingEngine(bool release)
{
    bool reapplyRate = false;
    {
        RenderExclusion render(exclusion_);
        const auto holder = player_.playerHolder();
        // True only if this nudge took the holder itself, nobody has claimed it since and it is
        // still the same holder. Releasing then ends the scratch and restores the leg; not
        // releasing leaves it scratching, held still at velocity 0 for the next owner. The nudge's
        // state is cleared either way.
        const bool owned = nudgeActive_ && nudgeOwnsEngine_ && !hostOwnsPlayhead_ && !player_.deleted() && holder && holder == nudgeHolder_.lock();
        if (release && owned) {
            holder->endScratching();
            if (nudgeResumeReversed_)
                holder->setLoopReverseFlag(true);
            reapplyRate = true;
        } else if (!release && owned && holder->isScratching()) {
            holder->cueScratchToTimeInSeconds(holder->currentTime(), hostTicksNow(), 0.0);
        }
        clearNudgeState();
    }
    if (reapplyRate)
        rateSliderUsed();
}

bool MediaPlayerAVFTransport::abortScratchNudgeWasOnReversedLeg(bool* wasOnReversedLeg)
{
    RenderExclusion render(exclusion_);
    bool released = false;
    if (nudgeActive_) {
        const auto holder = player_.playerHolder();
        if (nudgeOwnsEngine_ && !hostOwnsPlayhead_ && holder && holder == nudgeHolder_.lock()) {
            holder->endScratching();
            // Written only when the nudge had the holder, so the caller sets its variable
            // beforehand. The rate isn't applied here: a true result leaves that to the caller,
            // once outside the exclusion.
            if (wasOnReversedLeg)
                *wasOnReversedLeg = nudgeResumeReversed_;
            released = true;
        }
        clearNudgeState();
    }
    return released;
}

void MediaPlayerAVFTransport::abortScratchNudge() { abortScratchNudgeWasOnReversedLeg(nullptr); }

void MediaPlayerAVFTransport::stopNudgeTimer()
{
    // For good: nothing here clears the flag again, and later presses are turned away by
    // nudgePress.
    nudgeTimerCancelled_.store(true);
    disarmNudgeTimer();
}

// ---- Holder swap

void MediaPlayerAVFTransport::holderSwapping(PLMoviePlayerHolder* old, const PLMoviePlayerHolder* holder)
{
    RenderExclusion render(exclusion_);
    if (hostOwnsPlayhead_ && old && old != holder)
        old->endScratching();
    // Dropped even if the latch or the follow is still on, so the next updateHostOwnsPlayhead sees
    // a change and begins scratching on the new holder.
    hostOwnsPlayhead_ = false;
}
