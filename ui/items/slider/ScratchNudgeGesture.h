#pragma once
// The motion of a scratch slider's time nudges: each nudge is a push that moves the playhead by
// its seconds along an eased curve (speeding up over the first quarter of its duration, slowing
// down over the rest); up to 8 pushes overlap and add up. The movie player feeds nudges in and,
// on its ~120 Hz tick, takes the displacement since the previous tick and the speed now.
// Times are seconds of one monotonic clock the caller chooses.
//
// Threads: no lock of its own; its owner calls it under the owner's lock. Nothing allocates.
#include <array>

class ScratchNudgeGesture {
public:
    static constexpr int kMaxPushes = 8;

    // The eased position of a push at x, its elapsed fraction: 0 at or before 0 (and for NaN), 1
    // from 1 on; continuous at 0.25, where it is 0.25.
    static double pushFractionAt(double x);
    // Its derivative: 0 at both ends, 2 at x = 0.25; 0 outside (0, 1) and for NaN.
    static double pushSpeedAt(double x);
    // How long a push of s seconds lasts: max(2|s| / 30, clamp(|s| / 2, 0.12, 0.85)).
    static double pushDurationForSeconds(double s);

    // Zero, infinite and NaN amounts are ignored. With 8 pushes under way the newest one takes the
    // amount over what it has left (dropped when it is more than 95 % done).
    void addPushOfSeconds(double seconds, double atTime);
    // The seconds to move since the previous call (signed); finished pushes are dropped after
    // their last share.
    double advanceToTime(double t);
    double speedAtTime(double t) const;   // seconds of media per second
    bool finished() const { return pushCount_ == 0; }
    void reset() { pushCount_ = 0; }
    int pushCount() const { return pushCount_; }

private:
    struct Push {
        double start = 0;
        double duration = 1;
        double distance = 0;       // seconds in all
        double doneFraction = 0;   // of distance already handed out
    };
    std::array<Push, kMaxPushes> pushes_{};   // oldest first, packed from 0
    int pushCount_ = 0;
};
