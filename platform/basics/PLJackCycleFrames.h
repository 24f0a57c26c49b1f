#pragma once
// The server's frame count at the start of each process cycle, as a client that may run late sees
// it. A callback that runs late can read the next cycle's start, and the callback after it the same
// again: taken as they come, the events of the first cycle are stamped a period late and a clock
// timed by them bends. The count follows the frames processed; a jump against it is taken only
// when two cycles in a row agree on it (frames the server really went past), a cycle late.
// Process thread only: no lock, no allocation.
#include <jack/types.h>

#include <cstdint>

class PLJackCycleFrames {
public:
    // This cycle's first frame, carried past the 32-bit wrap; at: jack_last_frame_time, frames: the
    // cycle's length.
    std::uint64_t next(jack_nframes_t at, jack_nframes_t frames)
    {
        if (!known_) {
            known_ = true;
            count_ = at;
            last_ = at;
        } else {
            const jack_nframes_t expected = last_ + lastFrames_;
            const jack_nframes_t off = at - expected;
            jack_nframes_t step = lastFrames_;
            jumped_ = off != 0;
            skipped_ = jumped_ && off == pending_;
            if (skipped_) {
                step += off;
                pending_ = 0;
            } else {
                pending_ = off;
            }
            // Taken as signed: a jump back agreed on moves the count back.
            count_ += std::uint64_t(std::int64_t(std::int32_t(step)));
            last_ += step;
        }
        lastFrames_ = frames;
        return count_;
    }

    // The server's reading of this cycle was not where the count put it.
    bool jumped() const { return jumped_; }
    // The count took a jump this cycle: the server went past frames no callback had.
    bool skipped() const { return skipped_; }

private:
    std::uint64_t count_ = 0;
    jack_nframes_t last_ = 0, lastFrames_ = 0, pending_ = 0;
    bool known_ = false, jumped_ = false, skipped_ = false;
};
