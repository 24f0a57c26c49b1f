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
