#pragma once
// How fast a movie item's decoder turns out pictures while it decodes flat out, and how fast
// the host clock its playhead follows runs against the wall (a clock a caller moves by hand may
// stand still while the decoder works). Decode thread only.
#include <chrono>

class PLAVFDecodePace {
public:
    using Clock = std::chrono::steady_clock;
    // The host clock is the real one (pace 1) unless `handClock`: then unmeasured (0) at first.
    explicit PLAVFDecodePace(bool handClock = false) : handClock_(handClock), clockPace_(handClock ? 0.0 : 1.0) {}

    // A picture came out of the decoder.
    void notePicture(Clock::time_point now = Clock::now());
    // The decoder waited or was flushed: the time until its next picture is no decoding time.
    void clearMark() { pictureMarked_ = false; }
    // Media seconds decoded a wall second, for frames of `frameDuration`; zero until judged.
    double decodeSpeed(double frameDuration) const;

    // The host clock read `hostSeconds` now.
    void noteClock(double hostSeconds, Clock::time_point now = Clock::now());
    // Host seconds a wall second over the last span measured.
    double clockPace() const { return clockPace_; }
    // Whether the host clock stands still (or is held by hand).
    bool clockStill() const;

private:
    const bool handClock_;
    // Seconds of wall time a picture: the mean of the first few, then smoothed.
    double secondsPerPicture_ = 0;
    int picturesMeasured_ = 0;
    Clock::time_point pictureMark_{};
    bool pictureMarked_ = false;
    double clockPace_;
    bool paceMarked_ = false;
    Clock::time_point paceWallMark_{};
    double paceHostMark_ = 0;
};
