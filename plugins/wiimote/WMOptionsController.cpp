/*
 * Keeps one options inspector for the whole process and passes inspect and uninspect calls on to
 * it. classSetUp has to run first; until then optionsInsp() returns null and the forwarding calls
 * do nothing. A mutex guards the shared pointer, and callers work on their own copy of it after
 * the lock is released.
 */
#include "plugins/wiimote/WMOptionsController.h"

#include "plugins/wiimote/WMOptionsInsp.h"
#include "ui/workspace/InspChainManager.h"

#include <mutex>

namespace {
// Lives for the process: controllers may outlive main().
std::shared_ptr<WMOptionsInspector>& sharedInsp()
{
    static auto* insp = new std::shared_ptr<WMOptionsInspector>();
    return *insp;
}
std::mutex& inspLock()
{
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

void WMOptionsController::classSetUp()
{
    std::shared_ptr<WMOptionsInspector> made;
    {
        std::lock_guard lock(inspLock());
        if (sharedInsp())
            return;
        // The pointer is stored before awakeFromNib runs, because building the panel fetches the
        // inspector through optionsInsp().
        sharedInsp() = std::make_shared<WMOptionsInspector>();
        made = sharedInsp();
    }
    // Runs outside the lock: awakeFromNib calls optionsInsp(), which takes the same non-recursive
    // mutex and would deadlock here.
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<WMOptionsInspector> WMOptionsController::optionsInsp()
{
    std::lock_guard lock(inspLock());
    return sharedInsp();
}

std::shared_ptr<InspectorPaneProtocol> WMOptionsController::inspectorInstance() const
{
    return optionsInsp();
}

void WMOptionsController::inspectThisObject(const std::shared_ptr<WMOptionsController>& object)
{
    if (const auto insp = optionsInsp(); insp && object)
        insp->inspectThisObject(object);
}

void WMOptionsController::uninspectThisObject(const std::shared_ptr<WMOptionsController>& object)
{
    if (const auto insp = optionsInsp(); insp && object)
        insp->uninspectThisObject(object);
}

void WMOptionsController::uninspectAll()
{
    if (const auto insp = optionsInsp())
        insp->uninspectAll();
}

std::shared_ptr<WMOptionsController> WMOptionsController::firstInspectedObject()
{
    const auto insp = optionsInsp();
    return insp ? std::dynamic_pointer_cast<WMOptionsController>(insp->firstInspectedObject()) : nullptr;
}

void WMOptionsController::prepareToBeDeleted()
{
    // The exchange lets one caller through, so repeated calls do not uninspect twice.
    if (deleted_.exchange(true))
        return;
    if (inspected())
        uninspectThisObject(shared_from_this());
}
