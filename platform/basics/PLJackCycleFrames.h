#pragma once
// The server's frame count at the start of each process cycle, as a client that may run late sees
// it. Read as the callback begins (before any of our work runs), a start ahead of the count is a
// cycle the server went past without calling us: it lost the cycle, or ran it while we were still
// in the one before (libjack's wake-up does not queue, so the callback that comes is the later
// cycle's). The count takes such a jump in that cycle, as a bare client does, so that its events
// and sound are stamped by the server's frames again at once. A cycle that begins just between our
// wake-up and the read shows as a jump too, and the next callback then reads the same start
// again: the count goes back to it. Reads that stay behind the count (called twice with one start)
// move nothing until four cycles in a row agree on them.
// Process thread only: no lock, no allocation.
#include <jack/types.h>

#include <cstdint>

class PLJackCycleFrames {
public:
    // This cycle's first frame, carried past the 32-bit wrap; at: the server's reading of it
    // (jack_last_frame_time as the callback began), frames: the cycle's length.
    std::uint64_t next(jack_nframes_t at, jack_nframes_t frames)
    {
        const bool tookAheadBefore = tookAhead_;
        skipped_ = tookAhead_ = false;
        if (!known_) {
            known_ = true;
            count_ = at;
            last_ = at;
            ahead_ = 0;
        } else {
            const jack_nframes_t expected = last_ + lastFrames_;
            const jack_nframes_t off = at - expected;
            std::int64_t step = lastFrames_;
            if (off == 0) {
                agreed_ = 0;
            } else if (std::int32_t(off) > 0) {
                step += off;
                agreed_ = 0;
                skipped_ = tookAhead_ = true;
            } else if (tookAheadBefore && at == lastRead_) {
                // The start the last jump was taken on, read again: that read was of a cycle
                // that began as we were called, and this callback is that cycle's.
                step = 0;
                agreed_ = 0;
            } else if (off == pending_ && ++agreed_ >= kAgree) {
                // Taken as signed: the count moves back.
                step += std::int32_t(off);
                agreed_ = 0;
                skipped_ = true;
            } else if (off != pending_) {
                agreed_ = 1;
            }
            pending_ = off;
            count_ += std::uint64_t(step);
            last_ += jack_nframes_t(step);
            ahead_ = std::int32_t(at - last_);
        }
        lastRead_ = at;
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
    jack_nframes_t last_ = 0, lastFrames_ = 0, pending_ = 0, lastRead_ = 0;
    std::int32_t ahead_ = 0;
    int agreed_ = 0;
    bool known_ = false, skipped_ = false;
    bool tookAhead_ = false;   // last cycle's jump ahead
};
