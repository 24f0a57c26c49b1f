#pragma once
// A slider's value ramp: with a positive duration a set request becomes a ramp toward the
// requested position, advanced one step on every value-effect tick at one whole position per
// `duration` seconds, instead of a jump. The duration is the slider's own or the class-wide one it
// follows. Snapshot keys "glSmth" (following) or "smth" (an own non-zero duration).
// Threads: any; one leaf lock, never held by the slider while it sets its value.
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class SliderSmoothing {
public:
    // Seconds since an arbitrary origin; a steady clock when none was given at the first ramp.
    using Clock = std::function<double()>;
    // Holds a position to the slider's envelope.
    using Clamp = std::function<double(double)>;

    void setClock(Clock clock);
    double duration() const;
    bool followsGlobal() const;
    // Ignored while the global duration is followed; true when the duration changed.
    bool setDuration(double seconds);
    // Following takes `globalSeconds` at once; true when the flag changed.
    bool setFollowsGlobal(bool follow, double globalSeconds);
    // The class-wide duration changed: true when this ramp follows it (and took it).
    bool globalDurationChanged(double seconds);
    bool active() const;

    // A set request of position v while the slider's value is `value`: true when it started or
    // retargeted a ramp (the value is not set now); false when the value is to be set now, the
    // ramp stopped with v as its destination.
    bool request(double v, const std::atomic<double>& value, const Clamp& clamp);
    // One tick: the position to set next (skipping smoothing), or none when no ramp runs or it
    // cannot go on (it stops).
    std::optional<double> step(const std::atomic<double>& value, const Clamp& clamp);
    // Where a nudge moves from: the ramp's destination while one runs, else the value.
    double base(const std::atomic<double>& value) const;
    // Stops any ramp, its destination v.
    void stopAt(double v);

    void addToSnapshot(QVariantMap& snapshot) const;
    // Not following and no own duration.
    bool isDefault() const;

private:
    mutable std::mutex lock_;   // a leaf
    bool active_ = false;
    double startVal_ = 0.5;
    double destVal_ = 0.5;
    bool followsGlobal_ = false;
    double duration_ = 0.0;
    Clock clock_;
    bool clockStarted_ = false;
    double startTime_ = 0.0;
    double lastTimeChecked_ = 0.0;
};
