/*
 * Reads the slider's own snapshot keys into a plain struct and writes the value keys back. Reading
 * doesn't reject a snapshot: each key falls back by itself, so one bad entry leaves the others
 * intact. The writer omits defaults, which works because the reader supplies the same ones.
 */
#include "ui/items/slider/SliderLocalSnapshot.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/slider/SliderUIObjectNudgeList.h"

#include <algorithm>

SliderLocalSnapshot SliderLocalSnapshot::read(const QVariantMap& snapshot)
{
    SliderLocalSnapshot in;
    in.useGlobalSmooth = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("glSmth"))).value_or(false);
    in.smoothDuration = PLSnapshotValue::number(snapshot.value(QStringLiteral("smth"))).value_or(0.0);
    in.minEnv = std::clamp(PLSnapshotValue::number(snapshot.value(QStringLiteral("minEnv"))).value_or(0.0), 0.0, 1.0);
    in.maxEnv = std::clamp(PLSnapshotValue::number(snapshot.value(QStringLiteral("maxEnv"))).value_or(1.0), 0.0, 1.0);
    in.sliderMode = PLSnapshotValue::integer(snapshot.value(QStringLiteral("sliderMode")), 0, 1).value_or(0);
    // Left optional so that a missing value can be told from a stored 0.
    in.value = PLSnapshotValue::number(snapshot.value(QStringLiteral("val")));
    const QVariant list = snapshot.value(QStringLiteral("nudgeArray"));
    // Types are checked before converting: a non-list gives no nudges, and elements that aren't
    // maps are skipped.
    if (list.typeId() == QMetaType::QVariantList)
        for (const auto& v : list.toList())
            if (v.typeId() == QMetaType::QVariantMap)
                in.nudges.append(v.toMap());
    in.nudgeLoop = SliderUIObjectNudgeList::loopFromSnapshot(snapshot);
    return in;
}

void SliderLocalSnapshot::addValueKeys(QVariantMap& snap, double value, double minEnv, double maxEnv, qint64 sliderMode)
{
    snap.insert(QStringLiteral("val"), value);
    // These defaults must match those in read(): an envelope of 0 to 0.8 stores only "maxEnv".
    if (minEnv != 0.0)
        snap.insert(QStringLiteral("minEnv"), minEnv);
    if (maxEnv != 1.0)
        snap.insert(QStringLiteral("maxEnv"), maxEnv);
    if (sliderMode != 0)
        snap.insert(QStringLiteral("sliderMode"), sliderMode);
}
