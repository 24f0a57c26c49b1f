#include "plugins/control-surface/models/GroupPanes.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspSeams.h"

#include <QString>

namespace {
bool inspecting = false;

std::shared_ptr<InspectorPaneProtocol> paneNamed(const char* name)
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(name)).value_or(nullptr);
}
} // namespace

namespace GroupPanes {

bool inspect(const char* paneName, const std::shared_ptr<MirxObject>& group, bool alongOthers)
{
    // The uninspect pass empties this group's own pane too, whose report could come back here.
    if (inspecting)
        return true;
    inspecting = true;
    // "Too" keeps what is inspected: the pass would empty this group's pane as well.
    if (!alongOthers)
        TheApplication::uninspectLowLevelUIItems();
    const auto pane = paneNamed(paneName);
    if (group && pane)
        alongOthers ? pane->inspectThisObjectToo(group) : pane->inspectThisObject(group);
    inspecting = false;
    return pane != nullptr;
}

bool uninspect(const char* paneName, const std::shared_ptr<MirxObject>& group)
{
    const auto pane = paneNamed(paneName);
    if (group && pane)
        pane->uninspectThisObject(group);
    return pane != nullptr;
}

void uninspectAll(const char* paneName)
{
    if (const auto pane = paneNamed(paneName))
        pane->uninspectAll();
}

} // namespace GroupPanes
