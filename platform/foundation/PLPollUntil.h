#pragma once
// Waiting at quit for work that says when it is done only through a count: polls `done` every
// 5 ms for at most `seconds` (clamped to 0-60; not finite: no wait). Whether it came true.
// Any thread; never on the render or audio threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

template <typename Done>
bool PLPollUntil(Done&& done, double seconds)
{
    const double s = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 60.0) : 0.0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
