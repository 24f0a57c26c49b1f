/*
 * Gives the list its current time, from its own timer or from the sync time that follow_ holds,
 * and keeps the pause, end and span state around it. noteEnd raises reachedEnd_; resuming, a new
 * loop mode or leaveEnd lowers it with an exchange, so only one caller acts on each arrival at the
 * end. The slider span, marks and envelope share spanLock_.
 */
#include "plugins/cues/models/CuesTransport.h"

#include "control/routing/TimeCodeClockReceiver.h"
#include "plugins/cues/models/CuesClockFollow.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CuesEngineNotifications.h"

#include <algorithm>
#include <cmath>

namespace {
bool isFiniteValue(double v) { return std::isfinite(v); }
} // namespace

CuesTransport::CuesTransport(CuesEngine& engine, CuesClockFollow& follow, const PLPlaybackClock::HostTickSource& hostClock)
    : engine_(engine)
    , follow_(follow)
    , timeCalc_(hostClock ? std::make_shared<PLPlaybackClock>(hostClock) : std::make_shared<PLPlaybackClock>())
{
    timeCalc_->setLoopMode(PLPlaybackClock::LoopModeLoop);
}

std::int64_t CuesTransport::loopMode() const { return timeCalc_ ? timeCalc_->loopMode() : 1; }

void CuesTransport::setLoopMode(std::int64_t mode)
{
    if (mode != PLPlaybackClock::LoopModeLoop && mode != PLPlaybackClock::LoopModeStop)
        mode = PLPlaybackClock::LoopModeStop;
    timeCalc_->setLoopMode(mode);
    // A list standing at its end is released by a mode change; one paused elsewhere stays paused.
    if (reachedEnd_.exchange(false))
        engine_.setPaused(false);
    engine_.notifier().refreshInspector();
}

void CuesTransport::setRunningRate(double rate)
{
    // A paused timer takes the rate when it resumes.
    if (!paused())
        timeCalc_->setRate(rate);
}

void CuesTransport::setPaused(bool paused)
{
    paused_.store(paused);
    if (paused) {
        timeCalc_->setRate(0);
        return;
    }
    // Resuming at the end of a list that does not loop starts over from the start time. The
    // exchange comes first in the condition, so the flag is lowered in loop mode too, where no
    // seek follows.
    if (reachedEnd_.exchange(false) && loopMode() != PLPlaybackClock::LoopModeLoop)
        timeCalc_->seekToTime(engine_.startTime());
    // The pause left the timer at rate 0, so the rate has to be set again for it to run.
    engine_.updateTimeCalcRate();
}

void CuesTransport::timeSliderUsed(double v)
{
    if (!isFiniteValue(v))
        return;
    if (loopMode() != PLPlaybackClock::LoopModeLoop)
        leaveEnd(true);
    // While slaved, tickTime overwrites the sync time from the source on each running tick, so a
    // value set here would not last.
    if (!engine_.slaveToSync())
        follow_.setSyncTime(v);
    // currentTime_ still holds the time of the last tick or jump, so this asks for an update only
    // when the slider moves back.
    if (v < currentTime_.load())
        engine_.setPublishedCuesNeedsUpdate();
    timeCalc_->seekToTime(v);
}

void CuesTransport::syncButtonUsed()
{
    if (loopMode() != PLPlaybackClock::LoopModeLoop)
        leaveEnd(true);
    // With an outside clock the list goes to the source's time plus the offset: 12 with an offset
    // of -2 gives 10. Without one it returns to 0.
    const double v = engine_.timeCodeClockReceiverMode() != TimeCodeClockReceiver::TimeModeNone
                         ? follow_.sourceSyncTime() + engine_.syncOffset()
                         : 0.0;
    follow_.setSyncTime(v);
    engine_.setPublishedCuesNeedsUpdate();
    timeCalc_->seekToTime(v);
}

// Undoes the pause noteEnd set. Unlike setPaused it does not seek to the start time, because the
// callers here seek to a time of their own right after. Does nothing when the list is not at its
// end.
void CuesTransport::leaveEnd(bool retime)
{
    if (!reachedEnd_.exchange(false))
        return;
    redrawCount_.store(50);
    paused_.store(false);
    if (retime)
        engine_.updateTimeCalcRate();
    engine_.notifier().post(CuesEngineNotifications::PauseChanged);
}

void CuesTransport::seekForJump(double t)
{
    if (engine_.timeCodeClockReceiverMode() == TimeCodeClockReceiver::TimeModeNone)
        timeCalc_->seekToTime(t);
    else
        follow_.setSyncTime(t);
    // Stored at once, so readers see the jump's time without waiting for the next tick.
    currentTime_.store(t);
}

std::optional<double> CuesTransport::tickTime(std::int64_t mode)
{
    double t;
    if (mode != TimeCodeClockReceiver::TimeModeNone) {
        // A paused list on an outside clock has no time to play. The own timer needs no such test,
        // as its rate is 0 while paused.
        if (paused())
            return std::nullopt;
        if (engine_.slaveToSync())
            follow_.setSyncTime(follow_.sourceSyncTime() + engine_.syncOffset());
        t = follow_.syncTime();
        const double M = sliderMaxRange();
        // Wraps into 0 … M: with M = 60, t = 130 gives 10 and t = -5 gives 55, because floor
        // rounds down. The M > 0 test keeps an empty span from dividing by zero.
        if (loopMode() == PLPlaybackClock::LoopModeLoop && M > 0)
            t = t - std::floor(t / M) * M;
    } else {
        t = timeCalc_->calculateCurrentTimeInSeconds();
    }
    // A time that is not finite ends the tick here and leaves currentTime_ at its last good value.
    if (!isFiniteValue(t))
        return std::nullopt;
    currentTime_.store(t);
    return t;
}

void CuesTransport::noteEnd(std::int64_t mode)
{
    if (mode != TimeCodeClockReceiver::TimeModeNone || reachedEnd())
        return;
    const double normalized = timeCalc_->calculateNormalizedCurrentTime();
    const std::int64_t loop = loopMode();
    // The rate must be above 0, so a stopped timer placed on the end does not count as having
    // arrived there.
    if (loop != PLPlaybackClock::LoopModeLoop && timeCalc_->rate() > 0 && normalized == 1.0) {
        reachedEnd_.store(true);
        paused_.store(true);
        engine_.notifier().post(CuesEngineNotifications::PauseChanged);
    } else if (loop == PLPlaybackClock::LoopModeLoop && timeCalc_->rate() == 0 && normalized == 1.0) {
        // In loop mode only the flag is raised: the pause state stays as it is and no notice is
        // posted.
        reachedEnd_.store(true);
    }
}

// ---------------------------------------------------------------- the span

double CuesTransport::sliderMinRange() const
{
    std::lock_guard g(spanLock_);
    return sliderMin_;
}

double CuesTransport::sliderMaxRange() const
{
    std::lock_guard g(spanLock_);
    return sliderMax_;
}

QList<double> CuesTransport::sliderMarkValues() const
{
    std::lock_guard g(spanLock_);
    return marks_;
}

void CuesTransport::setEnvelope(double minEnv, double maxEnv)
{
    if (!isFiniteValue(minEnv) || !isFiniteValue(maxEnv))
        return;
    {
        // The lock is let go before the notice is posted, so an observer can read the range back
        // from within it.
        std::lock_guard g(spanLock_);
        envelopeSet_ = true;
        envMin_ = std::min(minEnv, maxEnv);
        envMax_ = std::max(minEnv, maxEnv);
    }
    engine_.notifier().post(CuesEngineNotifications::SliderChanged);
}

std::pair<double, double> CuesTransport::envelopeRange() const
{
    std::lock_guard g(spanLock_);
    // Until an envelope is set the whole slider span stands in for it. Both ends are read under
    // one lock, so they belong together, which separate calls to envelopeMin and envelopeMax
    // cannot promise.
    return envelopeSet_ ? std::pair(envMin_, envMax_) : std::pair(sliderMin_, sliderMax_);
}

double CuesTransport::envelopeMin() const
{
    std::lock_guard g(spanLock_);
    return envelopeSet_ ? envMin_ : sliderMin_;
}

double CuesTransport::envelopeMax() const
{
    std::lock_guard g(spanLock_);
    return envelopeSet_ ? envMax_ : sliderMax_;
}

void CuesTransport::setSpanStart(double t)
{
    {
        std::lock_guard g(spanLock_);
        sliderMin_ = t;
    }
    timeCalc_->setStartTime(t);
}

void CuesTransport::setSpan(bool empty, double lo, double hi, QList<double> marks)
{
    // Without cues the timer keeps its former start and end; only the slider's span is reset.
    if (!empty) {
        timeCalc_->setStartTime(lo);
        timeCalc_->setEndTime(std::max(hi, lo));
    }
    std::lock_guard g(spanLock_);
    sliderMin_ = empty ? 0 : lo;
    sliderMax_ = hi;
    marks_ = std::move(marks);
    // The envelope is drawn into the new span: 5 … 50 in a span of 10 … 40 becomes 10 … 40, and 60
    // … 80 shrinks to 40 … 40. The inner max keeps the upper bound from falling below the lower
    // one, which std::clamp requires.
    if (envelopeSet_) {
        envMin_ = std::clamp(envMin_, sliderMin_, std::max(sliderMin_, sliderMax_));
        envMax_ = std::clamp(envMax_, sliderMin_, std::max(sliderMin_, sliderMax_));
    }
}
