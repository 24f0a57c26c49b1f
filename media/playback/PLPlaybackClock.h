#pragma once
// The transport clock of one movie player. It does not tick: its state is a rate, an in and an
// out point, a loop mode and one anchor (the host second at which the playhead stood at the start
// of its travel), and every query evaluates a closed formula at the host time it is given, so the
// video side and the audio side agree on the position without exchanging messages. Every change
// re-places the anchor so that the position and the palindrome direction carry over.
//
// Host time is in host ticks, the nanoseconds of the program's one monotonic clock.
//
// Threads: any. Changes are made one at a time under a mutex and published as a snapshot of the
// state; every query reads the snapshot without locking or waiting (the audio thread, the render
// thread, the main thread and the player's queue all read it), so one evaluation always sees one
// consistent state. Shared by reference between a player and its audio source.
#include "platform/foundation/MirxObject.h"

#include <array>
#include <atomic>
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
    struct State {
        double rate = 0;
        double pauseRate = 1.0;
        double rateZeroCurrentTime = 0;
        double startTime = 0;
        double endTime = 1.0;
        double anchorHostSeconds = 0;
        int64_t loopMode = LoopModeLoop;
        bool rateZeroReverseFlag = false;
        bool hasAnchor = false;
    };
    // Two slots, each with its own sequence count: a change fills the slot readers are not on and
    // then points them at it, so a reader never waits for a writer stopped half-way (the audio
    // thread may preempt it); it retries only when two changes passed under it.
    struct Slot {
        static constexpr size_t kWords = (sizeof(State) + 7) / 8;
        std::atomic<uint32_t> sequence{0};
        std::array<std::atomic<uint64_t>, kWords> words{};
    };
    State snapshot() const;
    void _publish();   // under the lock, after each change of _s

    static Eval _evaluate(const State& s, double h);
    static double _nearestLoopBoundaryTime(const State& s, double h);
    static bool _loopReverseFlagAfterNearestLoopTime(const State& s, double h);
    // Under the lock.
    void _placeAnchor(double time, bool reverse, double h);
    // Under the lock: applies `change` to a range or mode field and keeps the playhead where it
    // was at host second h; a paused clock keeps that time too, capped at `pausedCap` when given.
    void _changeKeepingPlace(double h, const std::function<void()>& change, std::optional<double> pausedCap = {});
    double nowSeconds() const;

    HostTickSource now_;

    std::mutex _propertyLock;   // one change at a time; guards _s
    State _s;                   // the writers' copy
    Slot _slots[2];
    std::atomic<uint32_t> _current{0};   // the slot readers read
};
