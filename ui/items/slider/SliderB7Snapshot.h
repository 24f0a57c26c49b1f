#pragma once
// The slider's older snapshot format, recognised by its "behaviorFlag" entry, and its conversion:
// "value" to "val", "minenv" / "maxenv" to "minEnv" / "maxEnv" where they differ from 0 and 1,
// and the receiver it describes to "rcvrs". Pure functions; any thread.
#include <QVariantMap>

#include <optional>

namespace SliderB7Snapshot {

bool isOlderFormat(const QVariantMap& dict);
// Nothing for a dictionary of today's format.
std::optional<QVariantMap> convert(const QVariantMap& dict);

}   // namespace SliderB7Snapshot
