#pragma once
// A value of a remote OSCQuery node dropped on a control surface's item table ({"serverName",
// "snap"}): an item of the value's kind (a slider for a float, a pop-up or text field or toggle for
// an integer or string as the value's range says, a colour wheel, a momentary button for a bool),
// keyed by the node's name, its sender following the node, armed for publishing, with its undo
// step. A later index, a list of values, an unknown server or node: nothing is made. Main thread.
#include "control/input/M5OSCQueryManager.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"

#include <QVariantMap>

#include <memory>

class UIBuilderItem;

class ControlSurfaceNodeDrop {
public:
    // The item made, or null when the drop is refused. Servers are looked up in `registry`.
    static std::shared_ptr<UIBuilderItem> createItem(ControlSurfaceView& view, const M5OSCQueryManager::Ptr& registry,
                                                     const QVariantMap& dict);

    ControlSurfaceNodeDrop() = delete;
};
