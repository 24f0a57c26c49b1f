// External time and scratching: external events are targets the transport chases at a velocity
// that covers the distance within a short window; rapid ordinary seeks open an auto-scratch
// episode that chases the same way and closes after a quiet spell, restoring the rate. Every
// decision is taken under the lock; deferred stops carry the chase generation, so a newer event
// makes older timers do nothing.
#include "media/playback/player/PLMoviePlayer.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint32 kHostTimescale = 1000000000;
constexpr double kHoldTickSeconds = 0.033;
constexpr double kMaxEventGapSeconds = 0.25;
constexpr double kIntervalSmoothing = 0.18126924692201818;
constexpr double kMaxJumpSeconds = 3.2;
constexpr double kMaxVelocity = 32.0;
constexpr double kMovingVelocity = 0.05;
constexpr double kQualifyingSeekGap = 0.12;
constexpr double kSamePlaceSeconds = 0.003;

PLTime timeFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return PLTime::invalid();
    return PLTime::make(qint64(std::llround(seconds * PLMoviePlayer::kPreferredTimescale)), PLMoviePlayer::kPreferredTimescale);
}

} // namespace

void PLMoviePlayer::_startScratchHoldTimer()
{
    auto running = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(_propertyLock);
        _scratchHoldTimer = running;
        queue = _workQueue;
    }
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    std::weak_ptr<SerialQueue> weakQueue = queue;
    // Re-posts itself; stops when cancelled, when the player is gone or with its queue.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weakSelf, weakQueue, running, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (!running->load())
            return;
        if (auto self = weakSelf.lock())
            self->_scratchHoldTick();
        else
            return;
        auto q = weakQueue.lock();
        auto next = weakTick.lock();
        if (q && next && running->load())
            q->asyncAfter(kHoldTickSeconds, [next] { (*next)(); });
    };
    queue->asyncAfter(kHoldTickSeconds, [tick] { (*tick)(); });
}

// ---------------------------------------------------------------- time mode

int64_t PLMoviePlayer::timeMode() const
{
    std::lock_guard lock(_propertyLock);
    return _timeMode;
}

bool PLMoviePlayer::scratchActive() const
{
    std::lock_guard lock(_propertyLock);
    return _timeMode == 1 || _autoScratchActive;
}

void PLMoviePlayer::setTimeMode(int64_t mode)
{
    _endAutoScratchEpisodeRestoringTransport(true);
    const double r = _clock->rate();
    double newRate = 0;
    {
        std::lock_guard lock(_propertyLock);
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
        newRate = mode == 1 ? 0 : _preExternalRate;
    }
    _clock->setRate(newRate, _clock->currentTime(), _clock->calculateLoopReverseFlag());
    _settle();
    _pushScratchVinylResponse();
}

// ---------------------------------------------------------------- external events

void PLMoviePlayer::setExternalTime(double seconds) { setExternalTime(seconds, _hostTicksNow()); }

void PLMoviePlayer::setExternalTime(double seconds, uint64_t atHostTime)
{
    if (!std::isfinite(seconds))
        return;
    {
        std::lock_guard lock(_propertyLock);
        if (_timeMode != 1)
            return;
    }
    _applyExternalTimeEvent(seconds, atHostTime);
}

void PLMoviePlayer::cueExternalTime(double seconds, uint64_t atHostTime, double velocity)
{
    if (!std::isfinite(seconds) || !std::isfinite(velocity))
        return;
    const double h = PLPlaybackClock::hostSecondsForHostTime(atHostTime);
    const double v = std::clamp(velocity, -kMaxVelocity, kMaxVelocity);
    {
        std::lock_guard lock(_propertyLock);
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

void PLMoviePlayer::_applyExternalTimeEvent(double x, uint64_t atHostTime)
{
    const double h = PLPlaybackClock::hostSecondsForHostTime(atHostTime);
    const double c = _clock->timeInSecondsAtHostTime(atHostTime);
    double p = 0, v = 0, d = 0;
    bool moving = false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(_propertyLock);
        const bool had = _hasExternalEvent;
        if (had && x == _lastExternalEventTime)
            return;
        const double gap = h - _lastExternalEventHostSeconds;
        double interval = 0;
        if (had && gap > 0 && gap < kMaxEventGapSeconds)
            interval = _externalEventIntervalEMA <= 0 ? gap
                                                       : _externalEventIntervalEMA + (gap - _externalEventIntervalEMA) * kIntervalSmoothing;
        _externalEventIntervalEMA = interval;
        const double window = std::clamp(interval > 0 ? 2 * interval : 0.02, 0.012, 0.06);
        const double base = had ? c : x;
        d = x - base;
        p = base;
        if (std::fabs(d) > kMaxJumpSeconds) {
            p = x - std::copysign(kMaxJumpSeconds, d);
            d = std::copysign(kMaxJumpSeconds, d);
        }
        v = std::clamp(d / window, -kMaxVelocity, kMaxVelocity);
        moving = std::fabs(v) >= kMovingVelocity;
        if (!moving) {
            p = x;
            v = 0;
        }
        generation = ++_chaseGeneration;
        _externalVelocity = v;
        _lastExternalEventTime = x;
        _lastExternalEventHostSeconds = h;
        _hasExternalEvent = true;
        _chaseTargetTime = x;
        _chaseArrivalHostSeconds = moving ? h + d / v : 0;
    }
    _driveTransportToTime(p, v, atHostTime);
    if (moving)
        _scheduleChaseArrivalStop(generation, h + d / v);
}

void PLMoviePlayer::_driveTransportToTime(double seconds, double velocity, uint64_t atHostTime)
{
    auto b = backend();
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

void PLMoviePlayer::_scheduleChaseArrivalStop(uint64_t generation, double atHostSeconds)
{
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(_propertyLock);
        queue = _workQueue;
    }
    if (!queue)
        return;
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    queue->asyncAfter(std::max(atHostSeconds - _hostSecondsNow(), 0.0), [weakSelf, generation] {
        if (auto self = weakSelf.lock())
            self->_chaseArrivedForGeneration(generation);
    });
}

void PLMoviePlayer::_chaseArrivedForGeneration(uint64_t generation)
{
    double target = 0, early = 0;
    {
        std::lock_guard lock(_propertyLock);
        if (generation != _chaseGeneration || !(_chaseArrivalHostSeconds > 0) || !(_timeMode == 1 || _autoScratchActive))
            return;
        // A timer that wakes before the host clock reaches the arrival waits for the rest.
        early = _chaseArrivalHostSeconds - _hostSecondsNow();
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
    _clock->setRate(0, target, false, _hostTicksNow());
    if (auto b = backend())
        b->cueToTime(timeFromSeconds(target), nullptr);
}

void PLMoviePlayer::_scratchHoldTick()
{
    const uint64_t n = _hostTicksNow();
    const double h = PLPlaybackClock::hostSecondsForHostTime(n);
    bool exitDue = false, stop = false;
    double target = 0;
    {
        std::lock_guard lock(_propertyLock);
        exitDue = _autoScratchActive && h - _autoLastSeekHostSeconds > _autoScratchExitSeconds;
        const double hold = std::min(_externalHoldMaxSeconds, std::max(3 * _externalEventIntervalEMA, 0.09));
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
        _endAutoScratchEpisodeRestoringTransport(true, autoScratchExitSeconds());
        return;
    }
    if (!stop)
        return;
    _clock->setRate(0, target, false, n);
    if (auto b = backend())
        b->cueToTime(timeFromSeconds(target), nullptr);
}

// ---------------------------------------------------------------- auto-scratch

bool PLMoviePlayer::_autoScratchConsumeSeekToTime(double x)
{
    const uint64_t n = _hostTicksNow();
    const double h = PLPlaybackClock::hostSecondsForHostTime(n);
    const double c = _clock->timeInSecondsAtHostTime(n);
    const double v = _clock->effectiveRateAtHostTime(n);
    const double r = _clock->rate();
    bool overdrive = false, opened = false;
    double step = 0;
    {
        std::lock_guard lock(_propertyLock);
        if (!_autoScratchEnabled || !_loaded || _deleted || _timeMode == 1) {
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
        overdrive = gap <= 0 || std::fabs(step) / gap > _autoScratchMaxRate;
        if (!_autoScratchActive) {
            if (!(had && gap > 0 && gap < kQualifyingSeekGap)) {
                _autoQualifyingStreak = 0;
                return false;
            }
            if (v != 0 && std::fabs(x - c) < kSamePlaceSeconds)
                return false;   // already there: an ordinary seek, the streak stands
            if (_autoQualifyingStreak++ == 0)
                return false;
            _autoScratchActive = true;
            _autoPreScratchRate = r;
            _externalVelocity = 0;
            if (overdrive) {
                _hasExternalEvent = false;
            } else {
                _lastExternalEventTime = previousTime;
                _lastExternalEventHostSeconds = previousHost;
                _hasExternalEvent = true;
            }
            opened = true;
        }
    }
    if (opened) {
        if (auto s = _currentSource())
            s->setAudioPitchMode(0);
        _pushScratchVinylResponse();
    }
    if (overdrive)
        _applyOverdriveJumpToTime(x, step, n);
    else
        _applyExternalTimeEvent(x, n);
    return true;
}

void PLMoviePlayer::_applyOverdriveJumpToTime(double x, double delta, uint64_t atHostTime)
{
    const double h = PLPlaybackClock::hostSecondsForHostTime(atHostTime);
    double v = 0;
    {
        std::lock_guard lock(_propertyLock);
        const double direction = delta > 0 ? 1 : delta < 0 ? -1 : (_externalVelocity < 0 ? -1 : 1);
        v = direction * _autoScratchOverdriveRate;
        _externalVelocity = v;
        _lastExternalEventTime = x;
        _lastExternalEventHostSeconds = h;
        _hasExternalEvent = _autoScratchOverdriveRate > 0;
        _chaseArrivalHostSeconds = 0;
        ++_chaseGeneration;
    }
    _driveTransportToTime(x, v, atHostTime);
}

void PLMoviePlayer::_clearAutoScratchLocked()
{
    _autoScratchActive = false;
    _autoQualifyingStreak = 0;
    _autoHasLastSeek = false;
}

void PLMoviePlayer::_endAutoScratchEpisodeRestoringTransport(bool restore, double ifQuietForAtLeast)
{
    double preRate = 0;
    int64_t mode = 0;
    {
        std::lock_guard lock(_propertyLock);
        if (ifQuietForAtLeast > 0 && _hostSecondsNow() - _autoLastSeekHostSeconds <= ifQuietForAtLeast)
            return;
        preRate = _autoPreScratchRate;
        mode = _audioPitchMode;
        const bool wasActive = _autoScratchActive;
        _clearAutoScratchLocked();
        if (!wasActive)
            return;
    }
    if (auto s = _currentSource())
        s->setAudioPitchMode(mode);
    _pushScratchVinylResponse();
    if (!restore)
        return;
    _clock->setRate(preRate, _clock->currentTime(), _clock->calculateLoopReverseFlag());
    _settle();
}

void PLMoviePlayer::_pushScratchVinylResponse()
{
    bool on = false;
    {
        std::lock_guard lock(_propertyLock);
        on = _scratchVinylResponseEnabled && (_timeMode == 1 || _autoScratchActive);
    }
    if (auto s = _currentSource(); s && s->answersScratchVinylResponse())
        s->setScratchVinylResponse(on);
}

// ---------------------------------------------------------------- settings

double PLMoviePlayer::externalHoldMaxSeconds() const
{
    std::lock_guard lock(_propertyLock);
    return _externalHoldMaxSeconds;
}

void PLMoviePlayer::setExternalHoldMaxSeconds(double seconds)
{
    if (std::isnan(seconds))
        return;
    std::lock_guard lock(_propertyLock);
    _externalHoldMaxSeconds = std::max(0.09, seconds);
}

bool PLMoviePlayer::autoScratchOnRapidSeeks() const
{
    std::lock_guard lock(_propertyLock);
    return _autoScratchEnabled;
}

void PLMoviePlayer::setAutoScratchOnRapidSeeks(bool on)
{
    {
        std::lock_guard lock(_propertyLock);
        _autoScratchEnabled = on;
    }
    if (!on)
        _endAutoScratchEpisodeRestoringTransport(true);
}

double PLMoviePlayer::autoScratchMaxRate() const
{
    std::lock_guard lock(_propertyLock);
    return _autoScratchMaxRate;
}

void PLMoviePlayer::setAutoScratchMaxRate(double rate)
{
    if (!(rate > 0) || !std::isfinite(rate)) {
        PLLog("\t\terr: invalid auto-scratch max rate (%0.2f) in %s", rate, __func__);
        return;
    }
    std::lock_guard lock(_propertyLock);
    _autoScratchMaxRate = rate;
}

double PLMoviePlayer::autoScratchOverdriveRate() const
{
    std::lock_guard lock(_propertyLock);
    return _autoScratchOverdriveRate;
}

void PLMoviePlayer::setAutoScratchOverdriveRate(double rate)
{
    if (std::isnan(rate))
        return;
    std::lock_guard lock(_propertyLock);
    _autoScratchOverdriveRate = std::clamp(rate, 0.0, kMaxVelocity);
}

double PLMoviePlayer::autoScratchExitSeconds() const
{
    std::lock_guard lock(_propertyLock);
    return _autoScratchExitSeconds;
}

void PLMoviePlayer::setAutoScratchExitSeconds(double seconds)
{
    if (std::isnan(seconds))
        return;
    std::lock_guard lock(_propertyLock);
    _autoScratchExitSeconds = std::max(0.12, seconds);
}

bool PLMoviePlayer::scratchVinylResponseEnabled() const
{
    std::lock_guard lock(_propertyLock);
    return _scratchVinylResponseEnabled;
}

void PLMoviePlayer::setScratchVinylResponseEnabled(bool enabled)
{
    {
        std::lock_guard lock(_propertyLock);
        _scratchVinylResponseEnabled = enabled;
    }
    _pushScratchVinylResponse();
}
