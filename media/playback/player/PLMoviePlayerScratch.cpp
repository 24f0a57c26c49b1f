/*
 * Turns a stream of target times into motion of the clock and the backend: an event becomes a
 * start position and a velocity that reaches the target shortly after. setExternalTime and, once
 * an episode is open, consumeSeekToTime feed _applyExternalTimeEvent, which drives the transport
 * and books a stop for the arrival. A newer event replaces the motion, and the hold tick ends it
 * when events dry up. Decisions are copied into locals and the lock released before calling out,
 * since it is not recursive and helpers such as pushVinylResponse take it themselves.
 */
#include "media/playback/player/PLMoviePlayerScratch.h"

#include "media/playback/PLPlaybackClock.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/playback/player/PLMoviePlayerJobHost.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr qint32 kHostTimescale = 1000000000;
constexpr double kHoldTickSeconds = 0.033;
// A gap this long or longer starts the interval average afresh, so a pause between gestures is not
// taken for a slow event rate.
constexpr double kMaxEventGapSeconds = 0.25;
// Share of a new gap's difference that enters the average: at 0.020 s, a gap of 0.030 s moves it
// to about 0.0218 s.
constexpr double kIntervalSmoothing = 0.18126924692201818;
constexpr double kMaxJumpSeconds = 3.2;
constexpr double kMaxVelocity = 32.0;
constexpr double kMovingVelocity = 0.05;
constexpr double kQualifyingSeekGap = 0.12;
constexpr double kSamePlaceSeconds = 0.003;

PLTime timeFromSeconds(double seconds)
{
    // llround gives no usable result for NaN, infinity or values beyond its range, so these become
    // an invalid time before the conversion.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return PLTime::invalid();
    return PLTime::make(qint64(std::llround(seconds * PLMoviePlayer::kPreferredTimescale)), PLMoviePlayer::kPreferredTimescale);
}

} // namespace

PLMoviePlayerScratch::PLMoviePlayerScratch(PLMoviePlayerJobHost& host, std::mutex& lock, std::shared_ptr<PLPlaybackClock> clock)
    : _host(host), _lock(lock), _clock(std::move(clock))
{
}

double PLMoviePlayerScratch::_hostSecondsNow() const { return PLPlaybackClock::hostSecondsForHostTime(_host.hostTicksNow()); }

void PLMoviePlayerScratch::startHoldTimer()
{
    // The tick shares this flag, so storing false stops it even after _holdTimer has been moved
    // out.
    auto running = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard lock(_lock);
        _holdTimer = running;
    }
    const std::shared_ptr<SerialQueue> queue = _host.workQueue();
    std::weak_ptr<void> owner = _host.weakOwner();
    // Held weakly, or the tick waiting on the queue would keep that queue alive.
    std::weak_ptr<SerialQueue> weakQueue = queue;
    // Re-posts itself; stops when cancelled, when the player is gone or with its queue.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, owner, weakQueue, running, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (!running->load())
            return;
        if (auto keep = owner.lock())
            _holdTick();
        else
            return;
        // keep has gone out of scope, so the player may be gone by now; from here on only captured
        // values are used, not the job.
        auto q = weakQueue.lock();
        auto next = weakTick.lock();
        if (q && next && running->load())
            q->asyncAfter(kHoldTickSeconds, [next] { (*next)(); });
    };
    // The posted call owns the tick, while the tick knows itself only weakly: a strong reference
    // to itself would be a cycle that is never freed. Needs a work queue that still exists.
    queue->asyncAfter(kHoldTickSeconds, [tick] { (*tick)(); });
}

std::shared_ptr<std::atomic<bool>> PLMoviePlayerScratch::takeHoldTimerLocked()
{
    _autoScratchActive = false;
    // The move leaves _holdTimer empty, so a second call returns null.
    return std::move(_holdTimer);
}

void PLMoviePlayerScratch::resetForLoadLocked()
{
    _timeMode = 0;
    _externalEventIntervalEMA = _chaseArrivalHostSeconds = _preExternalRate = 0;
    _externalVelocity = _lastExternalEventTime = _lastExternalEventHostSeconds = 0;
    _hasExternalEvent = false;
    // Chase stops already queued for the movie before carry an older generation and will do
    // nothing.
    ++_chaseGeneration;
    clearAutoScratchLocked();
}

std::optional<double> PLMoviePlayerScratch::heldRateLocked() const
{
    if (_autoScratchActive)
        return _autoPreScratchRate;
    return std::nullopt;
}

bool PLMoviePlayerScratch::holdRateLocked(double rate)
{
    if (!_autoScratchActive)
        return false;
    _autoPreScratchRate = rate;   // restored when the episode ends
    return true;
}

// ---------------------------------------------------------------- time mode

int64_t PLMoviePlayerScratch::timeMode() const
{
    std::lock_guard lock(_lock);
    return _timeMode;
}

bool PLMoviePlayerScratch::scratchActive() const
{
    std::lock_guard lock(_lock);
    return _timeMode == 1 || _autoScratchActive;
}

void PLMoviePlayerScratch::setTimeMode(int64_t mode)
{
    // Must come before the rate is read: in an episode the clock runs at the chase velocity. With
    // a movie at rate 1 being scratched at -4, ending the episode first puts the clock back to 1,
    // and that is what _preExternalRate keeps.
    endAutoScratchEpisodeRestoringTransport(true);
    const double r = _clock->rate();
    double newRate = 0;
    {
        std::lock_guard lock(_lock);
        const int64_t old = _timeMode;
        _timeMode = mode;
        if (mode == old)
            return;
        _chaseArrivalHostSeconds = 0;
        ++_chaseGeneration;
        if (mode == 1) {
            _preExternalRate = r;
            _externalVelocity = 0;
            _hasExternalEvent = false;
            _externalEventIntervalEMA = 0;
        }
        // Mode 1 starts with the clock stopped, waiting for the first external time; leaving it
        // brings back the rate saved on entry.
        newRate = mode == 1 ? 0 : _preExternalRate;
    }
    _clock->setRate(newRate, _clock->currentTime(), _clock->calculateLoopReverseFlag());
    _host.settle();
    pushVinylResponse();
}

// ---------------------------------------------------------------- external events

void PLMoviePlayerScratch::setExternalTime(double seconds, uint64_t atHostTime)
{
    if (!std::isfinite(seconds))
        return;
    {
        std::lock_guard lock(_lock);
        if (_timeMode != 1)
            return;
    }
    _applyExternalTimeEvent(seconds, atHostTime);
}

// Places the transport at the time given and lets it run at the caller's velocity, with no chase
// and so no arrival stop: until the next event, the hold tick is what halts it. Unlike in
// _applyExternalTimeEvent, the same time sent again still counts as an event and renews the hold.
void PLMoviePlayerScratch::cueExternalTime(double seconds, uint64_t atHostTime, double velocity)
{
    if (!std::isfinite(seconds) || !std::isfinite(velocity))
        return;
    const double h = PLPlaybackClock::hostSecondsForHostTime(atHostTime);
    const double v = std::clamp(velocity, -kMaxVelocity, kMaxVelocity);
    {
        std::lock_guard lock(_lock);
        if (_timeMode != 1)
            return;
        const double gap = h - _lastExternalEventHostSeconds;
        if (_hasExternalEvent && gap > 0 && gap < kMaxEventGapSeconds)
            _externalEventIntervalEMA = _externalEventIntervalEMA <= 0
                                            ? gap
                                            : _externalEventIntervalEMA + (gap - _externalEventIntervalEMA) * kIntervalSmoothing;
        else
            _externalEventIntervalEMA = 0;
        _externalVelocity = v;
        _lastExternalEventTime = seconds;
        _lastExternalEventHostSeconds = h;
        _hasExternalEvent = true;
        _chaseArrivalHostSeconds = 0;
        ++_chaseGeneration;
    }
    _driveTransportToTime(seconds, v, atHostTime);
}

// Works out the velocity that takes the clock from where it is to x within about two event
// intervals. With events 0.016 s apart the window is 0.032 s; a clock at 10.000 and a target of
// 10.064 give velocity 2 and an arrival 0.032 s after the event.
void PLMoviePlayerScratch::_applyExternalTimeEvent(double x, uint64_t atHostTime)
{
    const double h = PLPlaybackClock::hostSecondsForHostTime(atHostTime);
    const double c = _clock->timeInSecondsAtHostTime(atHostTime);
    double p = 0, v = 0, d = 0;
    bool moving = false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(_lock);
        const bool had = _hasExternalEvent;
        // Returns before the event time is renewed, so a hand that rests while still sending the
        // same time does not put off the hold tick.
        if (had && x == _lastExternalEventTime)
            return;
        const double gap = h - _lastExternalEventHostSeconds;
        double interval = 0;
        if (had && gap > 0 && gap < kMaxEventGapSeconds)
            interval = _externalEventIntervalEMA <= 0 ? gap
                                                       : _externalEventIntervalEMA + (gap - _externalEventIntervalEMA) * kIntervalSmoothing;
        _externalEventIntervalEMA = interval;
        // Until an interval is known the window is 0.02 s; the bounds keep very dense events from
        // giving wild velocities and sparse ones from making the chase lag.
        const double window = std::clamp(interval > 0 ? 2 * interval : 0.02, 0.012, 0.06);
        // The first event has no motion to continue, so the distance is zero and the transport is
        // simply cued to x.
        const double base = had ? c : x;
        d = x - base;
        p = base;
        // A far target is approached from 3.2 s away instead of across the whole distance: from 10
        // to 20, the clock starts at 16.8 and covers the rest.
        if (std::fabs(d) > kMaxJumpSeconds) {
            p = x - std::copysign(kMaxJumpSeconds, d);
            d = std::copysign(kMaxJumpSeconds, d);
        }
        v = std::clamp(d / window, -kMaxVelocity, kMaxVelocity);
        moving = std::fabs(v) >= kMovingVelocity;
        if (!moving) {
            // Too slow to count as motion: go straight to the target, so that the small remaining
            // distance is not lost.
            p = x;
            v = 0;
        }
        generation = ++_chaseGeneration;
        _externalVelocity = v;
        _lastExternalEventTime = x;
        _lastExternalEventHostSeconds = h;
        _hasExternalEvent = true;
        _chaseTargetTime = x;
        // Uses d / v, not the window, because the velocity may have been clamped: 3.2 s at 32
        // takes 0.1 s, however short the window. Both have the same sign, so the arrival lies
        // after h.
        _chaseArrivalHostSeconds = moving ? h + d / v : 0;
    }
    _driveTransportToTime(p, v, atHostTime);
    if (moving)
        _scheduleChaseArrivalStop(generation, h + d / v);
}

// Moves clock and backend together, with the same position and host time when running so that both
// start from one anchor. Below kMovingVelocity the clock is stopped and the backend cued instead.
void PLMoviePlayerScratch::_driveTransportToTime(double seconds, double velocity, uint64_t atHostTime)
{
    auto b = _host.currentBackend();
    if (std::fabs(velocity) >= kMovingVelocity) {
        _clock->setRate(velocity, seconds, false, atHostTime);
        if (b)
            b->setRate(velocity, timeFromSeconds(seconds), PLTime::make(qint64(atHostTime), kHostTimescale));
    } else {
        _clock->setRate(0, seconds, false, atHostTime);
        if (b)
            b->cueToTime(timeFromSeconds(seconds), nullptr);
    }
}

void PLMoviePlayerScratch::_scheduleChaseArrivalStop(uint64_t generation, double atHostSeconds)
{
    const std::shared_ptr<SerialQueue> queue = _host.workQueue();
    if (!queue)
        return;
    queue->asyncAfter(std::max(atHostSeconds - _hostSecondsNow(), 0.0), [this, owner = _host.weakOwner(), generation] {
        if (auto keep = owner.lock())
            _chaseArrivedForGeneration(generation);
    });
}

// Stops the transport exactly on the target, unless a newer event, a seek or a mode change has
// raised the generation since the stop was booked.
void PLMoviePlayerScratch::_chaseArrivedForGeneration(uint64_t generation)
{
    double target = 0, early = 0;
    {
        std::lock_guard lock(_lock);
        // The mode and episode test is needed as well: clearing an episode does not raise the
        // generation, and a stop left over from it must not halt the restored playback.
        if (generation != _chaseGeneration || !(_chaseArrivalHostSeconds > 0) || !(_timeMode == 1 || _autoScratchActive))
            return;
        // A timer that wakes before the host clock reaches the arrival waits for the rest.
        early = _chaseArrivalHostSeconds - _hostSecondsNow();
        // The microsecond of tolerance keeps rounding from booking yet another timer for
        // practically no time. Clearing the velocity here also leaves the hold tick nothing to
        // stop.
        if (early <= 1e-6) {
            target = _chaseTargetTime;
            _externalVelocity = 0;
            _chaseArrivalHostSeconds = 0;
        }
    }
    if (early > 1e-6) {
        _scheduleChaseArrivalStop(generation, _hostSecondsNow() + early);
        return;
    }
    _clock->setRate(0, target, false, _host.hostTicksNow());
    if (auto b = _host.currentBackend())
        b->cueToTime(timeFromSeconds(target), nullptr);
}

void PLMoviePlayerScratch::_holdTick()
{
    const uint64_t n = _host.hostTicksNow();
    const double h = PLPlaybackClock::hostSecondsForHostTime(n);
    bool exitDue = false, stop = false;
    double target = 0;
    {
        std::lock_guard lock(_lock);
        exitDue = _autoScratchActive && h - _autoLastSeekHostSeconds > _autoScratchExitSeconds;
        // Waits three event intervals, but at least 0.09 s and at most the set maximum. With the
        // default of 0.2 s, intervals of 0.016, 0.05 and 0.1 s give holds of 0.09, 0.15 and 0.2 s.
        const double hold = std::min(_externalHoldMaxSeconds, std::max(3 * _externalEventIntervalEMA, 0.09));
        // A chase still short of its arrival is left to finish; an episode due to end is not
        // stopped first, as its end sets the transport anyway.
        stop = (_timeMode == 1 || _autoScratchActive) && !exitDue && _hasExternalEvent && _externalVelocity != 0
               && h - _lastExternalEventHostSeconds > hold && h > _chaseArrivalHostSeconds;
        if (stop) {
            _externalVelocity = 0;
            _chaseArrivalHostSeconds = 0;
            ++_chaseGeneration;
        }
        target = _lastExternalEventTime;
    }
    if (exitDue) {
        // The quiet time is passed on to be tested again under the lock: a seek that came in after
        // the lock was released above keeps the episode open.
        endAutoScratchEpisodeRestoringTransport(true, autoScratchExitSeconds());
        return;
    }
    if (!stop)
        return;
    _clock->setRate(0, target, false, n);
    if (auto b = _host.currentBackend())
        b->cueToTime(timeFromSeconds(target), nullptr);
}

void PLMoviePlayerScratch::seekClockToTime(double seconds)
{
    bool external = false, chaseInFlight = false;
    {
        std::lock_guard lock(_lock);
        external = _timeMode == 1;
        if (external) {
            chaseInFlight = _chaseArrivalHostSeconds > 0;
            // Recorded as the last event too, so a hold stop goes to the new place and not back to
            // the old one.
            _lastExternalEventTime = _chaseTargetTime = seconds;
            _chaseArrivalHostSeconds = 0;
            ++_chaseGeneration;
            if (chaseInFlight)
                _externalVelocity = 0;
        }
    }
    if (external && chaseInFlight)
        _clock->setRate(0, seconds, false);
    else
        _clock->seekToTime(seconds);
}

// ---------------------------------------------------------------- auto-scratch

bool PLMoviePlayerScratch::consumeSeekToTime(double x)
{
    // Sorts a seek into ordinary or scratching. Outside an episode two quick gaps in a row are
    // needed: with a paused movie, seeks at 0, 50 and 100 ms to 10.0, 10.1 and 10.2 are ordinary,
    // ordinary, and then the one that opens the episode. Within an episode each seek is consumed,
    // whatever its gap.
    const uint64_t n = _host.hostTicksNow();
    const double h = PLPlaybackClock::hostSecondsForHostTime(n);
    const double c = _clock->timeInSecondsAtHostTime(n);
    const double v = _clock->effectiveRateAtHostTime(n);
    const double r = _clock->rate();
    bool overdrive = false, opened = false;
    double step = 0;
    {
        std::lock_guard lock(_lock);
        if (!_autoScratchEnabled || !_host.playableLocked() || _timeMode == 1) {
            // Forgetting the last seek makes the next one a first seek again, so a streak cannot
            // reach across a spell in which scratching was not possible.
            _autoHasLastSeek = false;
            _autoQualifyingStreak = 0;
            return false;
        }
        const double gap = h - _autoLastSeekHostSeconds;
        step = x - _autoLastSeekTime;
        const bool had = _autoHasLastSeek;
        const double previousTime = _autoLastSeekTime, previousHost = _autoLastSeekHostSeconds;
        _autoLastSeekTime = x;
        _autoLastSeekHostSeconds = h;
        _autoHasLastSeek = true;
        // Testing the gap first avoids a division by zero. A step of 5 s within 0.05 s is a rate
        // of 100, over the default limit of 48, and is jumped to instead of chased.
        overdrive = gap <= 0 || std::fabs(step) / gap > _autoScratchMaxRate;
        if (!_autoScratchActive) {
            if (!(had && gap > 0 && gap < kQualifyingSeekGap)) {
                _autoQualifyingStreak = 0;
                return false;
            }
            if (v != 0 && std::fabs(x - c) < kSamePlaceSeconds)
                return false;   // already there: an ordinary seek, the streak stands
            // Back to the very time of the seek before (a cue point hit again and again): a jump,
            // not a scratch. As the episode's first event it would be dropped as no motion, and
            // the movie left wherever it had got to.
            if (had && step == 0)
                return false;
            if (_autoQualifyingStreak++ == 0)
                return false;
            _autoScratchActive = true;
            // This rate was read before the episode touched the clock, so it is the one to go back
            // to.
            _autoPreScratchRate = r;
            _externalVelocity = 0;
            if (overdrive) {
                _hasExternalEvent = false;
            } else {
                // The seek before stands in as the episode's first event, so this one already has
                // an interval and is chased from the clock's position instead of being cued.
                _lastExternalEventTime = previousTime;
                _lastExternalEventHostSeconds = previousHost;
                _hasExternalEvent = true;
            }
            opened = true;
        }
    }
    if (opened) {
        // Holds for the episode only; its end sets the player's own pitch mode again.
        if (auto s = _host.currentAudioSource())
            s->setAudioPitchMode(0);
        pushVinylResponse();
    }
    if (overdrive)
        _applyOverdriveJumpToTime(x, step, n);
    else
        _applyExternalTimeEvent(x, n);
    return true;
}

// Lands on x at once and runs on at the overdrive rate in the direction of the jump, or of the
// last motion when the step is zero. No arrival is set, so if no further seek comes the hold tick
// brings the transport back to x.
void PLMoviePlayerScratch::_applyOverdriveJumpToTime(double x, double delta, uint64_t atHostTime)
{
    const double h = PLPlaybackClock::hostSecondsForHostTime(atHostTime);
    double v = 0;
    {
        std::lock_guard lock(_lock);
        const double direction = delta > 0 ? 1 : delta < 0 ? -1 : (_externalVelocity < 0 ? -1 : 1);
        v = direction * _autoScratchOverdriveRate;
        _externalVelocity = v;
        _lastExternalEventTime = x;
        _lastExternalEventHostSeconds = h;
        // With an overdrive rate of 0 the jump is a plain cue, and the next chased event starts
        // afresh from its own target.
        _hasExternalEvent = _autoScratchOverdriveRate > 0;
        _chaseArrivalHostSeconds = 0;
        ++_chaseGeneration;
    }
    _driveTransportToTime(x, v, atHostTime);
}

void PLMoviePlayerScratch::clearAutoScratchLocked()
{
    _autoScratchActive = false;
    _autoQualifyingStreak = 0;
    _autoHasLastSeek = false;
}

// Closes the episode, gives the audio source its pitch mode back and, with restore, sets the clock
// to the held rate at its present position. Without restore the transport is left to the caller. A
// positive ifQuietForAtLeast makes the call do nothing while the last seek is that recent.
void PLMoviePlayerScratch::endAutoScratchEpisodeRestoringTransport(bool restore, double ifQuietForAtLeast)
{
    double preRate = 0;
    int64_t mode = 0;
    {
        std::lock_guard lock(_lock);
        if (ifQuietForAtLeast > 0 && _hostSecondsNow() - _autoLastSeekHostSeconds <= ifQuietForAtLeast)
            return;
        preRate = _autoPreScratchRate;
        mode = _host.audioPitchModeLocked();
        const bool wasActive = _autoScratchActive;
        // Done even when no episode is open, so a half-built streak is dropped as well.
        clearAutoScratchLocked();
        if (!wasActive)
            return;
    }
    if (auto s = _host.currentAudioSource())
        s->setAudioPitchMode(mode);
    // Only after the clearing above, since the response is worked out from the episode flag.
    pushVinylResponse();
    if (!restore)
        return;
    _clock->setRate(preRate, _clock->currentTime(), _clock->calculateLoopReverseFlag());
    _host.settle();
}

// Recomputes the state instead of being told it, so it can be called after a change of mode,
// episode or setting in the same way.
void PLMoviePlayerScratch::pushVinylResponse()
{
    bool on = false;
    {
        std::lock_guard lock(_lock);
        on = _scratchVinylResponseEnabled && (_timeMode == 1 || _autoScratchActive);
    }
    if (auto s = _host.currentAudioSource(); s && s->answersScratchVinylResponse())
        s->setScratchVinylResponse(on);
}

// ---------------------------------------------------------------- settings

double PLMoviePlayerScratch::externalHoldMaxSeconds() const
{
    std::lock_guard lock(_lock);
    return _externalHoldMaxSeconds;
}

void PLMoviePlayerScratch::setExternalHoldMaxSeconds(double seconds)
{
    if (std::isnan(seconds))
        return;
    std::lock_guard lock(_lock);
    // The floor equals the shortest hold in _holdTick. Infinity is accepted and lifts the cap,
    // leaving three event intervals as the limit.
    _externalHoldMaxSeconds = std::max(0.09, seconds);
}

bool PLMoviePlayerScratch::autoScratchOnRapidSeeks() const
{
    std::lock_guard lock(_lock);
    return _autoScratchEnabled;
}

void PLMoviePlayerScratch::setAutoScratchOnRapidSeeks(bool on)
{
    {
        std::lock_guard lock(_lock);
        _autoScratchEnabled = on;
    }
    // Outside the block above because ending the episode takes the lock itself. A scratch under
    // way is cut off and its rate restored.
    if (!on)
        endAutoScratchEpisodeRestoringTransport(true);
}

double PLMoviePlayerScratch::autoScratchMaxRate() const
{
    std::lock_guard lock(_lock);
    return _autoScratchMaxRate;
}

void PLMoviePlayerScratch::setAutoScratchMaxRate(double rate)
{
    // Written as !(rate > 0) so that NaN is refused along with zero and negative rates; the
    // earlier value stays.
    if (!(rate > 0) || !std::isfinite(rate)) {
        PLLog("\t\terr: invalid auto-scratch max rate (%0.2f) in %s", rate, __func__);
        return;
    }
    std::lock_guard lock(_lock);
    _autoScratchMaxRate = rate;
}

double PLMoviePlayerScratch::autoScratchOverdriveRate() const
{
    std::lock_guard lock(_lock);
    return _autoScratchOverdriveRate;
}

void PLMoviePlayerScratch::setAutoScratchOverdriveRate(double rate)
{
    // clamp would let NaN through and it would end up as a clock rate, so it is dropped here.
    if (std::isnan(rate))
        return;
    std::lock_guard lock(_lock);
    _autoScratchOverdriveRate = std::clamp(rate, 0.0, kMaxVelocity);
}

double PLMoviePlayerScratch::autoScratchExitSeconds() const
{
    std::lock_guard lock(_lock);
    return _autoScratchExitSeconds;
}

void PLMoviePlayerScratch::setAutoScratchExitSeconds(double seconds)
{
    if (std::isnan(seconds))
        return;
    std::lock_guard lock(_lock);
    // The floor matches kQualifyingSeekGap: seeks close enough together to open an episode do not
    // let it run out between them.
    _autoScratchExitSeconds = std::max(0.12, seconds);
}

bool PLMoviePlayerScratch::scratchVinylResponseEnabled() const
{
    std::lock_guard lock(_lock);
    return _scratchVinylResponseEnabled;
}

void PLMoviePlayerScratch::setScratchVinylResponseEnabled(bool enabled)
{
    {
        std::lock_guard lock(_lock);
        _scratchVinylResponseEnabled = enabled;
    }
    // Takes effect at once, even in the middle of a scratch.
    pushVinylResponse();
}
