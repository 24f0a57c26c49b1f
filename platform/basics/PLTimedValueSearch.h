#pragma once
// The at-or-before search over values sorted by time (cues by start time, recorded samples by
// measure): the position of the last value whose time is at or before t, so among values that
// share a time the last one wins. Header-only; any thread; no allocation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

inline constexpr std::ptrdiff_t PLTimedValueNotFound = -1;

// Positions of `times` (ascending doubles, any random-access range); PLTimedValueNotFound when the
// range is empty, every time is after t, or t is not a number.
template <class Times>
std::ptrdiff_t IndexOfTimedValueAtOrBeforeTime(const Times& times, double t)
{
    using std::begin;
    using std::end;
    if (std::isnan(t))
        return PLTimedValueNotFound;
    const auto first = begin(times);
    const auto it = std::upper_bound(first, end(times), t);
    return it == first ? PLTimedValueNotFound : std::ptrdiff_t(it - first) - 1;
}

// The same over any sorted range with the time of an element read by `timeOf`.
template <class Range, class TimeOf>
std::ptrdiff_t IndexOfTimedValueAtOrBeforeTime(const Range& values, double t, TimeOf timeOf)
{
    using std::begin;
    using std::end;
    if (std::isnan(t))
        return PLTimedValueNotFound;
    const auto first = begin(values);
    const auto it = std::upper_bound(first, end(values), t,
                                     [&timeOf](double time, const auto& v) { return time < timeOf(v); });
    return it == first ? PLTimedValueNotFound : std::ptrdiff_t(it - first) - 1;
}
