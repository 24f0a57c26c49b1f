#pragma once
// What the two-channel mixer computes without a widget: the timed fade of its crossfader (linear
// in crossfader value, stopped at the crossfader's envelope), the volume an opacity gives on a
// volume slider's envelope.
//
// Threads: the fade's fields sit behind one leaf lock (the mixer's fadeLock); the mixer starts,
// steps and stops fades on main and checks `running` from whichever thread moved the crossfader.
#include <mutex>
#include <optional>

class TwoChannelMixerFade {
public:
    struct Step {
        double value = 0.0;
        bool finished = false;
    };

    // Any running fade is replaced; a missing target keeps the previous one.
    void start(double from, std::optional<double> to, double now);
    // Stops the fade; answers whether one ran.
    bool stop();
    bool running() const;
    double startValue() const;
    double endValue() const;

    // The crossfader value at `now` for a fade of `duration` seconds (at the end at once when
    // the duration is not positive), held inside [minEnv, maxEnv]; reaching the end or an
    // envelope bound finishes the fade, which then stops. None when no fade runs.
    std::optional<Step> step(double now, double duration, double minEnv, double maxEnv);

private:
    mutable std::mutex lock_;   // a leaf
    bool running_ = false;
    double startVal_ = 0.0;
    double endVal_ = 0.0;
    double startTime_ = 0.0;
};

namespace TwoChannelMixerLaw {
// The volume slider value for an opacity: the opacity spread over the slider's envelope.
double volumeFor(double opacity, double minEnv, double maxEnv);
} // namespace TwoChannelMixerLaw
