/*
 * Keeps one settings inspector for the whole process and forwards the inspect and uninspect calls
 * of every controller to it. classSetUp() has to run first: until then the lookups give null and
 * the forwarding calls do nothing.
 */
#include "plugins/timing/ClockSettingsController.h"

#include "plugins/timing/ClockSettingsInsp.h"
#include "platform/foundation/MainThread.h"
#include "ui/workspace/InspChainManager.h"

#include <QApplication>

namespace {
// Lives for the process: controllers may outlive main().
std::shared_ptr<ClockSettingsInspector>& sharedInspector()
{
    static auto* inspector = new std::shared_ptr<ClockSettingsInspector>();
    return *inspector;
}
std::mutex& inspectorLock()
{
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

void ClockSettingsController::classSetUp()
{
    std::shared_ptr<ClockSettingsInspector> made;
    {
        // Test and store share one lock, so two callers cannot both make an inspector. The lock
        // ends before awakeFromNib(), since it is not recursive and a call to settingsInspector()
        // from there would deadlock.
        std::lock_guard lock(inspectorLock());
        if (sharedInspector())
            return;
        sharedInspector() = std::make_shared<ClockSettingsInspector>();
        made = sharedInspector();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<ClockSettingsInspector> ClockSettingsController::settingsInspector()
{
    std::lock_guard lock(inspectorLock());
    // Returns a copy of the pointer, which keeps the inspector alive for the caller after the lock
    // is released.
    return sharedInspector();
}

std::shared_ptr<InspectorPaneProtocol> ClockSettingsController::inspectorInstance() const
{
    return settingsInspector();
}

void ClockSettingsController::inspectThisObject(const std::shared_ptr<ClockSettingsController>& object)
{
    if (const auto insp = settingsInspector(); insp && object)
        insp->inspectThisObject(object);
}

void ClockSettingsController::inspectThisObjectToo(const std::shared_ptr<ClockSettingsController>& object)
{
    if (const auto insp = settingsInspector(); insp && object)
        insp->inspectThisObjectToo(object);
}

void ClockSettingsController::uninspectThisObject(const std::shared_ptr<ClockSettingsController>& object)
{
    if (const auto insp = settingsInspector(); insp && object)
        insp->uninspectThisObject(object);
}

void ClockSettingsController::uninspectAll()
{
    if (const auto insp = settingsInspector())
        insp->uninspectAll();
}

std::shared_ptr<ClockSettingsController> ClockSettingsController::firstInspectedObject()
{
    const auto insp = settingsInspector();
    // Gives null when nothing is inspected or the first object is of another type.
    return insp ? std::dynamic_pointer_cast<ClockSettingsController>(insp->firstInspectedObject()) : nullptr;
}
