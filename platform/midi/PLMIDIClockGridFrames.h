#pragma once
// A timing clock grid (PLMIDIClockGrid, in host time) placed on the frames of a sample clock one
// cycle at a time, as a process callback does. The anchor is put on a frame by the host-time
// estimate of the cycle it falls in; from there tick k is on the anchor's frame plus k intervals
// counted in frames at the server's rate, so a receiver on the server hears the ticks as evenly
// as the server's own clients, however late a callback ran or however its cycle's estimate
// wobbled. The estimates are only averaged, over kMemory ticks: a grid that drifts from host
// time by more than kHoldNs (a sound card's clock against the host's) is moved back by at most
// kSlewFrames a tick, and one off by kResyncNs on that average (the server's frames stalled
// against host time, a far-off first estimate) is put back on it at once.
//
// A grid handed again that goes on with the same ticks (a new serial of the same anchor and
// interval, a downbeat on the same line, a grid stopped and handed again) keeps its frames and
// does not send its anchor twice; an anchor more than an interval past is not sent (the grid was
// running already: another port of the same node sent it); and no timing clock of a new grid comes
// closer to the last one sent than the shorter interval of the two. No lock, no allocation: safe on the
// process thread.
#include "platform/midi/PLMIDIBackend.h"
#include "platform/midi/PLMIDIQuarterFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

struct PLMIDIClockGridFrames {
    static constexpr double kHoldNs = 2e6;          // an average drift within this is left alone
    static constexpr double kSlewFrames = 0.25;     // the most a tick moves towards host time
    static constexpr double kResyncNs = 40e6;       // an average drift this far moves the grid at once
    static constexpr std::uint32_t kMemory = 128;   // ticks: the estimates' average reaches this far back

    // One cycle: its first frame on a count that never wraps, its length, and its host-time window
    // (ns, [start, end)). `timed`: the window is the server's estimate, not a guess from now, so
    // the grid may be measured against it.
    struct Cycle {
        double firstFrame = 0;
        std::uint32_t frames = 0;
        std::int64_t start = 0, end = 0;
        bool timed = false;
        double nominalFramesPerNs = 0;
    };

    // The frame in this cycle of the grid's next tick, after stepping over those past (a lost
    // cycle, a lapse of the sender): dropped, not sent late; quarter frames on to the next group
    // of eight. -1 when there is none in this cycle or the grid has ended. The caller
    // sends it and calls sent() before asking again.
    std::int64_t nextTick(const PLMIDIClockGrid& g, const Cycle& c)
    {
        if (g.serial != seen_.serial || g.owner != seen_.owner)
            take(g);
        if (!g.serial || !g.interval || !c.frames || c.end <= c.start || c.nominalFramesPerNs <= 0)
            return -1;
        const double perNs = double(c.frames) / double(c.end - c.start);
        const auto onHostTime = [&](std::uint64_t k) {
            return c.firstFrame + double(std::int64_t(g.anchor + k * g.interval) - c.start) * perNs;
        };
        if (!placed_)
            place(g, c, onHostTime(0));
        skipPast(g, c);
        const double cycleEnd = c.firstFrame + double(c.frames);
        // Measured only when the tick is due about now (the window says little of times further
        // off), and once a tick.
        if (c.timed && next != measured_ && stepped(next) < cycleEnd) {
            measured_ = next;
            if (follow(onHostTime(next) - stepped(next), c.nominalFramesPerNs)) {
                skipPast(g, c);
                if (g.kind == PLMIDIClockGrid::TimingClock)
                    keepOffTheLastTick();
                measured_ = next;
            }
        }
        const double at = std::round(stepped(next)) - c.firstFrame;
        const double until = (double(g.until) - double(c.start)) * perNs;
        if (at >= double(c.frames) || at >= until)
            return -1;
        return at > 0 ? std::int64_t(at) : 0;
    }

    // The tick nextTick gave went out on `frame` (of the cycle's count).
    void sent(double frame)
    {
        lastFrame_ = frame;
        lastInterval_ = intervalFrames_;
        anchorDue_ = false;
        ++next;
    }

    // Forgets everything (a port taken anew).
    void reset() { *this = PLMIDIClockGridFrames(); }

    std::uint64_t next = 0;   // the index of the next tick of the grid now followed

    // The bytes of tick k (at most 2) and their count: a timing clock, or the quarter frame.
    static std::uint32_t tickBytes(const PLMIDIClockGrid& g, std::uint64_t k, std::uint8_t* out)
    {
        if (g.kind != PLMIDIClockGrid::QuarterFrames) {
            out[0] = 0xF8;
            return 1;
        }
        const std::uint64_t group = k - k % 8;
        out[0] = 0xF1;
        const double interval = g.exactInterval > 0 ? g.exactInterval : double(g.interval);
        out[1] = PLMIDIQuarterFrame::data(int(k % 8), g.startSeconds + double(group) * interval / 1e9, g.frames,
                                          g.rateCode);
        return 2;
    }

private:
    double stepped(std::uint64_t k) const { return zeroFrame_ + double(k) * intervalFrames_; }

    // How many intervals g's anchor lies past the placed grid's, when g goes on with its ticks.
    bool sameTicks(const PLMIDIClockGrid& g, std::int64_t* shift) const
    {
        const PLMIDIClockGrid& p = placedGrid_;
        if (!placed_ || g.owner != p.owner || g.kind != p.kind || g.interval != p.interval || !g.interval)
            return false;
        if (g.kind == PLMIDIClockGrid::QuarterFrames) {
            // Its labels come from its own start: only the very same grid goes on.
            *shift = 0;
            return g.anchor == p.anchor && g.startSeconds == p.startSeconds && g.exactInterval == p.exactInterval &&
                   g.frames == p.frames && g.rateCode == p.rateCode;
        }
        const std::int64_t d = std::int64_t(g.anchor - p.anchor);
        if (d % std::int64_t(g.interval))
            return false;
        *shift = d / std::int64_t(g.interval);
        return true;
    }

    void take(const PLMIDIClockGrid& g)
    {
        seen_ = g;
        if (!g.serial)
            return;   // stopped: what it had stays for a grid that goes on with the same ticks
        std::int64_t shift = 0;
        if (sameTicks(g, &shift)) {
            // Numbered from the new anchor, on the same frames. A new anchor still ahead starts
            // there, the ticks before it left out.
            zeroFrame_ += double(shift) * intervalFrames_;
            next = std::int64_t(next) > shift ? std::uint64_t(std::int64_t(next) - shift) : 0;
            measured_ = ~0ull;
            placedGrid_ = g;
            return;
        }
        if (g.owner != placedGrid_.owner)
            lastInterval_ = 0;   // another clock's ticks set no spacing for this one
        placed_ = false;
        next = 0;
    }

    void place(const PLMIDIClockGrid& g, const Cycle& c, double anchorFrame)
    {
        placed_ = true;
        placedGrid_ = g;
        intervalFrames_ = double(g.interval) * c.nominalFramesPerNs;
        if (g.kind == PLMIDIClockGrid::QuarterFrames && g.exactInterval > 0)
            intervalFrames_ = g.exactInterval * c.nominalFramesPerNs;
        zeroFrame_ = anchorFrame;
        average_ = 0;
        looks_ = 0;
        measured_ = ~0ull;
        next = 0;
        anchorDue_ = anchorFrame >= c.firstFrame - intervalFrames_;
        skipPast(g, c);
        if (g.kind == PLMIDIClockGrid::TimingClock)
            keepOffTheLastTick();
    }

    // Ticks before this cycle are dropped, not sent late (out of step with the rest), but for the
    // anchor of a new grid less than an interval past.
    void skipPast(const PLMIDIClockGrid& g, const Cycle& c)
    {
        if (stepped(next) >= c.firstFrame - 0.5 || (next == 0 && anchorDue_))
            return;
        next = std::uint64_t(std::max(0.0, std::ceil((c.firstFrame - 0.5 - zeroFrame_) / intervalFrames_)));
        if (g.kind == PLMIDIClockGrid::QuarterFrames && next % 8)
            next += 8 - next % 8;
    }

    // No tick closer to the one sent before (of an earlier grid, or before a jump) than the
    // shorter interval of the two: the grid goes a little later; the drift's correction brings it
    // back to host time by kSlewFrames a tick.
    void keepOffTheLastTick()
    {
        if (lastInterval_ <= 0)
            return;
        const double earliest = lastFrame_ + std::min(lastInterval_, intervalFrames_) - 0.5;
        if (stepped(next) < earliest)
            zeroFrame_ += earliest - stepped(next);
    }

    // `off`: frames from the grid's tick to where the cycle's estimate puts it.
    // True when the grid jumped.
    bool follow(double off, double framesPerNs)
    {
        looks_ = std::min(looks_ + 1, kMemory);
        average_ += (off - average_) / double(looks_);
        if (looks_ < kMemory / 4)
            return false;   // too few to tell a drift from a wobble
        if (std::fabs(average_) > kResyncNs * framesPerNs) {
            zeroFrame_ += average_;
            average_ = 0;
            looks_ = 0;
            return true;
        }
        if (std::fabs(average_) > kHoldNs * framesPerNs) {
            const double step = std::clamp(average_, -kSlewFrames, kSlewFrames);
            zeroFrame_ += step;
            average_ -= step;
        }
        return false;
    }

    PLMIDIClockGrid seen_;        // the grid of the last call
    PLMIDIClockGrid placedGrid_;  // the grid whose ticks are on the frames
    bool placed_ = false;
    bool anchorDue_ = false;      // the anchor goes out though past
    double zeroFrame_ = 0;        // the frame of tick 0
    double intervalFrames_ = 0;
    double average_ = 0;          // frames the estimates put the ticks off the grid, on average
    std::uint32_t looks_ = 0;
    std::uint64_t measured_ = ~0ull;   // the tick last measured
    double lastFrame_ = 0;        // the last tick sent (any grid) and its grid's interval
    double lastInterval_ = 0;
};
