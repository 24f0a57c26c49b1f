#pragma once
// The clip grid's snapshot, kept by the bin plugin under "triggerView" in presets and project
// files: the trigger options, the controls, the layer and page entries with their order, the shown
// page, the trigger rows' keys and the layout. Reads and writes the grid through its public
// calls only. Main thread.
#include <QVariantMap>

class MediaBrowserTriggerViewModel;

namespace MBGridSnapshot {

QVariantMap create(const MediaBrowserTriggerViewModel& grid);
// Keys that are missing or of the wrong type leave their value as it is, except "NoRcrNoVis"
// (off when missing). The caller marks the grid as loading a snapshot around it.
void load(MediaBrowserTriggerViewModel& grid, const QVariantMap& snapshot);

}   // namespace MBGridSnapshot
