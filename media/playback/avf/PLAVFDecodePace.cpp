#include "media/playback/avf/PLAVFDecodePace.h"

#include <algorithm>
#include <cmath>

namespace {
// Pictures timed before the decoder's speed is judged.
constexpr int kPicturesBeforeJudging = 8;
// The span over which the host clock's pace against the wall is measured, and the pace below
// which it counts as standing still.
constexpr double kClockPaceWindowSeconds = 0.25;
constexpr double kStillClockPace = 0.01;
}

void PLAVFDecodePace::notePicture(Clock::time_point now)
{
    if (pictureMarked_) {
        const double dt = std::chrono::duration<double>(now - pictureMark_).count();
        // The mean of the first few, then smoothed: the first pictures after the decoder starts
        // come as its threads fill, and one of them alone is no measure.
        ++picturesMeasured_;
        secondsPerPicture_ = picturesMeasured_ <= kPicturesBeforeJudging
                                 ? secondsPerPicture_ + (dt - secondsPerPicture_) / picturesMeasured_
                                 : 0.9 * secondsPerPicture_ + 0.1 * dt;
    }
    pictureMark_ = now;
    pictureMarked_ = true;
}

double PLAVFDecodePace::decodeSpeed(double frameDuration) const
{
    return secondsPerPicture_ > 0 && picturesMeasured_ >= kPicturesBeforeJudging ? frameDuration / secondsPerPicture_
                                                                                : 0;
}

void PLAVFDecodePace::noteClock(double hostSeconds, Clock::time_point now)
{
    if (!handClock_)
        return;   // the host clock runs with the wall
    if (!paceMarked_) {
        paceMarked_ = true;
        paceWallMark_ = now;
        paceHostMark_ = hostSeconds;
        return;
    }
    const double wall = std::chrono::duration<double>(now - paceWallMark_).count();
    if (wall < kClockPaceWindowSeconds)
        return;
    clockPace_ = std::isfinite(hostSeconds - paceHostMark_) ? std::max(0.0, hostSeconds - paceHostMark_) / wall : 0.0;
    paceWallMark_ = now;
    paceHostMark_ = hostSeconds;
}

bool PLAVFDecodePace::clockStill() const
{
    return clockPace_ < kStillClockPace;
}
