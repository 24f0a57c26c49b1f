// The movie player's transport: rate, seeking, loop mode, jumps, in and out points, and the three
// ways of moving the playhead by hand (mouse scratching, the scratch slider's receiver latch and
// nudges played out by a 120 Hz tick on the nudge queue). While something else owns the playhead
// the holder is in scratch mode and is fed times; endScratching hands it back and the rate is
// applied again.
#include "media/players/movie/MediaPlayerAVF.h"

#include "media/players/movie/MediaPlayerAVFAudioStage.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/foundation/SerialQueue.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectMark.h"

#include <cmath>

namespace {

constexpr double kNudgeTickSeconds = 1.0 / 120.0;

void setNormalizedAtOnce(SliderUIObjectProtocol& s, double normalized, bool andOutput)
{
    if (auto* item = dynamic_cast<SliderUIObject*>(&s))
        item->setDoubleValue(normalized, andOutput, true);
    else
        s.setDoubleValue(normalized, andOutput);
}

double rangedIn(const SliderUIObjectProtocol& s) { return s.convertValToRanged(s.minEnv()); }
double rangedOut(const SliderUIObjectProtocol& s) { return s.convertValToRanged(s.maxEnv()); }

} // namespace

void MediaPlayerAVF::_setRangedAtOnce(SliderUIObjectProtocol& s, double ranged, bool andOutput)
{
    if (auto* item = dynamic_cast<SliderUIObject*>(&s))
        item->setDoubleValue(item->convertRangedToVal(ranged), andOutput, true);
    else
        s.setValueWithRangedValue(ranged, andOutput);
}

uint64_t MediaPlayerAVF::_hostTicksNow() const
{
    const double s = hostSecondsNow();
    return s > 0 && std::isfinite(s) ? uint64_t(s * 1e9) : 0;
}

bool MediaPlayerAVF::scratchingViaReceiver() const
{
    RenderExclusion render(*this);
    return scratchingViaReceiver_;
}

bool MediaPlayerAVF::mouseScratching() const
{
    RenderExclusion render(*this);
    return mouseScratching_;
}

bool MediaPlayerAVF::hostOwnsPlayhead() const
{
    RenderExclusion render(*this);
    return hostOwnsPlayhead_;
}

bool MediaPlayerAVF::nudgeActive() const
{
    RenderExclusion render(*this);
    return nudgeActive_;
}

// ---- Rate, loop mode, seek

void MediaPlayerAVF::loopModePopUpButtonUsed()
{
    const auto items = panelItems();
    qint64 mode = items && items->loopMode ? items->loopMode->indexOfSelectedItem() : -1;
    if (mode < 0 || mode > 3)
        mode = 2;
    {
        RenderExclusion render(*this);
        if (const auto holder = playerHolder())
            holder->setLoopMode(mode);
    }
    _refreshTcControls();
}

double MediaPlayerAVF::_quantizeFactor() const
{
    const auto items = panelItems();
    if (!items || !items->quantizedPlayback || items->quantizedPlayback->intValue() != 1 || appliedSyncMode() != 1 || !items->time)
        return 1.0;
    const auto clock = _pickedClock();
    if (!clock)
        return 1.0;
    const double in = rangedIn(*items->time), out = rangedOut(*items->time);
    const double factor = (out - in) / (clock->measureDuration() * durationInMeasures_.load());
    // An empty span or a clock without tempo has no stretch that keeps the rate finite.
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

void MediaPlayerAVF::rateSliderUsed()
{
    if (deleted() || !playerHolder())
        return;
    _resyncScratchReceiverLatch();
    const auto items = panelItems();
    double rate = 0;
    if (!(items && items->playPause && items->playPause->intValue() == 1)) {
        rate = items && items->rate ? items->rate->rangedValue() : 1.0;
        if (items && items->reverse && items->reverse->intValue() == 1)
            rate = -rate;
    }
    const auto quantized = items && items->quantizedPlayback && items->quantizedPlayback->intValue() == 1;
    if (quantized && appliedSyncMode() == 1 && durationInMeasures_.load() < 0)
        computeDurationInMeasures();
    rate *= _quantizeFactor();
    _refreshTcControls();
    RenderExclusion render(*this);
    const auto holder = playerHolder();
    if (holder && !scratchingViaReceiver_ && !mouseScratching_ && !timecode_.follow().following)
        holder->setRate(rate);
}

void MediaPlayerAVF::timeSliderUsed()
{
    if (deleted())
        return;
    const double t = timeSlider_->rangedValue();
    const double scratch = scratchSlider_->rangedValue();
    bool abortedWithEngine = false;
    {
        RenderExclusion render(*this);
        bool reversed = false;
        abortedWithEngine = _abortScratchNudgeWasOnReversedLeg(&reversed);
        const auto holder = playerHolder();
        if (abortedWithEngine && reversed && holder)
            holder->setLoopReverseFlag(true);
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

void MediaPlayerAVF::jumpTimeUnitButtonUsed()
{
    if (deleted())
        return;
    auto& s = *jumpTimeSlider_;
    s.deleteAllMarks();
    const qint64 unit = jumpTimeUnitButton_->indexOfSelectedItem();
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
        const double fps = nativeFPS_.load();
        const double frames = std::isfinite(fps) ? std::round(fps) : 0;   // halves away from zero
        setUp("Frames", frames > 0 ? 3 * frames : 60, {});
        break;
    }
    case 1: setUp("Seconds", 3, {1, 2}); break;
    case 2: setUp("Beats", 12, {1, 2, 4, 8}); break;
    default: s.setEnabled(false); break;
    }
}

void MediaPlayerAVF::jumpButtonUsed(bool forward)
{
    if (deleted() || !isLayersCurrentSource())
        return;
    auto& time = *timeSlider_;
    const double value = jumpTimeSlider_->rangedValue();
    double amount = 0;
    switch (jumpTimeUnitButton_->indexOfSelectedItem()) {
    case 0: amount = value / std::max(1.0, nativeFPS_.load()); break;
    case 1: amount = value; break;
    case 2:
        if (appliedSyncMode() == 2) {
            const double fps = timecode_.sourceFPS();
            amount = value / (fps > 0 ? fps : 30.0);
        } else if (const auto clock = _pickedClock(); clock && clock->beatsPerMeasure() > 0) {
            amount = value * clock->measureDuration() / double(clock->beatsPerMeasure());
        }
        break;
    case 3: {
        const double pos = time.doubleValue();
        const auto mark = forward ? time.findNextMarkForVal(pos) : time.findPrevMarkForVal(pos);
        if (mark)
            _setRangedAtOnce(time, mark->markValue(), true);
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
        const double r = std::fmod(in - t, span);
        t = r == 0 ? in : out - r;
    } else if (t > out) {
        const double r = std::fmod(t - out, span);
        t = r == 0 ? out : in + r;
    }
    _setRangedAtOnce(time, t, true);
}

// ---- In and out points

void MediaPlayerAVF::inOutBtnUsed(InOut which)
{
    if (deleted())
        return;
    auto& time = *timeSlider_;
    switch (which) {
    case InOut::setIn:
    case InOut::setOut: {
        const double t = time.rangedValue();
        {
            RenderExclusion render(*this);
            if (const auto holder = playerHolder())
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

void MediaPlayerAVF::sliderPropertyDidChange(SliderUIObjectProtocol* slider, int property)
{
    if (deleted() || slider != timeSlider_.get())
        return;
    if (property == 1 || property == 2) {
        const double t = property == 1 ? rangedIn(*slider) : rangedOut(*slider);
        {
            RenderExclusion render(*this);
            if (const auto holder = playerHolder())
                property == 1 ? holder->setStartTime(t) : holder->setEndTime(t);
        }
        _refreshTcControls();
    } else if (property == 3 && !chapters_->loading()) {
        updateMovieChaptersToSliderMarks();
        // The file inspector's rows are refreshed here once it shows this player's attributes.
    }
}

// ---- The receiver latch

bool MediaPlayerAVF::isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider)
{
    (void)receiver, (void)path, (void)forSlider;
    return !deleted();
}

bool MediaPlayerAVF::_resyncScratchReceiverLatch()
{
    if (deleted())
        return false;
    bool released = false;
    for (int pass = 0; pass < 4; ++pass) {
        // Read outside the lock: the receivers call in with their own locks held.
        const bool driven = scratchSlider_->usingAReceiver();
        const double time = timeSlider_->rangedValue();
        const double scratch = scratchSlider_->rangedValue();
        RenderExclusion render(*this);
        if (driven == scratchingViaReceiver_)
            break;
        if (driven) {
            scratchValInitialTime_ = time;
            scratchValInitialScratch_ = scratch;
            scratchingViaReceiver_ = true;
            tcYieldToGesture_ = true;
            released = false;
        } else {
            scratchingViaReceiver_ = false;
            tcYieldToGesture_ = mouseScratching_;
            _abortScratchNudge();
            released = true;
        }
        _updateHostOwnsPlayhead();
    }
    return released;
}

void MediaPlayerAVF::_updateHostOwnsPlayhead()
{
    RenderExclusion render(*this);
    const auto holder = playerHolder();
    if (!holder)
        return;
    const bool wanted = scratchingViaReceiver_ || timecode_.follow().following;
    if (wanted == hostOwnsPlayhead_)
        return;
    hostOwnsPlayhead_ = wanted;
    wanted ? holder->beginScratching() : holder->endScratching();
}

void MediaPlayerAVF::sliderReceiverEnableDidChange(SliderUIObjectProtocol* slider, PLNodeReceiver* receiver)
{
    (void)receiver;
    if (deleted() || slider != scratchSlider_.get())
        return;
    if (_resyncScratchReceiverLatch())
        rateSliderUsed();
}

void MediaPlayerAVF::scratchSliderUsed()
{
    if (deleted())
        return;
    const double scratch = scratchSlider_->rangedValue();
    const double in = rangedIn(*timeSlider_), out = rangedOut(*timeSlider_);
    double t = 0;
    {
        RenderExclusion render(*this);
        if (!scratchingViaReceiver_)
            return;
        t = std::clamp(scratch - scratchValInitialScratch_ + scratchValInitialTime_, std::min(in, out), std::max(in, out));
        if (const auto holder = playerHolder())
            holder->scratchToTimeInSeconds(t);
    }
    _setRangedAtOnce(*timeSlider_, t, false);
}

// ---- Mouse scratching

void MediaPlayerAVF::scratchSliderBeganScratching(ScratchSliderControlProtocol*)
{
    {
        RenderExclusion render(*this);
        mouseScratching_ = true;
        _cancelScratchNudgeReleasingEngine(false);
    }
    if (deleted())
        return;
    RenderExclusion render(*this);
    if (const auto holder = playerHolder()) {
        tcYieldToGesture_ = true;
        holder->beginScratching();
    }
}

void MediaPlayerAVF::scratchSliderScratchedToTime(ScratchSliderControlProtocol*, double seconds)
{
    RenderExclusion render(*this);
    if (const auto holder = playerHolder())
        holder->scratchToTimeInSeconds(seconds);
}

void MediaPlayerAVF::scratchSliderEndedScratching(ScratchSliderControlProtocol*)
{
    {
        RenderExclusion render(*this);
        mouseScratching_ = false;
    }
    if (deleted() || !playerHolder())
        return;
    bool released = false;
    {
        RenderExclusion render(*this);
        tcYieldToGesture_ = scratchingViaReceiver_;
        if (!hostOwnsPlayhead_) {
            if (const auto holder = playerHolder())
                holder->endScratching();
            released = true;
        }
    }
    if (released)
        rateSliderUsed();
}

// ---- Nudges

void MediaPlayerAVF::scratchSliderNudgedByTime(ScratchSliderControlProtocol*, double seconds)
{
    if (seconds == 0 || !std::isfinite(seconds) || deleted() || !nudgeQueue_)
        return;
    const std::weak_ptr<MediaPlayerAVF> weakSelf = sharedAVF();
    nudgeQueue_->async([weakSelf, seconds] {
        if (auto self = weakSelf.lock())
            self->_scratchNudgePress(seconds);
    });
}

void MediaPlayerAVF::_flushNudgeQueue()
{
    if (nudgeQueue_)
        nudgeQueue_->sync([] {});
}

void MediaPlayerAVF::_scratchNudgePress(double seconds)
{
    {
        RenderExclusion render(*this);
        const auto holder = playerHolder();
        if (deleted() || !holder || isLoading_.load() || mouseScratching_ || nudgeTimerCancelled_.load())
            return;
        // Timecode follow without the latch refuses nudges here once it exists.
        if (nudgeActive_) {
            nudgeGesture_.addPushOfSeconds(seconds, hostSecondsNow());
            return;
        }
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
        if (nudgeOwnsEngine_)
            holder->cueScratchToTimeInSeconds(nudgePos_, _hostTicksNow(), nudgeBaseRate_);
        nudgeHolder_ = holder;
        nudgeLastTick_ = hostSecondsNow();
        nudgeGesture_.reset();
        nudgeGesture_.addPushOfSeconds(seconds, nudgeLastTick_);
        nudgeActive_ = true;
    }
    _armNudgeTimer();
}

void MediaPlayerAVF::_armNudgeTimer()
{
    if (nudgeTimerCancelled_.load())
        return;
    const quint64 generation = ++nudgeTimerGeneration_;
    nudgeTimerArmed_.store(true);
    if (!settings_.manualNudgeTimer)
        _scheduleNudgeTick(generation);
}

void MediaPlayerAVF::_scheduleNudgeTick(quint64 generation)
{
    if (!nudgeQueue_)
        return;
    const std::weak_ptr<MediaPlayerAVF> weakSelf = sharedAVF();
    nudgeQueue_->asyncAfter(kNudgeTickSeconds, [weakSelf, generation] {
        const auto self = weakSelf.lock();
        if (!self || self->nudgeTimerGeneration_.load() != generation)
            return;   // disarmed or re-armed since
        self->_scratchNudgeTick();
        if (self->nudgeTimerGeneration_.load() == generation)
            self->_scheduleNudgeTick(generation);
    });
}

void MediaPlayerAVF::_disarmNudgeTimer()
{
    ++nudgeTimerGeneration_;
    nudgeTimerArmed_.store(false);
}

void MediaPlayerAVF::_scratchNudgeTick()
{
    if (deleted())
        return;
    const double in = rangedIn(*timeSlider_), out = rangedOut(*timeSlider_);
    const double scratch = scratchSlider_->rangedValue();
    bool stop = false;
    double pos = 0;
    {
        RenderExclusion render(*this);
        const auto holder = playerHolder();
        const bool stale = !nudgeActive_ || !holder || holder != nudgeHolder_.lock() || !holder->isScratching();
        if (stale) {
            render.unlock();
            _cancelScratchNudgeReleasingEngine(false);
            _disarmNudgeTimer();
            return;
        }
        const double now = hostSecondsNow();
        const double dt = now - nudgeLastTick_;
        nudgeLastTick_ = now;
        const double d = nudgeGesture_.advanceToTime(now);
        double target = 0;
        if (scratchingViaReceiver_) {
            scratchValInitialTime_ += d;
            target = scratch - scratchValInitialScratch_ + scratchValInitialTime_;
        } else {
            target = nudgePos_ + d + dt * nudgeBaseRate_;
        }
        stop = (target >= out && target > nudgePos_) || (target <= in && target < nudgePos_);
        nudgePos_ = std::clamp(target, std::min(in, out), std::max(in, out));
        if (stop)
            nudgeResumeReversed_ = false;
        if (scratchingViaReceiver_)
            holder->scratchToTimeInSeconds(nudgePos_);
        else
            holder->cueScratchToTimeInSeconds(nudgePos_, _hostTicksNow(), stop ? 0.0 : nudgeBaseRate_ + nudgeGesture_.speedAtTime(now));
        if (nudgeGesture_.finished())
            stop = true;
        pos = nudgePos_;
    }
    _setRangedAtOnce(*timeSlider_, pos, false);
    if (stop) {
        _cancelScratchNudgeReleasingEngine(true);
        _disarmNudgeTimer();
    }
}

void MediaPlayerAVF::_clearNudgeState()
{
    nudgeResumeReversed_ = false;
    nudgeActive_ = false;
    nudgeOwnsEngine_ = false;
    nudgeGesture_.reset();
    nudgeHolder_.reset();
}

void MediaPlayerAVF::_cancelScratchNudgeReleasingEngine(bool release)
{
    bool reapplyRate = false;
    {
        RenderExclusion render(*this);
        const auto holder = playerHolder();
        const bool owned = nudgeActive_ && nudgeOwnsEngine_ && !hostOwnsPlayhead_ && !deleted() && holder && holder == nudgeHolder_.lock();
        if (release && owned) {
            holder->endScratching();
            if (nudgeResumeReversed_)
                holder->setLoopReverseFlag(true);
            reapplyRate = true;
        } else if (!release && owned && holder->isScratching()) {
            holder->cueScratchToTimeInSeconds(holder->currentTime(), _hostTicksNow(), 0.0);
        }
        _clearNudgeState();
    }
    if (reapplyRate)
        rateSliderUsed();
}

bool MediaPlayerAVF::_abortScratchNudgeWasOnReversedLeg(bool* wasOnReversedLeg)
{
    RenderExclusion render(*this);
    bool released = false;
    if (nudgeActive_) {
        const auto holder = playerHolder();
        if (nudgeOwnsEngine_ && !hostOwnsPlayhead_ && holder && holder == nudgeHolder_.lock()) {
            holder->endScratching();
            if (wasOnReversedLeg)
                *wasOnReversedLeg = nudgeResumeReversed_;
            released = true;
        }
        _clearNudgeState();
    }
    return released;
}

void MediaPlayerAVF::_abortScratchNudge() { _abortScratchNudgeWasOnReversedLeg(nullptr); }

// ---- Holder swap

void MediaPlayerAVF::_setPlayerHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder)
{
    std::vector<std::shared_ptr<PLMoviePlayerHolder>> unpublished;   // let go after the lock
    RenderExclusion render(*this);
    const auto old = playerHolder();
    if (hostOwnsPlayhead_ && old && old != holder)
        old->endScratching();
    hostOwnsPlayhead_ = false;
    if (old != holder)
        timecode_.follow().resetForNewHolder();
    playerHolder_.publish(holder, &unpublished);
    MediaPlayerAVFAudioStage::holderInstalled(*this, old.get(), holder);
}
