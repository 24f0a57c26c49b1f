#pragma once
// The class side of the groups' inspection: one shared pane per kind ("MBGInspector",
// "MSGInspector") shows the inspected groups. Inspecting alone first ends every low-level item's
// inspection, so a press on a cell leaves no earlier slider or button in its pane; inspecting
// along others keeps them.
//
// Threads: main.
#include <memory>

class MirxObject;

namespace GroupPanes {
// A nested call (the uninspect pass reaching back here) does nothing. False when no pane of that
// name is registered: the group then marks itself, as an item without a kind pane does.
bool inspect(const char* paneName, const std::shared_ptr<MirxObject>& group, bool alongOthers);
bool uninspect(const char* paneName, const std::shared_ptr<MirxObject>& group);
void uninspectAll(const char* paneName);
} // namespace GroupPanes

// The class side a group kind takes from its pane (Group::kInspectorName): a group whose pane is
// not registered marks itself.
template <class Group>
struct GroupPaneClassSide {
    static void inspectThisObject(const std::shared_ptr<Group>& group) { inspectAlone(group, false); }
    static void inspectThisObjectToo(const std::shared_ptr<Group>& group) { inspectAlone(group, true); }
    static void uninspectThisObject(const std::shared_ptr<Group>& group)
    {
        if (!GroupPanes::uninspect(Group::kInspectorName, group) && group)
            group->setInspected(false);
    }
    static void uninspectAll() { GroupPanes::uninspectAll(Group::kInspectorName); }
    static void inspectAlone(const std::shared_ptr<Group>& group, bool alongOthers)
    {
        if (!GroupPanes::inspect(Group::kInspectorName, group, alongOthers) && group)
            group->setInspected(true);
    }
};
