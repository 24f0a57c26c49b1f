#pragma once
// The snapshot keys LTC inputs and outputs share, and how their values are read back (a snapshot
// from disk is outside input: wrong types and out-of-range channels are left out).
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <limits>
#include <optional>

namespace LTCSnapshotKeys {

inline const QString kEnabled = QStringLiteral("enabled");
inline const QString kTargetAudioChannel = QStringLiteral("targetAudioChannel");
inline const QString kPreferredAudioDeviceName = QStringLiteral("preferredAudioDeviceName");

inline std::optional<bool> flag(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    if (!v.isValid() || !v.canConvert<bool>())
        return std::nullopt;
    return v.toBool();
}
inline std::optional<int32_t> channel(const QVariantMap& s, int64_t lowest)
{
    bool ok = false;
    const qint64 c = s.value(kTargetAudioChannel).toLongLong(&ok);
    if (!ok || c < lowest || c > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(c);
}
// Null when missing or not text.
inline QString deviceName(const QVariantMap& s)
{
    const QVariant v = s.value(kPreferredAudioDeviceName);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace LTCSnapshotKeys
