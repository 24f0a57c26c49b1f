#pragma once
// The pushes of one scratch nudge: each push moves the playhead by its seconds along an eased
// curve over its own duration, and pushes overlap by adding up. The movie player's nudge tick
// asks for the displacement since its previous tick and for the speed now.
//
// Threads: not locked; its owner calls it under its own lock.
#include <array>
#include <cstddef>

class ScratchNudgeGesture {
public:
    static constexpr std::size_t kMaxPushes = 8;

    // Zero, infinite and NaN amounts are ignored; a ninth push folds into the last one.
    void addPushOfSeconds(double seconds, double atTime);
    // The displacement (seconds) since the previous call; finished pushes are dropped.
    double advanceToTime(double t);
    double speedAtTime(double t) const;   // seconds per second
    bool finished() const { return count_ == 0; }
    void reset() { count_ = 0; }

    // The easing of a push: position and speed (per unit of u) at u in 0...1.
    static double easedPosition(double u);
    static double easedSpeed(double u);

private:
    struct Push {
        double start = 0;
        double duration = 1;
        double seconds = 0;
        double done = 0;   // the fraction of seconds already delivered
    };
    std::array<Push, kMaxPushes> pushes_{};
    std::size_t count_ = 0;
};
