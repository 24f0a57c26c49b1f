/*
 * A new in or out point is checked against the stored ones under the lock, then an open
 * auto-scratch episode is ended, the clock is moved, and settle() hands the clock's state to the
 * backend on the calling thread. Loop wraps come from the other side: observeLoopState() compares
 * the clock's count with the last one seen and queues a realign. The points exist twice, as exact
 * times here and as seconds in the clock, so code that moves one must move the other.
 */
#include "media/playback/player/PLMoviePlayerTransport.h"

#include "media/playback/PLPlaybackClock.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/playback/player/PLMoviePlayerJobHost.h"
#include "media/playback/player/PLMoviePlayerScratch.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

#include <cmath>

namespace {

constexpr qint32 kHostTimescale = 1000000000;

// NaN and infinity are turned away because llround() has no defined result for them, and the limit
// bounds what is multiplied by the timescale. Callers get an invalid time, which the setters
// refuse.
PLTime timeFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return PLTime::invalid();
    return PLTime::make(qint64(std::llround(seconds * PLMoviePlayer::kPreferredTimescale)), PLMoviePlayer::kPreferredTimescale);
}

bool isNumeric(const PLTime& t) { return t.isValid() && std::isfinite(t.seconds()); }

// Cross-multiplies instead of dividing, so 1/2 and 300/600 compare equal (1 * 600 == 300 * 2)
// without rounding; 128 bits hold products that would overflow 64. An invalid time equals nothing,
// not even another invalid one.
bool timesEqual(const PLTime& a, const PLTime& b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    return (__int128)a.value * b.timescale == (__int128)b.value * a.timescale;
}
} // namespace

PLMoviePlayerTransport::PLMoviePlayerTransport(PLMoviePlayerJobHost& host, std::mutex& lock, std::shared_ptr<PLPlaybackClock> clock,
                                               PLMoviePlayerScratch& scratch)
    : _host(host),
      _lock(lock),
      _clock(std::move(clock)),
      _scratch(scratch),
      _startCMTime(PLTime::make(0, PLMoviePlayer::kPreferredTimescale)),
      _endCMTime(PLTime::make(PLMoviePlayer::kPreferredTimescale, PLMoviePlayer::kPreferredTimescale))
{
}

void PLMoviePlayerTransport::resetForLoadLocked(PLTime end)
{
    _startCMTime = PLTime::make(0, PLMoviePlayer::kPreferredTimescale);
    _endCMTime = end;
    _lastObservedLoopCount = 0;
    _clampRealigned = false;
}

bool PLMoviePlayerTransport::forgetKeyframesLocked()
{
    _videoKeyframeTimes.clear();
    _keyframeLoadRequested = false;
    // Outdates an answer still on its way: the handler in requestKeyframeTimesIfNeeded() drops its
    // times when the generation it captured differs, so one file's keyframes cannot land on the
    // next.
    ++_keyframeGeneration;
    return _snapToKeyframes;
}

// ---------------------------------------------------------------- rate

double PLMoviePlayerTransport::rate() const
{
    {
        std::lock_guard lock(_lock);
        // During an episode the clock runs at the chasing speed, so the rate that was set is
        // answered from the scratch instead.
        if (const auto held = _scratch.heldRateLocked())
            return *held;
    }
    return _clock->rate();
}

void PLMoviePlayerTransport::setRate(double rate)
{
    {
        std::lock_guard lock(_lock);
        // A rate set during an episode is kept for its end, so neither the clock nor the backend
        // changes now.
        if (_scratch.holdRateLocked(rate))
            return;
    }
    _clock->setRate(rate);
    settle();
}

double PLMoviePlayerTransport::effectiveRate() const { return _clock->effectiveRateAtHostTime(_host.hostTicksNow()); }

void PLMoviePlayerTransport::play()
{
    // Ended before the clock is touched: an episode left open would later bring back the rate it
    // held, over the one play sets.
    _scratch.endAutoScratchEpisodeRestoringTransport(true);
    _clock->play();
    settle();
}

void PLMoviePlayerTransport::pause()
{
    _scratch.endAutoScratchEpisodeRestoringTransport(true);
    _clock->pause();
    settle();
}

// ---------------------------------------------------------------- time

PLTime PLMoviePlayerTransport::currentTime() const { return timeFromSeconds(_clock->currentTime()); }

double PLMoviePlayerTransport::currentTimeInSeconds() const { return _clock->calculateCurrentTimeInSeconds(); }

double PLMoviePlayerTransport::normalizedCurrentTime() const { return _clock->calculateNormalizedCurrentTime(); }

void PLMoviePlayerTransport::seekToTime(PLTime time)
{
    if (!isNumeric(time)) {
        PLLog("\t\terr: non-numeric seek time in %s", __func__);
        return;
    }
    _scratch.endAutoScratchEpisodeRestoringTransport(true);
    _scratch.seekClockToTime(time.seconds());
    settle();
}

void PLMoviePlayerTransport::seekToTimeInSeconds(double seconds)
{
    // This path can open an episode, where seekToTime() ends one. A seek the scratch takes for
    // itself returns without settle().
    if (_scratch.consumeSeekToTime(seconds))
        return;
    _scratch.seekClockToTime(seconds);
    settle();
}

// ---------------------------------------------------------------- in and out points

PLTime PLMoviePlayerTransport::startTime() const
{
    std::lock_guard lock(_lock);
    return _startCMTime;
}

PLTime PLMoviePlayerTransport::endTime() const
{
    std::lock_guard lock(_lock);
    return _endCMTime;
}

void PLMoviePlayerTransport::setStartTime(PLTime time)
{
    // Snapped before the lock is taken, since _snapTimeToKeyframe() locks the same mutex, which is
    // not recursive.
    const PLTime s = _snapTimeToKeyframe(time);
    PLTime end;
    {
        std::lock_guard lock(_lock);
        end = _endCMTime;
        if (isNumeric(s) && timesEqual(s, _startCMTime))
            return;
        if (!(isNumeric(s) && s.seconds() >= 0 && s.seconds() <= end.seconds())) {
            PLLog("\t\terr: invalid start time (%0.2f, end is %0.2f) in %s", s.seconds(), end.seconds(), __func__);
            return;
        }
    }
    // Of the scratch's methods only those named Locked are called with the lock held, hence the
    // two locked blocks around this call.
    _scratch.endAutoScratchEpisodeRestoringTransport(true);
    {
        std::lock_guard lock(_lock);
        _startCMTime = s;
    }
    _clock->setStartTime(s.seconds());
    settle();
}

void PLMoviePlayerTransport::setEndTime(PLTime time)
{
    {
        std::lock_guard lock(_lock);
        const PLTime start = _startCMTime;
        if (isNumeric(time) && timesEqual(time, _endCMTime))
            return;
        if (!(isNumeric(time) && time.seconds() >= start.seconds())) {
            PLLog("\t\terr: invalid end time (%0.2f, start is %0.2f) in %s", time.seconds(), start.seconds(), __func__);
            return;
        }
    }
    _scratch.endAutoScratchEpisodeRestoringTransport(true);
    {
        std::lock_guard lock(_lock);
        _endCMTime = time;
    }
    _clock->setEndTime(time.seconds());
    settle();
}

double PLMoviePlayerTransport::startTimeInSeconds() const { return _clock->startTime(); }

double PLMoviePlayerTransport::endTimeInSeconds() const { return _clock->endTime(); }

void PLMoviePlayerTransport::setStartTimeInSeconds(double seconds) { setStartTime(timeFromSeconds(seconds)); }

void PLMoviePlayerTransport::setEndTimeInSeconds(double seconds) { setEndTime(timeFromSeconds(seconds)); }

PLTimeRange PLMoviePlayerTransport::playbackRange() const
{
    std::lock_guard lock(_lock);
    return PLTimeRange{_startCMTime, _endCMTime - _startCMTime};
}

void PLMoviePlayerTransport::setPlaybackRange(const PLTimeRange& range)
{
    // Only the in point snaps; the end is counted from the start as asked. With keyframes at 0, 2,
    // 4 and 6, a range from 3.4 lasting 4 becomes 4 to 7.4.
    const PLTime s = _snapTimeToKeyframe(range.start);
    const PLTime e = range.start + range.duration;
    {
        std::lock_guard lock(_lock);
        if (isNumeric(s) && isNumeric(e) && timesEqual(s, _startCMTime) && timesEqual(e, _endCMTime))
            return;
        // Snapping can carry the start past the end: with the same keyframes, 3.4 lasting 0.3
        // gives 4 to 3.7 and is refused.
        const bool ok = isNumeric(s) && range.duration.isValid() && range.duration.value >= 0 && isNumeric(e)
                        && s.seconds() >= 0 && e.seconds() >= s.seconds();
        if (!ok) {
            PLLog("\t\terr: invalid playback range in %s", __func__);
            return;
        }
    }
    _scratch.endAutoScratchEpisodeRestoringTransport(true);
    {
        std::lock_guard lock(_lock);
        _startCMTime = s;
        _endCMTime = e;
    }
    // Order the clock's changes so that its range is never inverted on the way.
    if (_clock->startTime() > e.seconds()) {
        // From 4..5 to 0..1 the clock passes through 0..5; moving the end first would give 4..1.
        _clock->setStartTime(s.seconds());
        _clock->setEndTime(e.seconds());
    } else {
        // From 0..5 to 8..9 it passes through 0..9; moving the start first would give 8..5.
        _clock->setEndTime(e.seconds());
        _clock->setStartTime(s.seconds());
    }
    settle();
}

bool PLMoviePlayerTransport::snapsInOutPointsToVideoKeyframes() const
{
    std::lock_guard lock(_lock);
    return _snapToKeyframes;
}

void PLMoviePlayerTransport::setSnapsInOutPointsToVideoKeyframes(bool snap)
{
    bool known = false;
    {
        std::lock_guard lock(_lock);
        _snapToKeyframes = snap;
        known = !_videoKeyframeTimes.isEmpty();
    }
    if (!snap)
        return;
    if (known)
        _resnapInOutPoints();
    else
        requestKeyframeTimesIfNeeded();
}

QList<PLTime> PLMoviePlayerTransport::videoKeyframeTimes() const
{
    std::lock_guard lock(_lock);
    return _videoKeyframeTimes;
}

PLTime PLMoviePlayerTransport::_snapTimeToKeyframe(PLTime time) const
{
    QList<PLTime> k;
    {
        std::lock_guard lock(_lock);
        if (!_snapToKeyframes || _videoKeyframeTimes.isEmpty() || !isNumeric(time))
            return time;
        k = _videoKeyframeTimes;
    }
    const double t = time.seconds();
    qsizetype lo = 0, hi = k.size();
    // Finds the first keyframe not before t, which needs the ascending order the load handler
    // ensures. For 3.4 in 0, 2, 4, 6: index 2 (4) is not below it, so hi = 2; index 1 (2) is, so
    // lo = 2.
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (t > k[mid].seconds())
            lo = mid + 1;
        else
            hi = mid;
    }
    const qsizetype i = lo;
    PLTime candidate = i == k.size() ? k.last() : k[i];
    // The comparison is strict, so a tie goes to the later keyframe: 3.0 lies 1 from both 2 and 4
    // and becomes 4.
    if (i > 0 && std::fabs(t - k[i - 1].seconds()) < std::fabs(candidate.seconds() - t))
        candidate = k[i - 1];
    return candidate;
}

void PLMoviePlayerTransport::_resnapInOutPoints()
{
    if (isMainThread()) {
        // Setting the range to itself is enough: setPlaybackRange() snaps the start, and returns
        // early if it already sits on a keyframe.
        setPlaybackRange(playbackRange());
        return;
    }
    runOnMain([this, owner = _host.weakOwner()] {
        if (auto keep = owner.lock())
            setPlaybackRange(playbackRange());
    });
}

void PLMoviePlayerTransport::requestKeyframeTimesIfNeeded()
{
    std::shared_ptr<PLMoviePlayerBackend> backend;
    uint64_t generation = 0;
    {
        std::lock_guard lock(_lock);
        backend = _host.loadedBackendLocked();
        if (!backend || _keyframeLoadRequested)
            return;
        _keyframeLoadRequested = true;
        generation = _keyframeGeneration;
    }
    // Asked without the lock, because a backend may answer before this call returns and the
    // handler locks.
    backend->loadVideoSyncSampleTimes([this, owner = _host.weakOwner(), generation](const QList<PLTime>& times) {
        auto keep = owner.lock();
        if (!keep)
            return;
        bool resnap = false;
        {
            std::lock_guard lock(_lock);
            if (generation != _keyframeGeneration || _host.deletedLocked())
                return;
            // Outside input: keep only numeric times, in order, for the bisection.
            QList<PLTime> kept;
            for (const PLTime& t : times) {
                // A time that steps back is dropped, not sorted in: 0, 4, 2, 6 is kept as 0, 4, 6.
                if (isNumeric(t) && (kept.isEmpty() || t.seconds() >= kept.last().seconds()))
                    kept.append(t);
            }
            _videoKeyframeTimes = kept;
            resnap = _snapToKeyframes && !kept.isEmpty();
        }
        if (resnap)
            _resnapInOutPoints();
    });
}

bool PLMoviePlayerTransport::followDurationChange(PLTime before, PLTime duration)
{
    const PLTime d = duration;
    if (!isNumeric(d) || d.seconds() <= 0)
        return false;
    PLTime start, end;
    {
        std::lock_guard lock(_lock);
        start = _startCMTime;
        end = _endCMTime;
    }
    // An out point within a microsecond of the old end counts as the end, as does one that cannot
    // be compared.
    const bool endWasTheEnd = !isNumeric(before) || !isNumeric(end) || end.seconds() >= before.seconds() - 1e-6;
    if (endWasTheEnd || end.seconds() > d.seconds())
        end = d;
    // An in point past the new end would leave nothing to play: the movie plays from its start.
    if (!isNumeric(start) || start.seconds() > end.seconds())
        start = PLTime::make(0, PLMoviePlayer::kPreferredTimescale);
    setPlaybackRange(PLTimeRange{start, end - start});
    return true;
}

// ---------------------------------------------------------------- loops

int64_t PLMoviePlayerTransport::loopMode() const { return _clock->loopMode(); }

void PLMoviePlayerTransport::setLoopMode(int64_t mode)
{
    _scratch.endAutoScratchEpisodeRestoringTransport(true);
    _clock->setLoopMode(mode);
    settle();
}

bool PLMoviePlayerTransport::loopReverseFlag() const { return _clock->calculateLoopReverseFlag(); }

void PLMoviePlayerTransport::setLoopReverseFlag(bool flag)
{
    _clock->setRate(_clock->rate(), _clock->currentTime(), flag);
    settle();
}

// ---------------------------------------------------------------- loop observation and realign

void PLMoviePlayerTransport::observeLoopState()
{
    // One tick serves the count, the rate and the direction, so a wrap between the calls cannot
    // mix two passes.
    const uint64_t n = _host.hostTicksNow();
    const uint64_t count = _clock->loopCountAtHostTime(n);
    const double rate = _clock->effectiveRateAtHostTime(n);
    bool notify = false, realign = false, queueJob = false;
    {
        std::lock_guard lock(_lock);
        if (count != _lastObservedLoopCount) {
            _lastObservedLoopCount = count;
            if (rate != 0) {
                _clampRealigned = false;
                notify = realign = true;
            } else if (!_clampRealigned) {
                // While the rate stays 0 only the first moved count realigns; a wrap or settle()
                // clears the flag again.
                _clampRealigned = true;
                realign = true;
            }
        }
        if (realign) {
            // The two flags split the work: needed asks for a pass, in flight says a job exists to
            // make it. A request made during a pass therefore queues no second job.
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
    _host.announceLoop(reverse);
}

void PLMoviePlayerTransport::_resetLoopObservationState()
{
    std::lock_guard lock(_lock);
    _lastObservedLoopCount = 0;
    _clampRealigned = false;
}

void PLMoviePlayerTransport::settle()
{
    _resetLoopObservationState();
    _realignBackendToClock();
}

void PLMoviePlayerTransport::_realignBackendToClock()
{
    auto b = _host.currentBackend();
    if (!b)
        return;
    // Position and rate are taken at one tick, and the tick goes along, so the backend can tell
    // which moment they belong to.
    const uint64_t n = _host.hostTicksNow();
    const double t = _clock->timeInSecondsAtHostTime(n);
    const double v = _clock->effectiveRateAtHostTime(n);
    b->setLoopRange(_clock->startTime(), _clock->endTime(), _clock->loopMode());
    b->setRate(v, timeFromSeconds(t), PLTime::make(qint64(n), kHostTimescale));
}

void PLMoviePlayerTransport::scheduleRealign()
{
    bool queueJob = false;
    {
        std::lock_guard lock(_lock);
        _realignNeeded = true;
        if (!_realignInFlight)
            _realignInFlight = queueJob = true;
    }
    if (queueJob)
        _queueRealignJob();
}

void PLMoviePlayerTransport::_queueRealignJob()
{
    const std::shared_ptr<SerialQueue> queue = _host.workQueue();
    if (!queue)
        return;
    queue->async([this, owner = _host.weakOwner()] {
        auto keep = owner.lock();
        if (!keep)
            return;
        std::unique_lock lock(_lock);
        while (_realignNeeded) {
            // Cleared before the pass, so a request arriving meanwhile sets it again and brings
            // another; each pass reads the clock afresh.
            _realignNeeded = false;
            lock.unlock();
            _realignBackendToClock();
            lock.lock();
        }
        // Cleared under the same hold of the lock that found nothing needed, so no request can
        // slip in between and be left without a job.
        _realignInFlight = false;
    });
}
