#include "platform/audio/PLAudioTime.h"

#include "platform/basics/PLTime.h"

#include <cmath>

double PLAudioTime::hostTimeNow()
{
    return PLHostTimeSecondsNow();
}

double PLAudioTime::hostTimeOfIOTime(const PLAudioTime* time)
{
    return time ? time->hostTime() : 0;
}

PLAudioTime PLAudioTime::timeWithHostTime(double hostTime)
{
    PLAudioTime t;
    if (std::isfinite(hostTime)) {
        t.hostTime_ = hostTime;
        t.hostTimeValid_ = true;
    }
    return t;
}

PLAudioTime PLAudioTime::timeWithSampleTime(int64_t sampleTime, double sampleRate)
{
    PLAudioTime t;
    if (std::isfinite(sampleRate) && sampleRate > 0) {
        t.sampleTime_ = sampleTime;
        t.sampleRate_ = sampleRate;
        t.sampleTimeValid_ = true;
    }
    return t;
}

PLAudioTime PLAudioTime::timeWithHostTime(double hostTime, int64_t sampleTime, double sampleRate)
{
    PLAudioTime t = timeWithSampleTime(sampleTime, sampleRate);
    const PLAudioTime h = timeWithHostTime(hostTime);
    t.hostTime_ = h.hostTime_;
    t.hostTimeValid_ = h.hostTimeValid_;
    return t;
}
