#pragma once
// The movie's playhead locked to a timecode: the newest value a Timecode plugin delivered becomes
// a movie time once per rendered frame, cued to the holder at the value's arrival with a
// velocity so the holder plays on smoothly between values. Absolute mode maps the timecode onto
// the in/out span from "tcStart"; relative mode moves by the timecode's changes from wherever the
// movie is. The loop modes wrap (or clamp) the result.
//
// Pure state: the movie player keeps one under its render lock and feeds it copies of the input
// and of its controls, so the tests drive it with a recording holder and an injected clock.
// consume() never allocates, locks or logs.
#include <cstdint>
#include <limits>

// What follow drives: the movie player holder (a recorder in tests).
class MovieTimecodeFollowHolder {
public:
    virtual ~MovieTimecodeFollowHolder() = default;
    virtual double currentTime() const = 0;
    virtual bool isScratching() const = 0;
    virtual void beginScratching() = 0;
    virtual void cueScratchToTimeInSeconds(double seconds, uint64_t atHostTime, double velocity) = 0;
};

struct MovieTimecodeFollow {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    static constexpr double kStaleSeconds = 0.25;   // older values are cued now, standing still
    static constexpr double kMaxMeasuredSpeed = 8;   // faster jumps leave the speed estimate alone
    static constexpr double kSnap = 0.05;
    enum LoopMode : int64_t { CutToBlack = 0, HoldOnEnd = 1, Loop = 2, ReversingLoop = 3 };
    enum Mode : int64_t { Absolute = 0, Relative = 1 };

    // The newest delivered value (copied from under the input lock).
    struct Input {
        double value = 0;
        uint64_t hostTime = 0;   // ns of the program's steady clock
        uint64_t seq = 0;        // values received; 0 = none yet
    };
    // The controls as the render pass reads them.
    struct Controls {
        bool paused = false;
        double rate = 1;   // negated when reverse is on
        double in = 0, out = 0;
        int64_t loopMode = Loop;
        int64_t mode = Absolute;
        double tcStart = 0;
        bool yieldToGesture = false;
    };

    uint64_t lastSeqConsumed = 0;
    double lastValue = kNaN;   // NaN: none since the last relock
    double followTime = 0;
    double lastPushedValue = kNaN;
    int32_t direction = 1;
    double srcSpeed = 1.0;
    uint64_t lastHostTime = 0;
    bool following = false;
    bool clamped = false;
    bool clampedBlack = false;

    // The newest value is placed again, absolutely, at the next consume.
    void relock()
    {
        lastValue = kNaN;
        lastSeqConsumed = 0;
        lastPushedValue = kNaN;
    }
    // What a holder swap resets besides relocking.
    void resetForNewHolder()
    {
        relock();
        direction = 1;
        srcSpeed = 1.0;
        clamped = clampedBlack = false;
    }
    // Leaving follow.
    void exit()
    {
        following = false;
        clamped = clampedBlack = false;
    }

    // The loop modes' wrap of t into [in, out]; sets the clamp flags and the direction.
    double wrap(double t, double in, double out, int64_t loopMode);
    // The speed consume() uses: 1, -1 or 0 when srcSpeed is within kSnap of it.
    double snappedSpeed() const;
    // One render pass: true when it cued the holder. now is ns of the same clock as hostTime.
    bool consume(const Input& input, uint64_t now, const Controls& controls, MovieTimecodeFollowHolder& holder);
};
