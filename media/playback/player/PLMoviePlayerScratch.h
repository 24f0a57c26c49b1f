#pragma once
// The movie player's external time and scratching. In time mode 1 every external time is a target
// the transport chases at a velocity that covers the distance within a short window; in mode 0
// rapid ordinary seeks open an auto-scratch episode that chases the same way and closes after a
// quiet spell, restoring the rate. A hold tick on the player's work queue stops a chase whose
// events stopped coming. The player owns one and forwards its calls; the job reaches the player
// through PLMoviePlayerJobHost and drives the clock it is given.
//
// Threads: any, as the player's calls; the hold tick and chase stops on the player's work queue;
// followsOwnClock on the display thread and the loop worker, where it reads atomics only.
//
// Lock: the player's property lock guards the fields below (the atomics are written under it);
// every decision is taken under it, and no clock, backend or source is called while it is held.
// Deferred stops carry the chase generation, so a newer event makes older timers do nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class PLMoviePlayerJobHost;
class PLPlaybackClock;

class PLMoviePlayerScratch {
public:
    // `host` owns this job (non-owning); `lock` is its property lock.
    PLMoviePlayerScratch(PLMoviePlayerJobHost& host, std::mutex& lock, std::shared_ptr<PLPlaybackClock> clock);

    // Once, when the player is shared: the hold tick starts on the work queue.
    void startHoldTimer();
    // Teardown, with the lock held: the episode ends and the tick is handed back, to be
    // cancelled after the lock.
    std::shared_ptr<std::atomic<bool>> takeHoldTimerLocked();
    // A load completed, with the lock held: back to mode 0 with no event and no episode.
    void resetForLoadLocked();
    // Ends an episode without touching the transport (a load, an unload), with the lock held.
    void clearAutoScratchLocked();

    // Atomics, with or without the lock.
    bool autoScratchActive() const { return _autoScratchActive.load(); }
    // The clock runs by itself: no external time and no episode (display thread, loop worker).
    bool followsOwnClock() const { return _timeMode.load() == 0 && !_autoScratchActive.load(); }
    // With the lock held: during an episode the rate it restores at its end.
    std::optional<double> heldRateLocked() const;
    // With the lock held: during an episode `rate` waits for its end (true); else false.
    bool holdRateLocked(double rate);

    int64_t timeMode() const;
    void setTimeMode(int64_t mode);
    bool scratchActive() const;
    void setExternalTime(double seconds, uint64_t atHostTime);
    void cueExternalTime(double seconds, uint64_t atHostTime, double velocity);
    // A seek of the clock; in mode 1 it is the chase's new target, and stops a chase in flight.
    void seekClockToTime(double seconds);
    // A seek in mode 0: true when it belongs to an auto-scratch episode (which then drives the
    // transport); false for an ordinary seek.
    bool consumeSeekToTime(double seconds);
    void endAutoScratchEpisodeRestoringTransport(bool restore, double ifQuietForAtLeast = 0);
    // Tells the audio source whether it scratches (vinyl response on, in mode 1 or an episode).
    void pushVinylResponse();

    double externalHoldMaxSeconds() const;
    void setExternalHoldMaxSeconds(double seconds);
    bool autoScratchOnRapidSeeks() const;
    void setAutoScratchOnRapidSeeks(bool on);
    double autoScratchMaxRate() const;
    void setAutoScratchMaxRate(double rate);
    double autoScratchOverdriveRate() const;
    void setAutoScratchOverdriveRate(double rate);
    double autoScratchExitSeconds() const;
    void setAutoScratchExitSeconds(double seconds);
    bool scratchVinylResponseEnabled() const;
    void setScratchVinylResponseEnabled(bool enabled);

private:
    double _hostSecondsNow() const;
    void _applyExternalTimeEvent(double seconds, uint64_t atHostTime);
    void _driveTransportToTime(double seconds, double velocity, uint64_t atHostTime);
    void _scheduleChaseArrivalStop(uint64_t generation, double atHostSeconds);
    void _chaseArrivedForGeneration(uint64_t generation);
    void _holdTick();
    void _applyOverdriveJumpToTime(double seconds, double delta, uint64_t atHostTime);

    PLMoviePlayerJobHost& _host;   // non-owning: the player, which owns this job
    std::mutex& _lock;             // the player's property lock
    const std::shared_ptr<PLPlaybackClock> _clock;

    std::atomic<int64_t> _timeMode{0};
    bool _scratchVinylResponseEnabled = true;
    double _preExternalRate = 0;
    double _externalVelocity = 0;
    double _lastExternalEventTime = 0;
    double _lastExternalEventHostSeconds = 0;
    bool _hasExternalEvent = false;
    double _externalEventIntervalEMA = 0;
    double _externalHoldMaxSeconds = 0.2;
    std::shared_ptr<std::atomic<bool>> _holdTimer;   // set while the tick runs; false cancels it
    double _chaseTargetTime = 0;
    double _chaseArrivalHostSeconds = 0;
    uint64_t _chaseGeneration = 0;
    bool _autoScratchEnabled = true;
    double _autoScratchMaxRate = 48.0;
    double _autoLastSeekTime = 0;
    double _autoLastSeekHostSeconds = 0;
    bool _autoHasLastSeek = false;
    int32_t _autoQualifyingStreak = 0;
    std::atomic<bool> _autoScratchActive{false};
    double _autoPreScratchRate = 0;
    double _autoScratchOverdriveRate = 1.0;
    double _autoScratchExitSeconds = 0.15;
};
