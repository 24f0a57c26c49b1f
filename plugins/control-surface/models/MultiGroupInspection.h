#pragma once
// The class side of the groups' inspection: one shared pane per kind ("MBGInspector",
// "MSGInspector") shows the inspected groups. Inspecting alone first ends every low-level item's
// inspection, so a press on a cell leaves no earlier slider or button in its pane; inspecting
// along others keeps them.
//
// Threads: main.
#include <memory>

class MirxObject;

namespace MultiGroupInspection {
// A nested call (the uninspect pass reaching back here) does nothing. False when no pane of that
// name is registered: the group then marks itself, as an item without a kind pane does.
bool inspect(const char* paneName, const std::shared_ptr<MirxObject>& group, bool alongOthers);
bool uninspect(const char* paneName, const std::shared_ptr<MirxObject>& group);
void uninspectAll(const char* paneName);
} // namespace MultiGroupInspection
