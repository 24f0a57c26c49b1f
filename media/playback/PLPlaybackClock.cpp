/*
 * Computes media time from host time instead of counting it. The state holds a range, a rate, a
 * loop mode and an anchor, the host second at which the first pass would have begun; evaluation
 * turns the time elapsed since then into position, direction and loop count. Setters change the
 * state under the property lock, move the anchor so that playback continues from the wanted place,
 * and then publish a copy. Readers work on published copies without taking the lock, so a change
 * stays invisible to them until it is published.
 */
#include "PLPlaybackClock.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {
// Host ticks are nanoseconds: the timebase factor is fixed.
constexpr double kSecondsPerTick = 1e-9;
} // namespace

PLPlaybackClock::PLPlaybackClock() : PLPlaybackClock(HostTickSource{}) {}

// An empty source falls back to the steady clock, which is how the default constructor gets its
// time.
PLPlaybackClock::PLPlaybackClock(HostTickSource now) : now_(now ? std::move(now) : HostTickSource(&hostTimeNow))
{
    // Gives readers a complete default state before any setter has run.
    _publish();
}

double PLPlaybackClock::hostSecondsForHostTime(uint64_t ticks) { return double(ticks) * kSecondsPerTick; }

// The steady clock does not jump when the wall clock is set. Its starting point is arbitrary, so
// only differences between ticks mean anything.
uint64_t PLPlaybackClock::hostTimeNow()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return uint64_t(ns.count());
}

double PLPlaybackClock::nowSeconds() const { return hostSecondsForHostTime(now_()); }

// Writers must hold the property lock, since two at once would fill the same slot; the constructor
// is exempt because nobody else has the object yet. The copy goes into the slot readers are not
// being sent to. Its sequence is odd while the words change and even when they are complete, for
// example 4, 5, 6.
void PLPlaybackClock::_publish()
{
    // The state travels as raw 64-bit words through memcpy, which is valid only for trivially
    // copyable types.
    static_assert(std::is_trivially_copyable_v<State>);
    std::array<uint64_t, Slot::kWords> words{};
    std::memcpy(words.data(), &_s, sizeof(State));
    const uint32_t next = 1 - _current.load(std::memory_order_relaxed);
    Slot& slot = _slots[next];
    const uint32_t q = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(q + 1, std::memory_order_relaxed);
    // Keeps the word stores from becoming visible ahead of the odd sequence; otherwise a reader
    // could mix old and new words and still see an unchanged even number.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < Slot::kWords; ++i)
        slot.words[i].store(words[i], std::memory_order_relaxed);
    // Release order: a reader that sees this even value also sees the words stored before it.
    slot.sequence.store(q + 2, std::memory_order_release);
    // Switched last, so that new readers are sent to a finished slot.
    _current.store(next, std::memory_order_release);
}

// Takes no lock. It copies the words and accepts them only if the sequence was even before and the
// same afterwards; otherwise it starts over, reading the current slot index again.
PLPlaybackClock::State PLPlaybackClock::snapshot() const
{
    std::array<uint64_t, Slot::kWords> words{};
    for (;;) {
        const Slot& slot = _slots[_current.load(std::memory_order_acquire)];
        const uint32_t q = slot.sequence.load(std::memory_order_acquire);
        if (q & 1)
            continue;
        for (size_t i = 0; i < Slot::kWords; ++i)
            words[i] = slot.words[i].load(std::memory_order_relaxed);
        // Keeps the word loads ahead of the second look at the sequence, without which that check
        // would prove nothing.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.sequence.load(std::memory_order_relaxed) == q)
            break;
    }
    State s;
    std::memcpy(&s, words.data(), sizeof(State));
    return s;
}

// Depends only on its arguments, so it serves published copies and the locked state alike. Before
// the first anchor it returns the defaults.
PLPlaybackClock::Eval PLPlaybackClock::_evaluate(const State& s, double h)
{
    Eval e;
    if (!s.hasAnchor)
        return e;
    // While paused the stored time and direction are the answer, and the anchor is not consulted.
    // Code that moves a paused clock must therefore update them as well.
    if (s.rate == 0) {
        e.time = s.rateZeroCurrentTime;
        e.reverse = s.rateZeroReverseFlag;
        return e;
    }
    const double S = s.startTime, E = s.endTime, R = s.rate, L = E - S;
    // Written as a negation so that a NaN length is caught too; it also protects the division by L
    // below.
    if (!(L > 0)) {
        e.time = S;
        e.effectiveRate = R;
        return e;
    }
    // Media seconds played since the anchor. A host time before the anchor counts as no time at
    // all.
    const double a = std::fabs(R) * std::max(h - s.anchorHostSeconds, 0.0);
    double n = 0, r = 0;
    if (std::isfinite(a)) {
        // With a range of 2 to 6, rate 2 and 5 seconds since the anchor, a is 10 and L is 4: two
        // full passes and r = 2.
        n = a < L ? 0 : std::floor(a / L);
        r = std::clamp(a - n * L, 0.0, L);   // rounding must not step outside the range
    } else {
        n = HUGE_VAL;   // run out past any count: read as a completed whole number of passes
    }
    // A count too large for 64 bits saturates rather than wrapping.
    e.loopCount = n >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(n);
    const bool odd = std::isfinite(n) && std::fmod(n, 2.0) == 1.0;
    // Only palindrome mode runs backwards on odd passes.
    e.reverse = s.loopMode == LoopModePalindrome && odd;
    switch (s.loopMode) {
    // The first pass moves; once it is complete, the time stays at the far end and the effective
    // rate is 0.
    case LoopModeStopBlack:
    case LoopModeStop:
        if (R > 0)
            e.time = n == 0 ? S + a : E;
        else
            e.time = n == 0 ? E - a : S;
        e.effectiveRate = n == 0 ? R : 0;
        break;
    case LoopModeLoop:
        // On a whole number of passes r is 0, so forward looping shows the start, not the end.
        e.time = R > 0 ? S + r : E - r;
        e.effectiveRate = R;
        break;
    case LoopModePalindrome:
        // On a range of 0 to 4 at rate 1 with 5 seconds played, n is 1 and r is 1: time 3, moving
        // back at rate -1. At rate -1 the same 5 seconds give time 1, moving forward.
        e.time = ((R > 0 && !odd) || (R < 0 && odd)) ? S + r : E - r;
        e.effectiveRate = e.reverse ? -R : R;
        break;
    default:
        e.time = 0;
        e.effectiveRate = R;
        break;
    }
    return e;
}

double PLPlaybackClock::_nearestLoopBoundaryTime(const State& s, double h)
{
    const double t = _evaluate(s, h).time;
    // A tie goes to the start: halfway through a range of 0 to 10, the result is 0.
    return std::fabs(s.endTime - t) < std::fabs(t - s.startTime) ? s.endTime : s.startTime;
}

bool PLPlaybackClock::_loopReverseFlagAfterNearestLoopTime(const State& s, double h)
{
    const bool F = _evaluate(s, h).reverse;
    const double t = _evaluate(s, h).time;
    const bool nearestIsStart = !(std::fabs(s.endTime - t) < std::fabs(t - s.startTime));
    // A paused clock is judged by the rate it had before the pause.
    double d = s.rate != 0 ? s.rate : s.pauseRate;
    if (F)
        d = -d;
    // Moving toward the boundary reached next flips the direction; one behind the playhead does not.
    if (d > 0)
        return nearestIsStart ? F : !F;
    return nearestIsStart ? !F : F;
}

// The inverse of evaluation: finds the host second from which playing at rate R would show time T
// with direction flag F at host time H.
double PLPlaybackClock::_anchorHostSecondsForStartTime(double S, double E, double T, double R, int64_t M, bool F,
                                                       double H)
{
    // Two passes at most: the first brings T into the range.
    for (int pass = 0; pass < 2; ++pass) {
        const double D = (F && M == LoopModePalindrome) ? -R : R;
        if (!(T < S || T > E))
            break;
        // In palindrome mode a time past the edge being approached lands on that edge and turns
        // round: on a range of 0 to 4, moving forward, 6 becomes 4 with the flag flipped.
        if (M == LoopModePalindrome && T > E && D >= 0) {
            T = E;
            F = !F;
        } else if (M == LoopModePalindrome && T < S && D < 0) {
            T = S;
            F = !F;
        } else {
            // Otherwise playback enters the range where a pass in this direction begins, at the
            // start going forward or at the end going back.
            T = D >= 0 ? S : E;
        }
    }
    // A zero rate has no travelled distance, and the division below needs a rate other than zero.
    if (R == 0)
        return H;
    const double D = (F && M == LoopModePalindrome) ? -R : R;
    const double L = E - S;
    double O = 0;
    // Distance already covered within the pass; a reversed palindrome adds the full first pass.
    // For a range of 0 to 4, T = 3, rate 1 and F set, that is (4 - 3) + 4 = 5, so the anchor lies
    // 5 seconds before H, and evaluation returns 3 in reverse.
    if (M < LoopModePalindrome)
        O = D >= 0 ? T - S : E - T;
    else if (M == LoopModePalindrome)
        O = (D < 0 ? E - T : T - S) + (F ? L : 0);
    return H - O / std::fabs(R);
}

// Reads range, rate and mode from the locked state, so callers must store new values there before
// calling.
void PLPlaybackClock::_placeAnchor(double time, bool reverse, double h)
{
    _s.anchorHostSeconds =
        _anchorHostSecondsForStartTime(_s.startTime, _s.endTime, time, _s.rate, _s.loopMode, reverse, h);
    _s.hasAnchor = true;
}

double PLPlaybackClock::timeInSecondsAtHostTime(uint64_t hostTime) const
{
    return _evaluate(snapshot(), hostSecondsForHostTime(hostTime)).time;
}

double PLPlaybackClock::effectiveRateAtHostTime(uint64_t hostTime) const
{
    return _evaluate(snapshot(), hostSecondsForHostTime(hostTime)).effectiveRate;
}

bool PLPlaybackClock::loopReverseFlagAtHostTime(uint64_t hostTime) const
{
    return _evaluate(snapshot(), hostSecondsForHostTime(hostTime)).reverse;
}

uint64_t PLPlaybackClock::loopCountAtHostTime(uint64_t hostTime) const
{
    return _evaluate(snapshot(), hostSecondsForHostTime(hostTime)).loopCount;
}

double PLPlaybackClock::calculateCurrentTimeInSeconds() const { return timeInSecondsAtHostTime(now_()); }
bool PLPlaybackClock::calculateLoopReverseFlag() const { return loopReverseFlagAtHostTime(now_()); }
uint64_t PLPlaybackClock::calculateLoopCount() const { return loopCountAtHostTime(now_()); }

double PLPlaybackClock::calculateNormalizedCurrentTime() const
{
    // Read before the snapshot. If a setter places a later anchor in between, evaluation treats
    // the negative gap as zero.
    const double h = nowSeconds();
    const State s = snapshot();
    const double L = s.endTime - s.startTime;
    // An empty range yields 0 instead of a division by zero.
    return L != 0 ? (_evaluate(s, h).time - s.startTime) / L : 0;
}

double PLPlaybackClock::calculateLoopDurationInSeconds() const
{
    const State s = snapshot();
    return s.endTime - s.startTime;
}

double PLPlaybackClock::calculateNearestLoopBoundaryTime() const
{
    const double h = nowSeconds();
    return _nearestLoopBoundaryTime(snapshot(), h);
}

bool PLPlaybackClock::calculateLoopReverseFlagAfterNearestLoopTime() const
{
    const double h = nowSeconds();
    return _loopReverseFlagAfterNearestLoopTime(snapshot(), h);
}

// Even single fields are read from a published copy, because the working state may be changing
// under the lock.
double PLPlaybackClock::startTime() const { return snapshot().startTime; }
double PLPlaybackClock::endTime() const { return snapshot().endTime; }
int64_t PLPlaybackClock::loopMode() const { return snapshot().loopMode; }
double PLPlaybackClock::rate() const { return snapshot().rate; }

void PLPlaybackClock::setCurrentTime(double time)
{
    if (!std::isfinite(time)) {
        PLLog("\t\terr: passed invalid time (%0.2f) in %s", time, "-[PLPlaybackClock setCurrentTime:]");
        return;
    }
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    // The direction must be read before the anchor moves, so that a seek on a return pass keeps
    // running backwards.
    const bool F = _evaluate(_s, N).reverse;
    _placeAnchor(time, F, N);
    if (_s.rate == 0) {
        _s.rateZeroCurrentTime = time;
        _s.rateZeroReverseFlag = F;
    }
    _publish();
}

void PLPlaybackClock::setStartTime(double X)
{
    const double N = nowSeconds();
    std::unique_lock lock(_propertyLock);
    if (!std::isfinite(X) || X < 0 || X > _s.endTime) {
        // Copied under the lock so that the message can be logged after the lock is released.
        const double end = _s.endTime;
        lock.unlock();
        PLLog("\t\terr: passed invalid time (%0.2f, end was %0.2f) in %s", X, end,
              "-[PLPlaybackClock setStartTime:]");
        return;
    }
    // Without an anchor there is no position to preserve, so the value is simply stored.
    if (X == _s.startTime || !_s.hasAnchor)
        _s.startTime = X;
    else
        _changeKeepingPlace(N, [&] { _s.startTime = X; });
    _publish();
}

// The caller holds the lock. The position is taken under the old settings, the change applied, and
// the anchor placed under the new ones; in any other order the playhead would jump.
void PLPlaybackClock::_changeKeepingPlace(double h, const std::function<void()>& change, std::optional<double> pausedCap)
{
    const Eval e = _evaluate(_s, h);
    change();
    _placeAnchor(e.time, e.reverse, h);
    if (_s.rate == 0) {
        // Pausing at 8 and then moving the end to 5 gives 5. NaN is tested separately because
        // std::min would return it unchanged.
        _s.rateZeroCurrentTime = !pausedCap ? e.time : std::isnan(e.time) ? *pausedCap : std::min(e.time, *pausedCap);
        _s.rateZeroReverseFlag = e.reverse;
    }
}

void PLPlaybackClock::setEndTime(double X)
{
    const double N = nowSeconds();
    std::unique_lock lock(_propertyLock);
    // An end equal to the start is accepted, and evaluation then holds the time at the start.
    if (!std::isfinite(X) || X < _s.startTime) {
        const double start = _s.startTime;
        lock.unlock();
        PLLog("\t\terr: passed endTime sooner than startTime (%0.2f vs %0.2f) in %s", X, start,
              "-[PLPlaybackClock setEndTime:]");
        return;
    }
    if (X == _s.endTime || !_s.hasAnchor)
        _s.endTime = X;
    else
        _changeKeepingPlace(N, [&] { _s.endTime = X; }, X);
    _publish();
}

void PLPlaybackClock::setLoopMode(int64_t mode)
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    if (mode == _s.loopMode || !_s.hasAnchor)
        _s.loopMode = mode;
    else
        _changeKeepingPlace(N, [&] { _s.loopMode = mode; });
    _publish();
}

void PLPlaybackClock::setRate(double X)
{
    if (!std::isfinite(X)) {
        PLLog("\t\terr: passed invalid rate (%0.2f) in %s", X, "-[PLPlaybackClock setRate:]");
        return;
    }
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    // Without an anchor even an unchanged rate goes on, since this call is what starts the clock.
    if (X == _s.rate && _s.hasAnchor)
        return;
    _changeKeepingPlace(N, [&] {
        // Must run before the rate is overwritten: it saves the old rate for resuming, or clears
        // it when the clock starts to move.
        _s.pauseRate = X == 0 ? _s.rate : 0;
        _s.rate = X;
    });
    _publish();
}

void PLPlaybackClock::setRate(double rate, double time, bool loopReverseFlag)
{
    setRate(rate, time, loopReverseFlag, now_());
}

void PLPlaybackClock::setRate(double X, double T, bool F, uint64_t atHostTime)
{
    if (!std::isfinite(X) || !std::isfinite(T)) {
        PLLog("\t\terr: passed invalid rate or time (%0.2f, %0.2f) in %s", X, T,
              "-[PLPlaybackClock setRate:time:loopReverseFlag:atHostTime:]");
        return;
    }
    const double H = hostSecondsForHostTime(atHostTime);
    std::lock_guard lock(_propertyLock);
    _s.pauseRate = X == 0 ? _s.rate : 0;
    _s.rate = X;
    // Follows the rate change because the anchor's distance is divided by the new rate.
    _placeAnchor(T, F, H);
    if (X == 0) {
        _s.rateZeroCurrentTime = T;
        _s.rateZeroReverseFlag = F;
    }
    _publish();
}

void PLPlaybackClock::pause()
{
    {
        std::lock_guard lock(_propertyLock);
        // Pausing twice must not replace the remembered rate with 0.
        if (_s.rate != 0) {
            _s.pauseRate = _s.rate;
            _publish();
        }
    }
    // Outside the block because setRate takes the same lock itself.
    setRate(0);
}

void PLPlaybackClock::unpause()
{
    double resume = 0;
    {
        std::lock_guard lock(_propertyLock);
        if (_s.rate != 0)
            return;
        // With no remembered rate, playback resumes at normal speed.
        resume = _s.pauseRate != 0 ? _s.pauseRate : 1.0;
    }
    setRate(resume);
}

void PLPlaybackClock::resetAndPlayFromStart()
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    // A paused clock starts moving again at its remembered rate. This precedes the anchor, which
    // depends on the rate.
    if (_s.pauseRate != 0 && _s.rate == 0) {
        _s.rate = _s.pauseRate;
        _s.pauseRate = 0;
    }
    _s.rateZeroCurrentTime = 0;
    _s.rateZeroReverseFlag = false;
    _placeAnchor(_s.startTime, false, N);
    _publish();
}

void PLPlaybackClock::resetToNearestLoopTime()
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    // Boundary and flag are both worked out from the old anchor at the same host time; placing the
    // new anchor first would change the flag's answer.
    const double B = _nearestLoopBoundaryTime(_s, N);
    const bool F2 = _loopReverseFlagAfterNearestLoopTime(_s, N);
    _placeAnchor(B, F2, N);
    if (_s.rate == 0) {
        _s.rateZeroCurrentTime = B;
        _s.rateZeroReverseFlag = F2;
    }
    _publish();
}
