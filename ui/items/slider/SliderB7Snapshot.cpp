/*
 * Rewrites an older slider dictionary under the current keys, leaving out envelope limits that
 * equal their defaults.
 */
#include "ui/items/slider/SliderB7Snapshot.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"

bool SliderB7Snapshot::isOlderFormat(const QVariantMap& dict)
{
    return dict.contains(QStringLiteral("behaviorFlag"));
}

std::optional<QVariantMap> SliderB7Snapshot::convert(const QVariantMap& dict)
{
    if (!isOlderFormat(dict))
        return std::nullopt;
    QVariantMap out;
    if (dict.contains(QStringLiteral("value")))
        out.insert(QStringLiteral("val"), dict.value(QStringLiteral("value")));
    const auto lo = PLSnapshotValue::number(dict.value(QStringLiteral("minenv")));
    // Compared as float; an entry that yields no number counts as 0 and is left out.
    if (dict.contains(QStringLiteral("minenv")) && float(lo.value_or(0.0)) != 0.0f)
        out.insert(QStringLiteral("minEnv"), dict.value(QStringLiteral("minenv")));
    const auto hi = PLSnapshotValue::number(dict.value(QStringLiteral("maxenv")));
    // The float cast absorbs tiny differences: 1.00000001 rounds to 1 and is omitted.
    if (dict.contains(QStringLiteral("maxenv")) && float(hi.value_or(0.0)) != 1.0f)
        out.insert(QStringLiteral("maxEnv"), dict.value(QStringLiteral("maxenv")));
    // The single converted receiver is wrapped in a list; without one, the key stays absent.
    if (const auto r = FloatNodeReceiver::_convertB7SliderSnapDict(dict))
        out.insert(QStringLiteral("rcvrs"), QVariantList{*r});
    return out;
}
