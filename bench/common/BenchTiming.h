#pragma once
// The timing the benchmarks share: milliseconds on the monotonic clock, and the median of a run's
// samples.
#include <algorithm>
#include <chrono>
#include <vector>

// Milliseconds since `t0`.
inline double benchMsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The middle sample (the upper one of an even count); 0 for none.
inline double benchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
