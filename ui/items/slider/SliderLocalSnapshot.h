#pragma once
// The slider's own keys of its local snapshot (what a preset stores), read tolerantly: "glSmth"
// and "smth" (smoothing), "minEnv" / "maxEnv" (held to 0..1), "sliderMode" (0 or 1), "val",
// "nudgeArray" (its dictionaries), "nudgeLoop". A missing or mistyped key gives its default.
// The parts a local load applies are the bits of the slider's localPresetUpdateFlag.
// Pure; any thread.
#include <QList>
#include <QVariantMap>

#include <optional>

struct SliderLocalSnapshot {
    enum Part : qint32 { ModeAndValue = 1, Senders = 2, Marks = 4, Receivers = 8, Envelope = 16, Nudges = 32, AllParts = 63 };

    bool useGlobalSmooth = false;
    double smoothDuration = 0.0;
    double minEnv = 0.0;
    double maxEnv = 1.0;
    qint64 sliderMode = 0;
    std::optional<double> value;
    QList<QVariantMap> nudges;
    bool nudgeLoop = true;

    static SliderLocalSnapshot read(const QVariantMap& snapshot);
    // "val" always; the envelope and the mode when not default.
    static void addValueKeys(QVariantMap& snapshot, double value, double minEnv, double maxEnv, qint64 sliderMode);
};
