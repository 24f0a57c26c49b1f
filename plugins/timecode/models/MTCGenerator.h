#pragma once
// A MIDI timecode generator with the contract of a hardware clock: set to a time, started,
// stopped and read in seconds; while running it free-runs at the frame rate of its SMPTE format
// and sends quarter frames (eight per two frames, every 1 / (4 × rate) s) on a host-time grid
// anchored where it was set or started. A full frame (F0 7F 7F 01 01 hh mm ss ff F7) goes out on
// every set and start, so a follower locates at once.
//
// It has no thread of its own: its owner calls schedule() on every control tick (and on every
// value). Where the destination keeps a grid (HandGrid returns true: JACK MIDI), schedule() hands
// it the quarter-frame grid (PLMIDIClockGrid::QuarterFrames) leased kGridLease past now, and the
// process callback steps it, so a stalled control tick loses no quarter frame; the lease running
// out stops them rather than send a time no one renews. Elsewhere it sends the quarter frames due
// up to kScheduleAhead past now, each stamped with its host time (ALSA places them through its
// PLMIDIOutputScheduler). Quarter frames already past are dropped, not sent late.
//
// Formats (the platform's SMPTE time types) and the MTC rate code each is sent with: "24" 0,
// "25" 1, "30 Drop" 2, "30" 3, "29.97" 3, "29.97 Drop" 2. MTC has no code for 30 fps drop
// frame nor for 29.97 fps without drop: those two send the code of the nearest numbering
// (rateCodeNote tells the user).
//
// Threads: any; one lock around the state, held while the messages and grids are handed to the
// send and grid functions (which must not call back).
#include "platform/midi/PLMIDIBackend.h"
#include "platform/midi/PLMIDIMessage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

class MTCGenerator {
public:
    // gridOwner: the generator's, for the destination to leave out quarter frames it steps itself.
    using Send = std::function<void(const PLMIDIMessage::Ptr& msg, std::uint64_t gridOwner)>;
    // True when every connection of the destination keeps the grid (serial 0: stop it).
    using HandGrid = std::function<bool(const PLMIDIClockGrid& grid)>;
    using HostClock = std::function<std::uint64_t()>;   // CLOCK_MONOTONIC nanoseconds

    enum Format : std::int32_t { Format24 = 0, Format25 = 1, Format30Drop = 2, Format30 = 3, Format2997 = 4, Format2997Drop = 5 };
    // A frame at 30 fps and a control tick at 60 Hz: the grid stays ahead of a tick that is late.
    static constexpr std::uint64_t kScheduleAhead = 50000000;   // ns
    static constexpr int kMaxQuarterFramesPerCall = 64;
    static constexpr std::uint64_t kGridLease = 1000000000;   // ns a handed grid runs on without a tick

    // The frame rate the generator runs at (30 for an unknown format).
    static double framesPerSecondForFormat(std::int32_t format);
    // The MTC rate code (0-3) a format is sent with.
    static int rateCodeForFormat(std::int32_t format);
    // Empty for the formats MTC has a code for, else what is sent instead.
    static QString rateCodeNote(std::int32_t format);
    // The quarter frame of piece 0-7 of the labels of `seconds` (whole frames, hours mod 24).
    static std::uint8_t quarterFrameData(int piece, double seconds, std::int32_t format);
    static PLMIDIMessage::Ptr fullFrameMessage(double seconds, std::int32_t format);

    explicit MTCGenerator(Send send, HostClock clock = {}, HandGrid handGrid = {});
    ~MTCGenerator();
    MTCGenerator(const MTCGenerator&) = delete;
    MTCGenerator& operator=(const MTCGenerator&) = delete;

    std::int32_t format() const;
    void setFormat(std::int32_t format);   // any value is kept; unknown ones run at 30

    // Stops nothing: a running generator goes on from t; a full frame goes out.
    void setCurrentTime(double seconds);
    double currentTime() const;            // seconds, advancing while running
    void start();                          // from the current time; a full frame, then quarter frames
    void stop();
    bool running() const;
    // Hands the grid on, or sends the quarter frames due up to now + kScheduleAhead.
    void schedule();
    std::uint64_t gridOwner() const { return reinterpret_cast<std::uintptr_t>(this); }

    // What it did so far (the output's tests and the panel's diagnostics).
    std::uint64_t startCount() const;
    std::uint64_t setCount() const;

private:
    std::uint64_t now() const;
    double timeAtLocked(std::uint64_t host) const;
    void sendFullFrameLocked(double seconds, std::uint64_t host);
    void restartGridLocked(std::uint64_t host);
    bool handGridLocked(std::uint64_t host);

    Send send_;
    HostClock clock_;
    HandGrid handGrid_;

    mutable std::mutex lock_;   // leaf: everything below
    std::int32_t format_ = Format30;
    bool running_ = false;
    double anchorTime_ = 0;          // seconds at anchorHost_
    std::uint64_t anchorHost_ = 0;   // ns
    double gridStartTime_ = 0;       // the whole frame where quarter frame 0 of the grid falls
    std::uint64_t gridStartHost_ = 0;
    std::uint64_t nextQuarter_ = 0;  // index of the next quarter frame on the grid
    double gridInterval_ = 0;        // ns between quarter frames
    std::uint64_t starts_ = 0, sets_ = 0;
    std::uint64_t gridSerial_ = 0;   // of the grid handed on; 0 while none runs
};
