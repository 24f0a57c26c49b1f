#pragma once
// Whether the workspace still holds what a preset stored: both sides go through the preset's own
// archive and lose what changes by itself while the show runs, so that only what the performer
// set is compared. Pure functions; any thread.
#include <QString>
#include <QVariantMap>

namespace PresetSnapshotCompare {
// A snapshot as a preset gives it back: through its archive, without the restore flag `flag`
// ("RestLayers", "RestPlugins") that an update adds.
QVariantMap asStored(const QVariantMap& snapshot, const QString& flag);
// Without a running movie's playhead, a tab's remembered frame while a window holds it, a layer's
// revert record and an auto-sized bin's column count, at any depth.
QVariantMap asPerformerSet(const QVariantMap& snapshot);
} // namespace PresetSnapshotCompare
