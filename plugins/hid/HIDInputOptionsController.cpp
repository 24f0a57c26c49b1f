/*
 * Keeps one process-wide inspector behind a mutex and routes the inspection of HID option objects
 * to it. Class set-up creates and registers it once; until then the accessor returns null and the
 * forwarding calls do nothing. An object being deleted takes itself out of the inspector first.
 */
#include "plugins/hid/HIDInputOptionsController.h"

#include "plugins/hid/HIDInputOptionsInsp.h"
#include "ui/workspace/InspChainManager.h"

#include <mutex>

namespace {
// Lives for the process: controllers may outlive main().
std::shared_ptr<HIDInputOptionsInspector>& sharedInsp()
{
    static auto* insp = new std::shared_ptr<HIDInputOptionsInspector>();
    return *insp;
}
std::mutex& inspLock()
{
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

void HIDInputOptionsController::classSetUp()
{
    std::shared_ptr<HIDInputOptionsInspector> made;
    {
        std::lock_guard lock(inspLock());
        if (sharedInsp())
            return;
        // Stored before awakeFromNib runs, because that method fetches the inspector through
        // optionsInsp() for its edit handler.
        sharedInsp() = std::make_shared<HIDInputOptionsInspector>();
        made = sharedInsp();
    }
    // Called with the lock released: awakeFromNib calls optionsInsp(), which takes the same
    // non-recursive mutex and would deadlock.
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<HIDInputOptionsInspector> HIDInputOptionsController::optionsInsp()
{
    std::lock_guard lock(inspLock());
    return sharedInsp();
}

std::shared_ptr<InspectorPaneProtocol> HIDInputOptionsController::inspectorInstance() const
{
    return optionsInsp();
}

void HIDInputOptionsController::inspectThisObject(const std::shared_ptr<HIDInputOptionsController>& object)
{
    if (const auto insp = optionsInsp(); insp && object)
        insp->inspectThisObject(object);
}

void HIDInputOptionsController::uninspectThisObject(const std::shared_ptr<HIDInputOptionsController>& object)
{
    if (const auto insp = optionsInsp(); insp && object)
        insp->uninspectThisObject(object);
}

void HIDInputOptionsController::uninspectAll()
{
    if (const auto insp = optionsInsp())
        insp->uninspectAll();
}

std::shared_ptr<HIDInputOptionsController> HIDInputOptionsController::firstInspectedObject()
{
    const auto insp = optionsInsp();
    return insp ? std::dynamic_pointer_cast<HIDInputOptionsController>(insp->firstInspectedObject()) : nullptr;
}

void HIDInputOptionsController::prepareToBeDeleted()
{
    // The exchange lets only the first call through.
    if (deleted_.exchange(true))
        return;
    // shared_from_this() needs a living shared owner, so this cannot be left to the destructor.
    if (inspected())
        uninspectThisObject(shared_from_this());
}
