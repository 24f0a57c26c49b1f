#pragma once
// When a movie item says that no frame has covered its moving playhead: after a second without
// one, and one line every few seconds for the process, however many layers hold. The item's
// decode thread asks; the item writes the line.
#include <chrono>

class PLAVFStallLog {
public:
    // Whether a line is due now. `held`: the playhead is covered, or waits by design (a still
    // clock, a skip ahead showing the last picture); that restarts the second.
    bool due(bool held);

private:
    std::chrono::steady_clock::time_point coveredSince_ = std::chrono::steady_clock::now();
};
