#pragma once
// The movie player's transport: rate, seeking, in and out points with keyframe snapping, loops,
// and the realigns that keep the backend on the clock (run on the player's work queue, one job
// at a time, again while another was asked for meanwhile). A loop observation off the display
// thread realigns after a wrap and announces it while playing, or realigns once at a clamp. The
// player owns one and forwards its calls; the job reaches the player through
// PLMoviePlayerJobHost, the scratching through the PLMoviePlayerScratch it is given (an
// auto-scratch episode holds the rate and ends with any other transport change), and drives the
// clock it is given.
//
// Threads: any, as the player's calls; the keyframe answer on the backend's thread; resnaps and
// duration changes on main; lastObservedLoopCount on the display thread (an atomic).
//
// Lock: the player's property lock guards the fields below (the atomic is written under it); no
// clock, backend or scratch call that takes the lock is made while it is held.
#include "platform/basics/PLTime.h"

#include <QList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class PLMoviePlayerJobHost;
class PLMoviePlayerScratch;
class PLPlaybackClock;
struct PLTimeRange;

class PLMoviePlayerTransport {
public:
    // `host` owns this job and `scratch` (non-owning both); `lock` is its property lock.
    PLMoviePlayerTransport(PLMoviePlayerJobHost& host, std::mutex& lock, std::shared_ptr<PLPlaybackClock> clock,
                           PLMoviePlayerScratch& scratch);

    // With the lock held: a load completed at length `end`; the points span it and the loop
    // observation starts over.
    void resetForLoadLocked(PLTime end);
    // With the lock held: the keyframe times go (a load or an unload); answers whether the
    // points snap to them.
    bool forgetKeyframesLocked();
    void requestKeyframeTimesIfNeeded();

    double rate() const;
    void setRate(double rate);
    double effectiveRate() const;
    void play();
    void pause();

    PLTime currentTime() const;
    double currentTimeInSeconds() const;
    double normalizedCurrentTime() const;
    void seekToTime(PLTime time);
    void seekToTimeInSeconds(double seconds);

    PLTime startTime() const;
    void setStartTime(PLTime time);
    PLTime endTime() const;
    void setEndTime(PLTime time);
    double startTimeInSeconds() const;
    void setStartTimeInSeconds(double seconds);
    double endTimeInSeconds() const;
    void setEndTimeInSeconds(double seconds);
    PLTimeRange playbackRange() const;
    void setPlaybackRange(const PLTimeRange& range);
    bool snapsInOutPointsToVideoKeyframes() const;
    void setSnapsInOutPointsToVideoKeyframes(bool snap);
    QList<PLTime> videoKeyframeTimes() const;
    // Main thread: the file is `duration` long now (it was `before`); an out point at the old end
    // follows the new end and both points are clamped into it. False when the new length is none.
    bool followDurationChange(PLTime before, PLTime duration);

    int64_t loopMode() const;
    void setLoopMode(int64_t mode);
    bool loopReverseFlag() const;
    void setLoopReverseFlag(bool flag);

    // The loop count the last observation saw (display thread: a moved count is handed off).
    uint64_t lastObservedLoopCount() const { return _lastObservedLoopCount.load(); }
    // Off the display thread: what a moved loop count asks for (a realign, an announcement).
    void observeLoopState();
    void settle();
    void scheduleRealign();

private:
    PLTime _snapTimeToKeyframe(PLTime time) const;
    void _resnapInOutPoints();
    void _resetLoopObservationState();
    void _realignBackendToClock();
    void _queueRealignJob();   // _realignInFlight was just set by the caller

    PLMoviePlayerJobHost& _host;      // non-owning: the player, which owns this job
    std::mutex& _lock;                // the player's property lock
    const std::shared_ptr<PLPlaybackClock> _clock;
    PLMoviePlayerScratch& _scratch;   // non-owning: the player's, which outlives this job

    PLTime _startCMTime;
    PLTime _endCMTime;
    bool _snapToKeyframes = false;
    QList<PLTime> _videoKeyframeTimes;
    bool _keyframeLoadRequested = false;
    uint64_t _keyframeGeneration = 0;
    // Written under the lock; the display thread reads it without the lock and, when the count
    // moved, hands the observation to the loop worker.
    std::atomic<uint64_t> _lastObservedLoopCount{0};
    bool _clampRealigned = false;
    bool _realignNeeded = false;
    bool _realignInFlight = false;
};
