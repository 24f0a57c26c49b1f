#pragma once
// A layer's snapshot: "name", "fdSnp", "grp", "lyrs", "SRCCtrlr", "FXCtrlr", "CmpCtrlr",
// "GrpCtrlr", "rvt" (the revert dictionary as a keyed archive). Loading reads "fdSnp", the four
// tabs and "rvt" (a key of the wrong type is logged and skipped); whoever builds layers from a
// snapshot sets the group flag from "grp", names the layer and builds "lyrs". Works through the
// layer's public calls.
//
// Threads: main thread, as the layer's snapshot calls.
#include <QVariantMap>

class Layer;

namespace LayerSnapshot {
// Empty for a deleted layer.
QVariantMap create(Layer& layer);
void load(Layer& layer, const QVariantMap& snapshot);
} // namespace LayerSnapshot
