#pragma once
// When a buffer of audio is heard or was captured: a host time in seconds of the program's one
// monotonic clock (hostTimeNow, the clock of PLHostTimeSecondsNow), a sample time in frames at a
// sample rate, each valid or not. "No time" is a null pointer or a time with neither part valid.
// Plain value type: any thread; nothing here allocates, so audio threads make and pass them.
#include <cstdint>

class PLAudioTime {
public:
    // Seconds of the monotonic clock.
    static double hostTimeNow();
    // The host time of a time, 0 when there is none or it carries no valid host time.
    static double hostTimeOfIOTime(const PLAudioTime* time);

    // Neither part valid.
    PLAudioTime() = default;
    // A host time that is not finite gives an invalid time.
    static PLAudioTime timeWithHostTime(double hostTime);
    // Valid for a finite sample rate above 0.
    static PLAudioTime timeWithSampleTime(int64_t sampleTime, double sampleRate);
    static PLAudioTime timeWithHostTime(double hostTime, int64_t sampleTime, double sampleRate);

    bool isHostTimeValid() const { return hostTimeValid_; }
    bool isSampleTimeValid() const { return sampleTimeValid_; }
    bool isValid() const { return hostTimeValid_ || sampleTimeValid_; }
    double hostTime() const { return hostTimeValid_ ? hostTime_ : 0; }
    int64_t sampleTime() const { return sampleTimeValid_ ? sampleTime_ : 0; }
    // 0 without a valid sample time.
    double sampleRate() const { return sampleTimeValid_ ? sampleRate_ : 0; }

    bool operator==(const PLAudioTime&) const = default;

private:
    double hostTime_ = 0;
    int64_t sampleTime_ = 0;
    double sampleRate_ = 0;
    bool hostTimeValid_ = false;
    bool sampleTimeValid_ = false;
};

// The host times of one stream's buffers, counted from its samples, so that buffers lie their
// frame count apart whatever time the callback itself woke at, while the times stay on the
// monotonic clock for A/V alignment. The device's rate in host seconds is the slope of a
// regression of the callbacks' times on their samples that forgets over kMemorySeconds (a steady
// figure however the wake-ups scatter; the nominal rate over the first seconds), and the times
// close on that regression's line over about a second, by at most 0.2 % of the time since the
// last buffer. A gap in the
// samples, a change of rate or a drift past kRelockSeconds starts afresh at the callback's time.
// Thread affinity: the stream's own thread; nothing here allocates, locks or logs.
class PLAudioSampleClock {
public:
    static constexpr double kRelockSeconds = 0.25;
    static constexpr double kMemorySeconds = 8.0;
    static constexpr double kMaxStep = 0.002;   // of the time since the last buffer

    // The host time of the buffer whose first frame is sampleTime, called back at `arrived`.
    double hostTimeOfBuffer(int64_t sampleTime, double sampleRate, double arrived);
    // The same for a time that has both parts; any other passes unchanged.
    PLAudioTime timeOfBuffer(const PLAudioTime& time);
    // Frames per host second as measured: the nominal rate before the first buffer.
    double measuredRate() const { return locked_ && secondsPerFrame_ > 0 ? 1.0 / secondsPerFrame_ : rate_; }
    void reset() { locked_ = false; }

private:
    double lock(int64_t sampleTime, double sampleRate, double arrived);

    bool locked_ = false;
    double rate_ = 0;
    int64_t sample_ = 0;   // the frame whose host time is time_
    double time_ = 0;
    double secondsPerFrame_ = 0;
    // The regression, in frames and seconds since the lock: weight, means, co-moments.
    int64_t lockSample_ = 0;
    double lockTime_ = 0;
    double weight_ = 0, meanFrames_ = 0, meanSeconds_ = 0, framesFrames_ = 0, framesSeconds_ = 0;
    double keepSpan_ = -1, keep_ = 1;   // the forgetting factor of the last buffer's span
};
