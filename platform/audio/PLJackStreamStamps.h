#pragma once
// A JACK stream's sample times: frames since the stream's first cycle, read off the client's count
// of the server's frames (PLJackCycleFrames), not counted from our own callbacks. A cycle the
// server went past without calling us leaves its frames out of the times, so the sound stays on
// the clock; a callback woken late that reads a later cycle's start, or a second call that reads
// the same start again, moves nothing (the count goes on by the frames processed). A count that
// starts afresh (a new connection to the server) or moves back goes on from the end of the last
// buffer: the times never go back and never repeat. A time again or back would be a seek back for
// every renderer (a crossfade, a kernel primed afresh) and a silent cycle a dropout; going on keeps
// the sound whole, and the cycle it may then lead the server by is closed by the buffers' host
// times (PLAudioSampleClock) without a jump.
// Process thread only: no lock, no allocation.
#include <cstdint>

class PLJackStreamStamps {
public:
    // A new stream: its first cycle is at 0.
    void restart()
    {
        started_ = false;
        next_ = 0;
    }

    // The sample time of this cycle's first frame. cycle: the count's first frame of the cycle;
    // epoch: changes whenever the count starts afresh; frames: the cycle's length.
    std::uint64_t stamp(std::uint64_t cycle, std::uint64_t epoch, std::uint32_t frames)
    {
        std::uint64_t t = cycle + offset_;
        if (!started_ || epoch != epoch_ || std::int64_t(t - next_) < 0) {
            offset_ = next_ - cycle;
            t = next_;
            started_ = true;
            epoch_ = epoch;
        }
        next_ = t + frames;
        return t;
    }

private:
    std::uint64_t offset_ = 0;   // from the count to the stream's times (wraps as it likes)
    std::uint64_t next_ = 0;     // the end of the last buffer
    std::uint64_t epoch_ = 0;
    bool started_ = false;
};
