#pragma once
// A timing clock grid (PLMIDIClockGrid, in host time) placed on the frames of a sample clock one
// cycle at a time, as a process callback does. Ticks are stepped in frames along a line fitted to
// where the cycles' host-time estimates put them (a least-squares fit of the first ticks, then an
// alpha-beta filter of a fixed memory), so the wobble of a cycle's estimate, a dummy server's
// frames falling behind host time and catching up, moves the ticks by a fraction of it, spread
// over many of them; an estimate further off than kResyncNs puts the grid back on it at once, but
// for one that would throw the tick more than a cycle into the past and drop it: that waits until
// kJumpLooks cycles in a row agree (a single bad estimate, a server's filter caught on one odd
// period, would otherwise drop a tick). No lock, no allocation: safe on the process thread.
#include "platform/midi/PLMIDIBackend.h"
#include "platform/midi/PLMIDIQuarterFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

struct PLMIDIClockGridFrames {
    static constexpr double kResyncNs = 10e6;     // an estimate this far off is a jump, not a wobble
    static constexpr double kMaxRateOff = 0.1;    // the fitted rate stays this close to the nominal one
    static constexpr std::uint32_t kMemory = 32;  // ticks: the fit's gains stop falling here
    static constexpr std::uint32_t kJumpLooks = 2;   // cycles in a row off by a jump that move the grid

    // One cycle: its first frame on a count that never wraps, its length, and its host-time window
    // (ns, [start, end)). `timed`: the window is the server's estimate, not a guess from now, so
    // the grid may be put on it.
    struct Cycle {
        double firstFrame = 0;
        std::uint32_t frames = 0;
        std::int64_t start = 0, end = 0;
        bool timed = false;
        double nominalFramesPerNs = 0;
    };

    // The frame in this cycle of the grid's next tick, after stepping over those more than a cycle
    // past (a lost cycle, a lapse of the sender): dropped, not sent late; quarter frames on to the
    // next group of eight. The anchor of a new grid
    // (next == 0) goes out even when past. -1 when there is none in this cycle or the grid has ended.
    std::int64_t nextTick(const PLMIDIClockGrid& g, const Cycle& c)
    {
        if (!g.serial || !g.interval || !c.frames || c.end <= c.start || c.nominalFramesPerNs <= 0)
            return -1;
        const double perNs = double(c.frames) / double(c.end - c.start);
        const auto onHostTime = [&](std::uint64_t k) {
            return c.firstFrame + double(std::int64_t(g.anchor + k * g.interval) - c.start) * perNs;
        };
        const double nominal = double(g.interval) * c.nominalFramesPerNs;
        if (next == 0) {
            jumps = 0;
            jumpCycle = -1;
            baseTick = 0;
            baseFrame = onHostTime(0);
            intervalFrames = nominal;
            fitted = 1;
        }
        const double cycleEnd = c.firstFrame + double(c.frames);
        if (next > baseTick && c.timed) {
            // Looked at only when the tick is due about now: the window says little of times further off.
            const double host = onHostTime(next);
            const double predicted = stepped(next);
            if (std::min(host, predicted) < cycleEnd) {
                const double off = host - predicted;
                // Only a jump that would drop the tick (put it more than a cycle past) waits to be
                // seen again; any other is followed at once.
                const bool moved = std::fabs(off) > kResyncNs * c.nominalFramesPerNs;
                const bool dropping = moved && host < c.firstFrame - double(c.frames);
                if (dropping && c.firstFrame != jumpCycle) {   // a cycle is counted once, however often it asks
                    ++jumps;
                    jumpCycle = c.firstFrame;
                }
                // Held on its line until the jump is seen again: the tick goes where predicted.
                if (!(dropping && jumps < kJumpLooks)) {
                    if (moved) {
                        fitted = 1;
                        baseFrame = host;
                    } else {
                        // The gains of a straight line fitted to the ticks so far, held at kMemory's.
                        fitted = std::min(fitted + 1, kMemory);
                        const double n = double(fitted), gap = double(next - baseTick);
                        baseFrame = predicted + off * 2 * (2 * n - 1) / (n * (n + 1));
                        intervalFrames = std::clamp(intervalFrames + off * 6 / (n * (n + 1)) / gap,
                                                    nominal * (1 - kMaxRateOff), nominal * (1 + kMaxRateOff));
                    }
                    jumps = 0;
                    baseTick = next;
                }
            }
        }
        if (next > 0) {
            const double oldest = c.firstFrame - double(c.frames);
            if (stepped(next) < oldest) {
                next = baseTick + std::uint64_t(std::ceil((oldest - baseFrame) / intervalFrames));
                if (g.kind == PLMIDIClockGrid::QuarterFrames && next % 8)
                    next += 8 - next % 8;
            }
        }
        const double at = std::round(stepped(next)) - c.firstFrame;
        const double until = (double(g.until) - double(c.start)) * perNs;
        if (at >= double(c.frames) || at >= until)
            return -1;
        return at > 0 ? std::int64_t(at) : 0;
    }

    std::uint64_t next = 0;   // the index of the next tick; 0 starts the grid again at its anchor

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
    double stepped(std::uint64_t k) const { return baseFrame + double(k - baseTick) * intervalFrames; }

    std::uint64_t baseTick = 0;   // the tick last fitted, and its frame
    double baseFrame = 0;
    double intervalFrames = 0;
    std::uint32_t fitted = 1;     // ticks in the fit since its start
    std::uint32_t jumps = 0;      // cycles in a row that found the estimate off by a jump
    double jumpCycle = -1;        // the first frame of the last of them
};
