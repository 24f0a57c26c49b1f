#include "plugins/hid/HIDInputOptionsController.h"

#include "plugins/hid/HIDInputOptionsInsp.h"
#include "ui/workspace/InspChainManager.h"

#include <mutex>

namespace {
// Lives for the process: controllers may outlive main().
std::shared_ptr<HIDInputOptionsInspector>& sharedInspector()
{
    static auto* inspector = new std::shared_ptr<HIDInputOptionsInspector>();
    return *inspector;
}
std::mutex& inspectorLock()
{
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

void HIDInputOptionsController::classSetUp()
{
    std::shared_ptr<HIDInputOptionsInspector> made;
    {
        std::lock_guard lock(inspectorLock());
        if (sharedInspector())
            return;
        sharedInspector() = std::make_shared<HIDInputOptionsInspector>();
        made = sharedInspector();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<HIDInputOptionsInspector> HIDInputOptionsController::optionsInspector()
{
    std::lock_guard lock(inspectorLock());
    return sharedInspector();
}

std::shared_ptr<InspectorPaneProtocol> HIDInputOptionsController::inspectorInstance() const
{
    return optionsInspector();
}

void HIDInputOptionsController::inspectThisObject(const std::shared_ptr<HIDInputOptionsController>& object)
{
    if (const auto insp = optionsInspector(); insp && object)
        insp->inspectThisObject(object);
}

void HIDInputOptionsController::uninspectThisObject(const std::shared_ptr<HIDInputOptionsController>& object)
{
    if (const auto insp = optionsInspector(); insp && object)
        insp->uninspectThisObject(object);
}

void HIDInputOptionsController::uninspectAll()
{
    if (const auto insp = optionsInspector())
        insp->uninspectAll();
}

std::shared_ptr<HIDInputOptionsController> HIDInputOptionsController::firstInspectedObject()
{
    const auto insp = optionsInspector();
    return insp ? std::dynamic_pointer_cast<HIDInputOptionsController>(insp->firstInspectedObject()) : nullptr;
}

void HIDInputOptionsController::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    if (inspected())
        uninspectThisObject(shared_from_this());
}
