/*
 * Connects one plugin's options object to the single shared inspector. Edits go to the plugin
 * through a weak link and do nothing once the plugin is gone or the object is deleted. The static
 * functions forward to the inspector that classSetUp() makes, and do nothing before it has run.
 * Changes the inspector must show are passed on as refresh requests, not drawn here.
 */
#include "plugins/audioanalysis/AAOptionsController.h"

#include "plugins/audioanalysis/AABiquadDSInsp.h"
#include "plugins/audioanalysis/AAOptionsControllerInsp.h"
#include "plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "ui/workspace/InspChainManager.h"

#include <mutex>

namespace {
// Lives for the process: options may outlive main().
std::shared_ptr<AAOptionsControllerInspector>& inspectorSlot()
{
    static auto* inspector = new std::shared_ptr<AAOptionsControllerInspector>();
    return *inspector;
}
// Never destroyed, so that an options object torn down during static destruction can still take
// the lock.
std::mutex& inspectorLock()
{
    static auto* m = new std::mutex;
    return *m;
}
} // namespace

std::shared_ptr<AAOptionsController> AAOptionsController::create()
{
    return std::make_shared<AAOptionsController>();
}

AAOptionsController::~AAOptionsController()
{
    if (!deleted())
        prepareToBeDeleted();
}

void AAOptionsController::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Uninspecting comes first, while the object does not yet report itself as deleted.
    if (inspected())
        setInspected(false);
    deleted_.store(true);
}

void AAOptionsController::setLatentFilterIndex(int index)
{
    // The index is stored before the refresh is requested, because reloadFilterTable() reads it.
    // If the object is not inspected the index simply waits: inspecting it later marks the tables
    // for a rebuild.
    latentFilterIndex_.store(index);
    if (inspected())
        if (const auto insp = sharedInspector())
            insp->setTablesNeedRefresh(true);
}

void AAOptionsController::addFilter()
{
    if (const auto p = aaPlugin(); p && !deleted())
        p->addBiquadDS();
}

void AAOptionsController::removeFilter()
{
    if (const auto p = aaPlugin(); p && !deleted())
        p->removeSelectedBiquadDS();
}

// The map is ignored, matching the empty one createSnapshot() returns; only the display is
// renewed.
void AAOptionsController::loadSnapshot(const QVariantMap&)
{
    if (!deleted() && inspected())
        if (const auto insp = sharedInspector())
            insp->setNeedsRefresh(true);
}

void AAOptionsController::setInspected(bool inspected)
{
    // Only the change from inspected to not inspected does this work; repeating false leaves the
    // filters alone.
    if (inspected_.load() && !inspected) {
        AABiquadDSInspector::inspectFilter(nullptr);
        if (const auto p = aaPlugin(); p && p->engine())
            for (const auto& f : p->engine()->filters())
                if (f)
                    f->setInspected(false);
    }
    inspected_.store(inspected);
}

std::shared_ptr<InspectorPaneProtocol> AAOptionsController::inspectorInstance() const { return sharedInspector(); }

void AAOptionsController::classSetUp()
{
    std::shared_ptr<AAOptionsControllerInspector> made;
    {
        // Test and creation share one lock, so two callers cannot make two inspectors. Building
        // the pane and registering happen after it is released, since a call back into
        // sharedInspector() would lock the same non-recursive mutex again.
        std::lock_guard g(inspectorLock());
        if (inspectorSlot())
            return;
        made = inspectorSlot() = std::make_shared<AAOptionsControllerInspector>();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<AAOptionsControllerInspector> AAOptionsController::sharedInspector()
{
    std::lock_guard g(inspectorLock());
    return inspectorSlot();
}

void AAOptionsController::inspectThisObject(const std::shared_ptr<AAOptionsController>& object)
{
    if (const auto i = sharedInspector(); i && object)
        i->inspectThisObject(object);
}

void AAOptionsController::inspectThisObjectToo(const std::shared_ptr<AAOptionsController>& object)
{
    if (const auto i = sharedInspector(); i && object)
        i->inspectThisObjectToo(object);
}

void AAOptionsController::uninspectThisObject(const std::shared_ptr<AAOptionsController>& object)
{
    if (const auto i = sharedInspector(); i && object)
        i->uninspectThisObject(object);
}

void AAOptionsController::uninspectAll()
{
    if (const auto i = sharedInspector())
        i->uninspectAll();
}

std::shared_ptr<AAOptionsController> AAOptionsController::firstInspectedObject()
{
    const auto i = sharedInspector();
    // Null when nothing is inspected or when the first object is of another type.
    return i ? std::dynamic_pointer_cast<AAOptionsController>(i->firstInspectedObject()) : nullptr;
}
