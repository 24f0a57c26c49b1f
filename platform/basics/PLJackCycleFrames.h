#pragma once
// The server's frame count at the start of each process cycle, as a client that may run late sees
// it. A callback that runs late can read a later cycle's start, and the callbacks after it the same
// again until it has caught up: taken as they come, the events of those cycles are stamped late and
// a clock timed by them bends. The count follows the frames processed; a jump against it is taken
// only when four cycles in a row agree on it (frames the server really went past), three cycles late.
// Process thread only: no lock, no allocation.
#include <jack/types.h>

#include <cstdint>

class PLJackCycleFrames {
public:
    // This cycle's first frame, carried past the 32-bit wrap; at: the server's reading of it
    // (jack_last_frame_time or jack_get_cycle_times), frames: the cycle's length.
    std::uint64_t next(jack_nframes_t at, jack_nframes_t frames)
    {
        skipped_ = false;
        if (!known_) {
            known_ = true;
            count_ = at;
            last_ = at;
            ahead_ = 0;
        } else {
            const jack_nframes_t expected = last_ + lastFrames_;
            const jack_nframes_t off = at - expected;
            jack_nframes_t step = lastFrames_;
            if (off == 0) {
                agreed_ = 0;
            } else if (off == pending_ && ++agreed_ >= kAgree) {
                step += off;
                agreed_ = 0;
                skipped_ = true;
            } else if (off != pending_) {
                agreed_ = 1;
            }
            pending_ = off;
            // Taken as signed: a jump back agreed on moves the count back.
            count_ += std::uint64_t(std::int64_t(std::int32_t(step)));
            last_ += step;
            ahead_ = std::int32_t(at - last_);
        }
        lastFrames_ = frames;
        return count_;
    }

    // How far the server's reading of this cycle is past the count (negative: before it).
    std::int32_t ahead() const { return ahead_; }
    // The count took a jump this cycle: the server went past frames no callback had.
    bool skipped() const { return skipped_; }

private:
    static constexpr int kAgree = 4;
    std::uint64_t count_ = 0;
    jack_nframes_t last_ = 0, lastFrames_ = 0, pending_ = 0;
    std::int32_t ahead_ = 0;
    int agreed_ = 0;
    bool known_ = false, skipped_ = false;
};
