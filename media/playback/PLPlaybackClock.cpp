#include "PLPlaybackClock.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// Host ticks are nanoseconds: the timebase factor is fixed.
constexpr double kSecondsPerTick = 1e-9;
} // namespace

PLPlaybackClock::PLPlaybackClock() : PLPlaybackClock(HostTickSource{}) {}

PLPlaybackClock::PLPlaybackClock(HostTickSource now) : now_(now ? std::move(now) : HostTickSource(&hostTimeNow)) {}

double PLPlaybackClock::hostSecondsForHostTime(uint64_t ticks) { return double(ticks) * kSecondsPerTick; }

uint64_t PLPlaybackClock::hostTimeNow()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return uint64_t(ns.count());
}

double PLPlaybackClock::nowSeconds() const { return hostSecondsForHostTime(now_()); }

PLPlaybackClock::Eval PLPlaybackClock::_evaluateAtHostSeconds(double h) const
{
    Eval e;
    if (!_hasAnchor)
        return e;
    if (_rate == 0) {
        e.time = _rateZeroCurrentTime;
        e.reverse = _rateZeroReverseFlag;
        return e;
    }
    const double S = _startTime, E = _endTime, R = _rate, L = E - S;
    if (!(L > 0)) {
        e.time = S;
        e.effectiveRate = R;
        return e;
    }
    const double a = std::fabs(R) * std::max(h - _anchorHostSeconds, 0.0);
    double n = 0, r = 0;
    if (std::isfinite(a)) {
        n = a < L ? 0 : std::floor(a / L);
        r = std::clamp(a - n * L, 0.0, L);   // rounding must not step outside the range
    } else {
        n = HUGE_VAL;   // run out past any count: read as a completed whole number of passes
    }
    // A count too large for 64 bits saturates rather than wrapping.
    e.loopCount = n >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(n);
    const bool odd = std::isfinite(n) && std::fmod(n, 2.0) == 1.0;
    e.reverse = _loopMode == LoopModePalindrome && odd;
    switch (_loopMode) {
    case LoopModeStopBlack:
    case LoopModeStop:
        if (R > 0)
            e.time = n == 0 ? S + a : E;
        else
            e.time = n == 0 ? E - a : S;
        e.effectiveRate = n == 0 ? R : 0;
        break;
    case LoopModeLoop:
        e.time = R > 0 ? S + r : E - r;
        e.effectiveRate = R;
        break;
    case LoopModePalindrome:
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

double PLPlaybackClock::_nearestLoopBoundaryTimeAtHostSeconds(double h) const
{
    const double t = _timeAtHostSeconds(h);
    return std::fabs(_endTime - t) < std::fabs(t - _startTime) ? _endTime : _startTime;
}

bool PLPlaybackClock::_loopReverseFlagAfterNearestLoopTimeAtHostSeconds(double h) const
{
    const bool F = _loopReverseFlagAtHostSeconds(h);
    const double t = _timeAtHostSeconds(h);
    const bool nearestIsStart = !(std::fabs(_endTime - t) < std::fabs(t - _startTime));
    double d = _rate != 0 ? _rate : _pauseRate;
    if (F)
        d = -d;
    // Moving toward the boundary reached next flips the direction; one behind the playhead does not.
    if (d > 0)
        return nearestIsStart ? F : !F;
    return nearestIsStart ? !F : F;
}

double PLPlaybackClock::_anchorHostSecondsForStartTime(double S, double E, double T, double R, int64_t M, bool F,
                                                       double H)
{
    // Two passes at most: the first brings T into the range.
    for (int pass = 0; pass < 2; ++pass) {
        const double D = (F && M == LoopModePalindrome) ? -R : R;
        if (!(T < S || T > E))
            break;
        if (M == LoopModePalindrome && T > E && D >= 0) {
            T = E;
            F = !F;
        } else if (M == LoopModePalindrome && T < S && D < 0) {
            T = S;
            F = !F;
        } else {
            T = D >= 0 ? S : E;
        }
    }
    if (R == 0)
        return H;
    const double D = (F && M == LoopModePalindrome) ? -R : R;
    const double L = E - S;
    double O = 0;
    if (M < LoopModePalindrome)
        O = D >= 0 ? T - S : E - T;
    else if (M == LoopModePalindrome)
        O = (D < 0 ? E - T : T - S) + (F ? L : 0);
    return H - O / std::fabs(R);
}

void PLPlaybackClock::_placeAnchor(double time, bool reverse, double h)
{
    _anchorHostSeconds =
        _anchorHostSecondsForStartTime(_startTime, _endTime, time, _rate, _loopMode, reverse, h);
    _hasAnchor = true;
}

double PLPlaybackClock::timeInSecondsAtHostTime(uint64_t hostTime) const
{
    std::lock_guard lock(_propertyLock);
    return _evaluateAtHostSeconds(hostSecondsForHostTime(hostTime)).time;
}

double PLPlaybackClock::effectiveRateAtHostTime(uint64_t hostTime) const
{
    std::lock_guard lock(_propertyLock);
    return _evaluateAtHostSeconds(hostSecondsForHostTime(hostTime)).effectiveRate;
}

bool PLPlaybackClock::loopReverseFlagAtHostTime(uint64_t hostTime) const
{
    std::lock_guard lock(_propertyLock);
    return _evaluateAtHostSeconds(hostSecondsForHostTime(hostTime)).reverse;
}

uint64_t PLPlaybackClock::loopCountAtHostTime(uint64_t hostTime) const
{
    std::lock_guard lock(_propertyLock);
    return _evaluateAtHostSeconds(hostSecondsForHostTime(hostTime)).loopCount;
}

double PLPlaybackClock::calculateCurrentTimeInSeconds() const { return timeInSecondsAtHostTime(now_()); }
bool PLPlaybackClock::calculateLoopReverseFlag() const { return loopReverseFlagAtHostTime(now_()); }
uint64_t PLPlaybackClock::calculateLoopCount() const { return loopCountAtHostTime(now_()); }

double PLPlaybackClock::calculateNormalizedCurrentTime() const
{
    const double h = nowSeconds();
    std::lock_guard lock(_propertyLock);
    const double L = _endTime - _startTime;
    return L != 0 ? (_timeAtHostSeconds(h) - _startTime) / L : 0;
}

double PLPlaybackClock::calculateLoopDurationInSeconds() const
{
    std::lock_guard lock(_propertyLock);
    return _endTime - _startTime;
}

double PLPlaybackClock::calculateNearestLoopBoundaryTime() const
{
    const double h = nowSeconds();
    std::lock_guard lock(_propertyLock);
    return _nearestLoopBoundaryTimeAtHostSeconds(h);
}

bool PLPlaybackClock::calculateLoopReverseFlagAfterNearestLoopTime() const
{
    const double h = nowSeconds();
    std::lock_guard lock(_propertyLock);
    return _loopReverseFlagAfterNearestLoopTimeAtHostSeconds(h);
}

double PLPlaybackClock::startTime() const
{
    std::lock_guard lock(_propertyLock);
    return _startTime;
}

double PLPlaybackClock::endTime() const
{
    std::lock_guard lock(_propertyLock);
    return _endTime;
}

int64_t PLPlaybackClock::loopMode() const
{
    std::lock_guard lock(_propertyLock);
    return _loopMode;
}

double PLPlaybackClock::rate() const
{
    std::lock_guard lock(_propertyLock);
    return _rate;
}

void PLPlaybackClock::setCurrentTime(double time)
{
    if (!std::isfinite(time)) {
        PLLog("\t\terr: passed invalid time (%0.2f) in %s", time, "-[PLPlaybackClock setCurrentTime:]");
        return;
    }
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    const bool F = _loopReverseFlagAtHostSeconds(N);
    _placeAnchor(time, F, N);
    if (_rate == 0) {
        _rateZeroCurrentTime = time;
        _rateZeroReverseFlag = F;
    }
}

void PLPlaybackClock::setStartTime(double X)
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    if (!std::isfinite(X) || X < 0 || X > _endTime) {
        PLLog("\t\terr: passed invalid time (%0.2f, end was %0.2f) in %s", X, _endTime,
              "-[PLPlaybackClock setStartTime:]");
        return;
    }
    if (X == _startTime || !_hasAnchor) {
        _startTime = X;
        return;
    }
    _changeKeepingPlace(N, [&] { _startTime = X; });
}

void PLPlaybackClock::_changeKeepingPlace(double h, const std::function<void()>& change, std::optional<double> pausedCap)
{
    const Eval e = _evaluateAtHostSeconds(h);
    change();
    _placeAnchor(e.time, e.reverse, h);
    if (_rate == 0) {
        _rateZeroCurrentTime = !pausedCap ? e.time : std::isnan(e.time) ? *pausedCap : std::min(e.time, *pausedCap);
        _rateZeroReverseFlag = e.reverse;
    }
}

void PLPlaybackClock::setEndTime(double X)
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    if (!std::isfinite(X) || X < _startTime) {
        PLLog("\t\terr: passed endTime sooner than startTime (%0.2f vs %0.2f) in %s", X, _startTime,
              "-[PLPlaybackClock setEndTime:]");
        return;
    }
    if (X == _endTime || !_hasAnchor) {
        _endTime = X;
        return;
    }
    _changeKeepingPlace(N, [&] { _endTime = X; }, X);
}

void PLPlaybackClock::setLoopMode(int64_t mode)
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    if (mode == _loopMode || !_hasAnchor) {
        _loopMode = mode;
        return;
    }
    _changeKeepingPlace(N, [&] { _loopMode = mode; });
}

void PLPlaybackClock::setRate(double X)
{
    if (!std::isfinite(X)) {
        PLLog("\t\terr: passed invalid rate (%0.2f) in %s", X, "-[PLPlaybackClock setRate:]");
        return;
    }
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    if (X == _rate && _hasAnchor)
        return;
    _changeKeepingPlace(N, [&] {
        _pauseRate = X == 0 ? _rate : 0;
        _rate = X;
    });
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
    _pauseRate = X == 0 ? _rate : 0;
    _rate = X;
    _placeAnchor(T, F, H);
    if (X == 0) {
        _rateZeroCurrentTime = T;
        _rateZeroReverseFlag = F;
    }
}

void PLPlaybackClock::pause()
{
    {
        std::lock_guard lock(_propertyLock);
        if (_rate != 0)
            _pauseRate = _rate;
    }
    setRate(0);
}

void PLPlaybackClock::unpause()
{
    double resume = 0;
    {
        std::lock_guard lock(_propertyLock);
        if (_rate != 0)
            return;
        resume = _pauseRate != 0 ? _pauseRate : 1.0;
    }
    setRate(resume);
}

void PLPlaybackClock::resetAndPlayFromStart()
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    if (_pauseRate != 0 && _rate == 0) {
        _rate = _pauseRate;
        _pauseRate = 0;
    }
    _rateZeroCurrentTime = 0;
    _rateZeroReverseFlag = false;
    _placeAnchor(_startTime, false, N);
}

void PLPlaybackClock::resetToNearestLoopTime()
{
    const double N = nowSeconds();
    std::lock_guard lock(_propertyLock);
    const double B = _nearestLoopBoundaryTimeAtHostSeconds(N);
    const bool F2 = _loopReverseFlagAfterNearestLoopTimeAtHostSeconds(N);
    _placeAnchor(B, F2, N);
    if (_rate == 0) {
        _rateZeroCurrentTime = B;
        _rateZeroReverseFlag = F2;
    }
}
