#pragma once
// A movie item's transport and its time maths: the anchor (at host second H show item time T,
// advancing at rate R) and the player's in and out points with what it does at them. A loop wraps
// the item's own time (an anchor inside the points runs on from the in point past the out point,
// or back from the out point past the in point), so that the picture after the wrap shows before
// the player re-anchors; a palindrome's time turns at the points in the same way.
// A value: the item holds it under its lock.
class PLAVFItemTransport {
public:
    // Rates closer to zero than this stand still.
    static constexpr double kStillRate = 0.000001;
    enum class LoopMode { None, Loop, Palindrome };

    PLAVFItemTransport() = default;
    PLAVFItemTransport(double duration, double frameDuration) : duration_(duration), frameDuration_(frameDuration) {}

    void setAnchor(double rate, double timeSeconds, double hostSeconds);
    void setLoop(double startSeconds, double endSeconds, LoopMode mode);
    double rate() const { return rate_; }
    double anchorTime() const { return anchorTime_; }
    double anchorHost() const { return anchorHost_; }
    double loopStart() const { return loopStart_; }
    double loopEnd() const { return loopEnd_; }
    LoopMode loopMode() const { return loopMode_; }
    // The way the playhead last went: +1 forward, -1 back, 0 before it went either way. A moving
    // anchor's is its rate's sign; a still one that moves the time off where the last anchor
    // stood then (a step, a paused seek) goes the way it moved it, one that leaves it keeps the last.
    int heading() const { return heading_; }

    // The anchor's time at that host second, unbounded, neither wrapped nor turned.
    double unwrappedTime(double hostSeconds) const { return anchorTime_ + rate_ * (hostSeconds - anchorHost_); }
    // The item time at that host second, wrapped or turned, within [0, duration].
    double itemTime(double hostSeconds) const;
    // Whether play from `playhead` stays within the in and out points (a loop or a palindrome).
    bool inLoop(double playhead) const;
    // Whether `playhead` lies within in and out points that loop or turn play, moving or not.
    bool withinPoints(double playhead) const;
    // Whether play from `playhead` wraps at the loop's end in its direction.
    bool wraps(double playhead) const;
    // A palindrome's frames that the next leg shows first (below the out point while playing
    // forward, above the in point in reverse), as many as a cache of `capacity` frames keeps for
    // it: [*lo, *hi); false when not in a palindrome.
    bool pastTurn(double playhead, int capacity, double* lo, double* hi) const;
    // The frames past the wrap within `reach` seconds of play from the playhead: [*lo, *hi];
    // false when play does not reach the wrap within it.
    bool pastWrap(double playhead, double reach, double* lo, double* hi) const;
    // Whether play from `playhead` stays within in and out points whose frames all fit in a cache
    // of `capacity` frames, with room for the frame on either side of them: the cache then keeps
    // the whole loop, so that from its second pass on a wrap or a turn decodes nothing.
    bool loopFits(double playhead, int capacity) const;
    // How far the frame at `pts` lies from the playhead in the order of play (past a wrap or a
    // turn, as a cache of `capacity` frames keeps them).
    double playDistance(double playhead, double pts, int capacity) const;

private:
    double duration_ = 0, frameDuration_ = 1.0 / 30;
    double rate_ = 0, anchorTime_ = 0, anchorHost_ = 0;
    double loopStart_ = 0, loopEnd_ = 0;
    LoopMode loopMode_ = LoopMode::None;
    int heading_ = 0;
};
