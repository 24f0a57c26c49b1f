#pragma once
// The transport clock of one movie player. It does not tick: its state is a rate, an in and an
// out point, a loop mode and one anchor (the host second at which the playhead stood at the start
// of its travel), and every query evaluates a closed formula at the host time it is given, so the
// video side and the audio side agree on the position without exchanging messages. Every change
// re-places the anchor so that the position and the palindrome direction carry over.
//
// Host time is in host ticks, the nanoseconds of the program's one monotonic clock.
//
// Threads: any. One mutex guards every field; each public call holds it for a few arithmetic
// operations and calls nothing outside the object (the audio thread, the render thread, the main
// thread and the player's queue all read it). Shared by reference between a player and its audio
// source.
#include "platform/foundation/MirxObject.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class PLPlaybackClock : public MirxObject {
public:
    // Where "now" comes from, in host ticks; tests pass their own.
    using HostTickSource = std::function<uint64_t()>;

    enum LoopMode : int64_t { LoopModeStopBlack = 0, LoopModeStop = 1, LoopModeLoop = 2, LoopModePalindrome = 3 };

    PLPlaybackClock();
    explicit PLPlaybackClock(HostTickSource now);

    static double hostSecondsForHostTime(uint64_t ticks);
    static uint64_t hostTimeNow();

    // Queries at an explicit host time (ticks).
    double timeInSecondsAtHostTime(uint64_t hostTime) const;
    double effectiveRateAtHostTime(uint64_t hostTime) const;
    bool loopReverseFlagAtHostTime(uint64_t hostTime) const;
    uint64_t loopCountAtHostTime(uint64_t hostTime) const;

    // Queries now.
    double currentTime() const { return calculateCurrentTimeInSeconds(); }
    double calculateCurrentTimeInSeconds() const;
    double calculateNormalizedCurrentTime() const;
    bool calculateLoopReverseFlag() const;
    uint64_t calculateLoopCount() const;
    double calculateLoopDurationInSeconds() const;
    double calculateNearestLoopBoundaryTime() const;
    bool calculateLoopReverseFlagAfterNearestLoopTime() const;

    double startTime() const;
    double endTime() const;
    int64_t loopMode() const;
    double rate() const;

    // Changes. Non-finite times and rates are refused (logged), like out-of-range in and out
    // points: the clock state is unchanged then.
    void setCurrentTime(double time);
    void seekToTime(double time) { setCurrentTime(time); }
    void setStartTime(double time);
    void setEndTime(double time);
    void setLoopMode(int64_t mode);
    void setRate(double rate);
    void setRate(double rate, double time, bool loopReverseFlag);
    void setRate(double rate, double time, bool loopReverseFlag, uint64_t atHostTime);
    void pause();
    void unpause();
    void play() { unpause(); }
    void resetAndPlayFromStart();
    void resetToNearestLoopTime();

    // The anchor at which evaluation at hostSeconds gives currentTime with loopReverseFlag.
    static double _anchorHostSecondsForStartTime(double startTime, double endTime, double currentTime, double rate,
                                                 int64_t loopMode, bool loopReverseFlag, double atHostSeconds);

private:
    struct Eval {
        double time = 0;
        double effectiveRate = 0;
        bool reverse = false;
        uint64_t loopCount = 0;
    };
    // Lock held.
    Eval _evaluateAtHostSeconds(double h) const;
    double _timeAtHostSeconds(double h) const { return _evaluateAtHostSeconds(h).time; }
    bool _loopReverseFlagAtHostSeconds(double h) const { return _evaluateAtHostSeconds(h).reverse; }
    double _nearestLoopBoundaryTimeAtHostSeconds(double h) const;
    bool _loopReverseFlagAfterNearestLoopTimeAtHostSeconds(double h) const;
    void _placeAnchor(double time, bool reverse, double h);
    // Under the lock: applies `change` to a range or mode field and keeps the playhead where it
    // was at host second h; a paused clock keeps that time too, capped at `pausedCap` when given.
    void _changeKeepingPlace(double h, const std::function<void()>& change, std::optional<double> pausedCap = {});
    double nowSeconds() const;

    HostTickSource now_;

    mutable std::mutex _propertyLock;   // guards everything below
    double _rate = 0;
    double _pauseRate = 1.0;
    double _rateZeroCurrentTime = 0;
    bool _rateZeroReverseFlag = false;
    double _startTime = 0;
    double _endTime = 1.0;
    int64_t _loopMode = LoopModeLoop;
    bool _hasAnchor = false;
    double _anchorHostSeconds = 0;
};
