/*
 * Keeps the program's single LFOSettingsControllerInspector in a mutex-guarded slot and forwards
 * the class-level inspection calls to it. classSetUp has to run first: until then the slot is
 * null, the forwarding calls do nothing and firstInspectedObject gives null. Each call copies the
 * shared pointer under the lock and works on the copy after the lock is released.
 */
#include "plugins/timing/LFOSettingsController.h"

#include "plugins/timing/LFOSettingsControllerInsp.h"
#include "platform/foundation/MainThread.h"
#include "ui/workspace/InspChainManager.h"

#include <QApplication>

namespace {
// Lives for the process: controllers may outlive main().
std::shared_ptr<LFOSettingsControllerInspector>& sharedInspector()
{
    static auto* inspector = new std::shared_ptr<LFOSettingsControllerInspector>();
    return *inspector;
}
std::mutex& inspectorLock()
{
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

void LFOSettingsController::classSetUp()
{
    std::shared_ptr<LFOSettingsControllerInspector> made;
    {
        std::lock_guard lock(inspectorLock());
        if (sharedInspector())
            return;
        sharedInspector() = std::make_shared<LFOSettingsControllerInspector>();
        made = sharedInspector();
    }
    // Reached just by the call that filled the slot. The panel is built after the lock is
    // released, because the mutex is not recursive and code run from here may ask for
    // settingsInspector.
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<LFOSettingsControllerInspector> LFOSettingsController::settingsInspector()
{
    std::lock_guard lock(inspectorLock());
    return sharedInspector();
}

std::shared_ptr<InspectorPaneProtocol> LFOSettingsController::inspectorInstance() const
{
    return settingsInspector();
}

void LFOSettingsController::inspectThisObject(const std::shared_ptr<LFOSettingsController>& object)
{
    if (const auto insp = settingsInspector(); insp && object)
        insp->inspectThisObject(object);
}

void LFOSettingsController::inspectThisObjectToo(const std::shared_ptr<LFOSettingsController>& object)
{
    if (const auto insp = settingsInspector(); insp && object)
        insp->inspectThisObjectToo(object);
}

void LFOSettingsController::uninspectThisObject(const std::shared_ptr<LFOSettingsController>& object)
{
    if (const auto insp = settingsInspector(); insp && object)
        insp->uninspectThisObject(object);
}

void LFOSettingsController::uninspectAll()
{
    if (const auto insp = settingsInspector())
        insp->uninspectAll();
}

std::shared_ptr<LFOSettingsController> LFOSettingsController::firstInspectedObject()
{
    const auto insp = settingsInspector();
    // The cast gives null when the first inspected object is of another type.
    return insp ? std::dynamic_pointer_cast<LFOSettingsController>(insp->firstInspectedObject()) : nullptr;
}
