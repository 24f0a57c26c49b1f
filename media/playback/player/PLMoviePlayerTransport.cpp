// The transport face of the player: rate, seeking, in and out points with keyframe snapping,
// loops, the frame pull and the realigns that keep the backend on the clock.
#include "media/playback/player/PLMoviePlayer.h"

#include "platform/basics/PLHandOffRing.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <cmath>

namespace {

constexpr qint32 kHostTimescale = 1000000000;
constexpr double kPlayToEndDebounceSeconds = 0.25;

PLTime timeFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return PLTime::invalid();
    return PLTime::make(qint64(std::llround(seconds * PLMoviePlayer::kPreferredTimescale)), PLMoviePlayer::kPreferredTimescale);
}

bool isNumeric(const PLTime& t) { return t.isValid() && std::isfinite(t.seconds()); }

bool timesEqual(const PLTime& a, const PLTime& b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    return (__int128)a.value * b.timescale == (__int128)b.value * a.timescale;
}

// Whether a frame shown from `pts` for `duration` seconds (0: unknown) belongs to [start, end]
// while the clock shows `shown`. The slack absorbs the rounding of frame times: a frame that ends
// exactly at the in point does not belong, nor one that starts at the out point unless the clock
// stands there (a play-once clamp).
bool frameMeetsRange(double pts, double duration, double start, double end, double shown)
{
    constexpr double slack = 1e-4;
    if (pts > end + slack || (pts >= end - slack && shown < end - slack && end - start > slack))
        return false;
    return duration > 0 ? pts + duration > start + slack : pts >= start - slack;
}

} // namespace

// ---------------------------------------------------------------- rate

double PLMoviePlayer::rate() const
{
    {
        std::lock_guard lock(_propertyLock);
        if (_autoScratchActive)
            return _autoPreScratchRate;
    }
    return _clock->rate();
}

void PLMoviePlayer::setRate(double rate)
{
    {
        std::lock_guard lock(_propertyLock);
        if (_autoScratchActive) {
            _autoPreScratchRate = rate;   // restored when the episode ends
            return;
        }
    }
    _clock->setRate(rate);
    _settle();
}

double PLMoviePlayer::effectiveRate() const { return _clock->effectiveRateAtHostTime(_hostTicksNow()); }

void PLMoviePlayer::play()
{
    _endAutoScratchEpisodeRestoringTransport(true);
    _clock->play();
    _settle();
}

void PLMoviePlayer::pause()
{
    _endAutoScratchEpisodeRestoringTransport(true);
    _clock->pause();
    _settle();
}

// ---------------------------------------------------------------- time

PLTime PLMoviePlayer::currentTime() const { return timeFromSeconds(_clock->currentTime()); }

double PLMoviePlayer::currentTimeInSeconds() const { return _clock->calculateCurrentTimeInSeconds(); }

double PLMoviePlayer::normalizedCurrentTime() const { return _clock->calculateNormalizedCurrentTime(); }

void PLMoviePlayer::seekToTime(PLTime time)
{
    if (!isNumeric(time)) {
        PLLog("\t\terr: non-numeric seek time in %s", __func__);
        return;
    }
    _endAutoScratchEpisodeRestoringTransport(true);
    _seekClockToTime(time.seconds());
    _settle();
}

void PLMoviePlayer::seekToTimeInSeconds(double seconds)
{
    if (_autoScratchConsumeSeekToTime(seconds))
        return;
    _seekClockToTime(seconds);
    _settle();
}

void PLMoviePlayer::_seekClockToTime(double seconds)
{
    bool external = false, chaseInFlight = false;
    {
        std::lock_guard lock(_propertyLock);
        external = _timeMode == 1;
        if (external) {
            chaseInFlight = _chaseArrivalHostSeconds > 0;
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

// ---------------------------------------------------------------- in and out points

PLTime PLMoviePlayer::startTime() const
{
    std::lock_guard lock(_propertyLock);
    return _startCMTime;
}

PLTime PLMoviePlayer::endTime() const
{
    std::lock_guard lock(_propertyLock);
    return _endCMTime;
}

void PLMoviePlayer::setStartTime(PLTime time)
{
    const PLTime s = _snapTimeToKeyframe(time);
    PLTime end;
    {
        std::lock_guard lock(_propertyLock);
        end = _endCMTime;
        if (isNumeric(s) && timesEqual(s, _startCMTime))
            return;
        if (!(isNumeric(s) && s.seconds() >= 0 && s.seconds() <= end.seconds())) {
            PLLog("\t\terr: invalid start time (%0.2f, end is %0.2f) in %s", s.seconds(), end.seconds(), __func__);
            return;
        }
    }
    _endAutoScratchEpisodeRestoringTransport(true);
    {
        std::lock_guard lock(_propertyLock);
        _startCMTime = s;
    }
    _clock->setStartTime(s.seconds());
    _settle();
}

void PLMoviePlayer::setEndTime(PLTime time)
{
    {
        std::lock_guard lock(_propertyLock);
        const PLTime start = _startCMTime;
        if (isNumeric(time) && timesEqual(time, _endCMTime))
            return;
        if (!(isNumeric(time) && time.seconds() >= start.seconds())) {
            PLLog("\t\terr: invalid end time (%0.2f, start is %0.2f) in %s", time.seconds(), start.seconds(), __func__);
            return;
        }
    }
    _endAutoScratchEpisodeRestoringTransport(true);
    {
        std::lock_guard lock(_propertyLock);
        _endCMTime = time;
    }
    _clock->setEndTime(time.seconds());
    _settle();
}

double PLMoviePlayer::startTimeInSeconds() const { return _clock->startTime(); }

double PLMoviePlayer::endTimeInSeconds() const { return _clock->endTime(); }

void PLMoviePlayer::setStartTimeInSeconds(double seconds) { setStartTime(timeFromSeconds(seconds)); }

void PLMoviePlayer::setEndTimeInSeconds(double seconds) { setEndTime(timeFromSeconds(seconds)); }

PLTimeRange PLMoviePlayer::playbackRange() const
{
    std::lock_guard lock(_propertyLock);
    return PLTimeRange{_startCMTime, _endCMTime - _startCMTime};
}

void PLMoviePlayer::setPlaybackRange(const PLTimeRange& range)
{
    const PLTime s = _snapTimeToKeyframe(range.start);
    const PLTime e = range.start + range.duration;
    {
        std::lock_guard lock(_propertyLock);
        if (isNumeric(s) && isNumeric(e) && timesEqual(s, _startCMTime) && timesEqual(e, _endCMTime))
            return;
        const bool ok = isNumeric(s) && range.duration.isValid() && range.duration.value >= 0 && isNumeric(e)
                        && s.seconds() >= 0 && e.seconds() >= s.seconds();
        if (!ok) {
            PLLog("\t\terr: invalid playback range in %s", __func__);
            return;
        }
    }
    _endAutoScratchEpisodeRestoringTransport(true);
    {
        std::lock_guard lock(_propertyLock);
        _startCMTime = s;
        _endCMTime = e;
    }
    // Order the clock's changes so that its range is never inverted on the way.
    if (_clock->startTime() > e.seconds()) {
        _clock->setStartTime(s.seconds());
        _clock->setEndTime(e.seconds());
    } else {
        _clock->setEndTime(e.seconds());
        _clock->setStartTime(s.seconds());
    }
    _settle();
}

bool PLMoviePlayer::snapsInOutPointsToVideoKeyframes() const
{
    std::lock_guard lock(_propertyLock);
    return _snapToKeyframes;
}

void PLMoviePlayer::setSnapsInOutPointsToVideoKeyframes(bool snap)
{
    bool known = false;
    {
        std::lock_guard lock(_propertyLock);
        _snapToKeyframes = snap;
        known = !_videoKeyframeTimes.isEmpty();
    }
    if (!snap)
        return;
    if (known)
        _resnapInOutPoints();
    else
        _requestKeyframeTimesIfNeeded();
}

QList<PLTime> PLMoviePlayer::videoKeyframeTimes() const
{
    std::lock_guard lock(_propertyLock);
    return _videoKeyframeTimes;
}

PLTime PLMoviePlayer::_snapTimeToKeyframe(PLTime time) const
{
    QList<PLTime> k;
    {
        std::lock_guard lock(_propertyLock);
        if (!_snapToKeyframes || _videoKeyframeTimes.isEmpty() || !isNumeric(time))
            return time;
        k = _videoKeyframeTimes;
    }
    const double t = time.seconds();
    qsizetype lo = 0, hi = k.size();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (t > k[mid].seconds())
            lo = mid + 1;
        else
            hi = mid;
    }
    const qsizetype i = lo;
    PLTime candidate = i == k.size() ? k.last() : k[i];
    if (i > 0 && std::fabs(t - k[i - 1].seconds()) < std::fabs(candidate.seconds() - t))
        candidate = k[i - 1];
    return candidate;
}

void PLMoviePlayer::_resnapInOutPoints()
{
    if (isMainThread()) {
        setPlaybackRange(playbackRange());
        return;
    }
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    runOnMain([weakSelf] {
        if (auto self = weakSelf.lock())
            self->setPlaybackRange(self->playbackRange());
    });
}

void PLMoviePlayer::_requestKeyframeTimesIfNeeded()
{
    std::shared_ptr<PLMoviePlayerBackend> backend;
    uint64_t generation = 0;
    {
        std::lock_guard lock(_propertyLock);
        if (!_backend || !_loaded || _keyframeLoadRequested)
            return;
        _keyframeLoadRequested = true;
        generation = _keyframeGeneration;
        backend = _backend;
    }
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    backend->loadVideoSyncSampleTimes([weakSelf, generation](const QList<PLTime>& times) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        bool resnap = false;
        {
            std::lock_guard lock(self->_propertyLock);
            if (generation != self->_keyframeGeneration || self->_deleted)
                return;
            // Outside input: keep only numeric times, in order, for the bisection.
            QList<PLTime> kept;
            for (const PLTime& t : times) {
                if (isNumeric(t) && (kept.isEmpty() || t.seconds() >= kept.last().seconds()))
                    kept.append(t);
            }
            self->_videoKeyframeTimes = kept;
            resnap = self->_snapToKeyframes && !kept.isEmpty();
        }
        if (resnap)
            self->_resnapInOutPoints();
    });
}

// ---------------------------------------------------------------- loops

int64_t PLMoviePlayer::loopMode() const { return _clock->loopMode(); }

void PLMoviePlayer::setLoopMode(int64_t mode)
{
    _endAutoScratchEpisodeRestoringTransport(true);
    _clock->setLoopMode(mode);
    _settle();
}

bool PLMoviePlayer::loopReverseFlag() const { return _clock->calculateLoopReverseFlag(); }

void PLMoviePlayer::setLoopReverseFlag(bool flag)
{
    _clock->setRate(_clock->rate(), _clock->currentTime(), flag);
    _settle();
}

// ---------------------------------------------------------------- frames

std::shared_ptr<PLMTLTextureImage> PLMoviePlayer::videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp)
{
    // The display thread never waits: it reads what a load or a mode change stored last.
    const bool loaded = _loaded.load();
    if (!loaded)
        return nullptr;
    // A copy, not a borrow: the backend's own pull may take a while, and a borrow holds off
    // every release. An unload meanwhile keeps the old one published until a later sweep.
    const auto backend = _frameBackend.load();
    const bool observe = _timeMode.load() == 0 && !_autoScratchActive.load();
    if (observe)
        _observeLoopStateNow(true);
    if (_wantsBlackFrameLoaded(loaded, backend))
        return nullptr;
    auto frame = backend ? backend->videoFrameForHostTime(timeStamp) : nullptr;
    if (!frame || !frame->hasTimestamp() || !std::isfinite(frame->time()))
        return frame;
    // The backend runs on linearly past a wrap until the realign reaches it, and the stamp is a
    // refresh ahead of the loop observation: a frame from outside the in and out points is held
    // back (the last one stays up) while the clock itself stands inside them. A clock parked
    // outside them (a paused seek there) shows what it points at.
    const uint64_t host = (timeStamp.flags & PLDisplayLinkTimeStamp::HostTimeValid) ? timeStamp.hostTime : _hostTicksNow();
    const double start = _clock->startTime(), end = _clock->endTime();
    const double shown = _clock->timeInSecondsAtHostTime(host);
    if (std::isfinite(shown) && shown >= start && shown <= end
        && !frameMeetsRange(frame->time(), frame->duration(), start, end, shown))
        return nullptr;
    return frame;
}

std::shared_ptr<PLMTLTextureImage> PLMoviePlayer::videoFrameForTime(double seconds)
{
    std::shared_ptr<PLMoviePlayerBackend> backend;
    {
        std::lock_guard lock(_propertyLock);
        if (!_loaded)
            return nullptr;
        backend = _backend;
    }
    return backend ? backend->videoFrameForItemTime(timeFromSeconds(seconds)) : nullptr;
}

void PLMoviePlayer::videoFrameForTime(double seconds, FrameHandler completionHandler)
{
    std::shared_ptr<PLMoviePlayerBackend> backend;
    {
        std::lock_guard lock(_propertyLock);
        if (_loaded)
            backend = _backend;
    }
    if (backend) {
        backend->videoFrameForItemTime(timeFromSeconds(seconds), std::move(completionHandler));
    } else if (completionHandler) {
        completionHandler(nullptr);
    }
}

bool PLMoviePlayer::wantsBlackFrame() const
{
    const bool loaded = _loaded.load();
    return _wantsBlackFrameLoaded(loaded, loaded ? _frameBackend.load() : nullptr);
}

bool PLMoviePlayer::_wantsBlackFrameLoaded(bool loaded, const std::shared_ptr<PLMoviePlayerBackend>& backend) const
{
    if (!loaded || !backend || !backend->hasVideo())
        return true;
    if (_clock->loopMode() != PLPlaybackClock::LoopModeStopBlack)
        return false;
    const uint64_t n = _hostTicksNow();
    return _clock->loopCountAtHostTime(n) != 0 && _clock->effectiveRateAtHostTime(n) == 0;
}

// ---------------------------------------------------------------- loop observation and realign

namespace {
// The loop observations the display threads hand off: the observation locks and allocates (the
// realign's job, the announcement on main), which a pull may not. Made with the first player,
// before any pull, and kept for the process.
using LoopObservationWorker = PLHandOffWorker<std::weak_ptr<PLMoviePlayer>, 256>;
LoopObservationWorker& loopObservationWorker(void (*observe)(std::weak_ptr<PLMoviePlayer>&))
{
    static auto* const worker = new LoopObservationWorker(observe);
    return *worker;
}
}

void PLMoviePlayer::_observeHandedOffLoop(std::weak_ptr<PLMoviePlayer>& player)
{
    auto self = player.lock();
    if (!self)
        return;
    self->_loopObservationHandedOff.store(false);   // a count that moves again from here is handed off anew
    // As the pull would have: not while the time follows something else or a scratch drives it.
    if (self->_timeMode.load() == 0 && !self->_autoScratchActive.load())
        self->_observeLoopStateNow(false);
    // A player let go meanwhile is torn down on main, as any other: the worker, shared by every
    // player, never waits for an unload.
    if (self.use_count() == 1)
        runOnMain([last = std::move(self)]() mutable { last.reset(); });
}

void PLMoviePlayer::_startLoopObservationWorker()
{
    (void)loopObservationWorker(&_observeHandedOffLoop);
}

void PLMoviePlayer::_handOffLoopObservation()
{
    if (_loopObservationHandedOff.exchange(true))
        return;
    // A full ring: the next pull tries again.
    if (!loopObservationWorker(&_observeHandedOffLoop).tryPush(weak_from_this()))
        _loopObservationHandedOff.store(false);
}

void PLMoviePlayer::_observeLoopStateNow(bool fromDisplayThread)
{
    const uint64_t n = _hostTicksNow();
    const uint64_t count = _clock->loopCountAtHostTime(n);
    // An unchanged count changes nothing below: most frames end here.
    if (fromDisplayThread) {
        if (count != _lastObservedLoopCount.load())
            _handOffLoopObservation();
        return;
    }
    const double rate = _clock->effectiveRateAtHostTime(n);
    bool notify = false, realign = false, queueJob = false;
    {
        std::lock_guard lock(_propertyLock);
        if (count != _lastObservedLoopCount) {
            _lastObservedLoopCount = count;
            if (rate != 0) {
                _clampRealigned = false;
                notify = realign = true;
            } else if (!_clampRealigned) {
                _clampRealigned = true;
                realign = true;
            }
        }
        if (realign) {
            _realignNeeded = true;
            if (!_realignInFlight)
                _realignInFlight = queueJob = true;
        }
    }
    if (queueJob)
        _queueRealignJob();
    if (!notify)
        return;
    const bool reverse = _clock->loopReverseFlagAtHostTime(n);
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    runOnMain([weakSelf, reverse] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate().lock())
            delegate->moviePlayerDidLoopWithReverseFlag(self.get(), reverse);
        NotificationCenter::defaultCenter().post(PLMoviePlayerDidLoopNotification, self.get());
    });
}

void PLMoviePlayer::_resetLoopObservationState()
{
    std::lock_guard lock(_propertyLock);
    _lastObservedLoopCount = 0;
    _clampRealigned = false;
}

void PLMoviePlayer::_settle()
{
    _resetLoopObservationState();
    _realignBackendToClock();
}

void PLMoviePlayer::_realignBackendToClock()
{
    auto b = backend();
    if (!b)
        return;
    const uint64_t n = _hostTicksNow();
    const double t = _clock->timeInSecondsAtHostTime(n);
    const double v = _clock->effectiveRateAtHostTime(n);
    b->setLoopRange(_clock->startTime(), _clock->endTime(), _clock->loopMode());
    b->setRate(v, timeFromSeconds(t), PLTime::make(qint64(n), kHostTimescale));
}

void PLMoviePlayer::_scheduleRealign()
{
    bool queueJob = false;
    {
        std::lock_guard lock(_propertyLock);
        _realignNeeded = true;
        if (!_realignInFlight)
            _realignInFlight = queueJob = true;
    }
    if (queueJob)
        _queueRealignJob();
}

void PLMoviePlayer::_queueRealignJob()
{
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(_propertyLock);
        queue = _workQueue;
    }
    if (!queue)
        return;
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    queue->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::unique_lock lock(self->_propertyLock);
        while (self->_realignNeeded) {
            self->_realignNeeded = false;
            lock.unlock();
            self->_realignBackendToClock();
            lock.lock();
        }
        self->_realignInFlight = false;
    });
}

void PLMoviePlayer::moviePlayerBackendDurationDidChange(PLMoviePlayerBackend*, PLTime before)
{
    // On the main thread, as the performer's own changes of the points are.
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    runOnMain([weakSelf, before] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        const PLTime d = self->duration();
        if (!isNumeric(d) || d.seconds() <= 0)
            return;
        PLTime start, end;
        {
            std::lock_guard lock(self->_propertyLock);
            start = self->_startCMTime;
            end = self->_endCMTime;
        }
        const bool endWasTheEnd = !isNumeric(before) || !isNumeric(end) || end.seconds() >= before.seconds() - 1e-6;
        if (endWasTheEnd || end.seconds() > d.seconds())
            end = d;
        // An in point past the new end would leave nothing to play: the movie plays from its start.
        if (!isNumeric(start) || start.seconds() > end.seconds())
            start = PLTime::make(0, kPreferredTimescale);
        self->setPlaybackRange(PLTimeRange{start, end - start});
        if (auto delegate = self->delegate().lock())
            delegate->moviePlayerDurationDidChange(self.get());
    });
}

void PLMoviePlayer::moviePlayerBackendDidPlayToEnd(PLMoviePlayerBackend*)
{
    const double n = _hostSecondsNow();
    {
        std::lock_guard lock(_propertyLock);
        if (n - _lastPlayedToEndHostSeconds < kPlayToEndDebounceSeconds)
            return;
        _lastPlayedToEndHostSeconds = n;
    }
    _scheduleRealign();
    std::weak_ptr<PLMoviePlayer> weakSelf = weak_from_this();
    runOnMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate().lock())
            delegate->moviePlayerDidPlayToEnd(self.get());
        NotificationCenter::defaultCenter().post(PLMoviePlayerDidPlayToEndNotification, self.get());
    });
}
