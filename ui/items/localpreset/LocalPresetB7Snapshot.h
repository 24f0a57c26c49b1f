#pragma once
// The older snapshot format of a local-preset item: exactly two entries, one of them
// "readWriteButton" (the edit button), the other "itemArray" (the presets). convert gives today's
// keys, with the navigation receivers that format lacked set to no source.
// Pure functions, any thread.
#include <QVariantMap>

namespace LocalPresetB7Snapshot {

bool isOlderFormat(const QVariantMap& dict);
QVariantMap convert(const QVariantMap& dict);

} // namespace LocalPresetB7Snapshot
