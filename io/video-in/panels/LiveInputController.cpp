/*
 * Links a live input's controller, its kind's inspector and the shared preview pane. Inspecting a
 * controller hands it to the pane and moves the pane to the end of its chain; the inspector then
 * publishes its first inspected controller. The render callback loads that published controller,
 * takes a frame from its tap and draws it into the pane once the GPU has finished copying.
 * Uninspecting reverses this and takes the content view out of the panel.
 */
#include "io/video-in/panels/LiveInputController.h"

#include "assets/panels/AssetRefBufferViewInsp.h"
#include "assets/panels/AssetRefCompModeInsp.h"
#include "assets/panels/AssetRefNumFXChainInsp.h"
#include "assets/panels/AssetRefTXTIMGInsp.h"
#include "assets/panels/AssetRefVidFXChainInsp.h"
#include "control/chains/ObjectChain.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "ui/workspace/DragTabViewInspView.h"

#include <QList>

namespace {

std::mutex& kindsLock()
{
    // Allocated once and never freed, so the lock still exists for code that runs during static
    // destruction.
    static auto* m = new std::mutex;
    return *m;
}

// Callers hold kindsLock() while they touch the list. Its weak entries don't keep an inspector
// alive.
QList<std::weak_ptr<InspectorPaneProtocol>>& kinds()
{
    static auto* list = new QList<std::weak_ptr<InspectorPaneProtocol>>;
    return *list;
}

} // namespace

void LiveInputAddKindInspector(const std::shared_ptr<InspectorPaneProtocol>& inspector)
{
    std::lock_guard g(kindsLock());
    kinds().append(inspector);
}

void LiveInputCloseOtherInspections(const InspectorPaneProtocol* keep)
{
    AssetRefNumFXChainInspector::mainInspector()->uninspectAll();
    AssetRefCompModeInspector::mainInspector()->uninspectAll();
    AssetRefTXTIMGInspector::mainInspector()->uninspectAll();
    QList<std::weak_ptr<InspectorPaneProtocol>> list;
    {
        // Only the copy is made under the lock. It isn't recursive, so an uninspectAll() that came
        // back to this list while it was held would deadlock.
        std::lock_guard g(kindsLock());
        list = kinds();
    }
    for (const auto& weak : list)
        if (const auto i = weak.lock(); i && i.get() != keep)
            i->uninspectAll();
}

// ---- controller

LiveInputController::~LiveInputController()
{
    // The subclass part is already gone here and inspector() is pure virtual in this class, so a
    // subclass has to run prepareToBeDeleted() in its own destructor, as DisplayInputController
    // does; this call then returns at once.
    prepareToBeDeleted();
}

bool LiveInputController::inspected() const
{
    std::lock_guard g(inspectLock_);
    return inspected_;
}

std::shared_ptr<InspectorPaneProtocol> LiveInputController::inspectorInstance() const
{
    return inspector();
}

void LiveInputController::setInspected(bool inspected)
{
    {
        // The mutex is recursive, so a call made below may ask inspected() on this thread without
        // deadlock. It still gets the old value, because inspected_ is set last.
        std::lock_guard g(inspectLock_);
        const auto preview = AssetRefBufferViewInspector::mainInstance();
        if (inspected) {
            bool changed = false;
            const auto own = inspector();
            if (own && !own->chain())
                changed = own->refresh();
            if (const auto self = weak_from_this().lock())
                preview->inspectThisObject(self);
            bool moved = false;
            if (const auto chain = preview->chain()) {
                const auto objects = chain->objects();
                // The pane belongs after everything else in its chain: with [pane, inspector] it
                // is removed and added again, giving [inspector, pane]. Both steps are quiet, so
                // the layout is updated once, below. Off the main thread the order is left alone.
                if (isMainThread() && !objects.isEmpty() && objects.constLast() != preview) {
                    InspectorChainManager::quietlyRemoveInspectorFromItsChain(preview);
                    moved = InspectorChainManager::quietlyAddInspectorToWorkspaceChain(preview);
                }
            } else
                changed = preview->refresh() || changed;
            // A refresh that reported a change needs the chain views resized; a mere move needs
            // them only recalculated.
            if (changed)
                InspectorChainManager::resizeChainViews();
            else if (moved)
                InspectorChainManager::recalculateChainViews();
        } else {
            preview->uninspectAll();
        }
        inspected_ = inspected;
    }
    // A panel in its own tab window keeps its view. Otherwise the view is detached, so the
    // inspector's container no longer owns it and it can be shown again later.
    if (!inspected)
        if (QWidget* v = contentView(); v && !dragTabWindow() && v->parentWidget()) {
            v->hide();
            v->setParent(nullptr);
        }
}

void LiveInputController::loadSnapshot(const QVariantMap& snapshot)
{
    (void)snapshot;
    refresh();
}

void LiveInputController::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        if (const auto own = inspector())
            if (const auto self = weak_from_this().lock())
                own->uninspectThisObject(self);
    DragTabViewController::prepareToBeDeleted();
}

// ---- inspector

LiveInputInspector::LiveInputInspector(const QString& name, const QString& className)
    : DragTabViewControllerInspector(name), className_(className)
{
    if (auto* panel = panelView())
        panel->setDrawNewWindowSprite(false);
}

bool LiveInputInspector::refresh()
{
    if (deleted())
        return false;
    if (inspectedObjects().isEmpty())
        return DragTabViewControllerInspector::refresh();
    const auto first = firstInspectedController();
    const bool changed = DragTabViewControllerInspector::refresh();
    if (first)
        setName(first->controllerTabTitle());
    return changed;
}

void LiveInputInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    const auto c = std::dynamic_pointer_cast<DragTabViewController>(object);
    if (c && !c->dragTabWindow())
        DragTabViewControllerInspector::inspectThisObject(object);
}

void LiveInputInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    // Calls the base class directly, because the override above would turn away a controller that
    // has its own window.
    if (object && !deleted())
        DragTabViewControllerInspector::inspectThisObject(object);
}

void LiveInputInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    DragTabViewControllerInspector::_objectInspectedChanged(object, inspected);
    // Runs after the base call, so the first inspected object is the one after the change. With
    // none left this publishes null, and the next render pass blanks the pane.
    shown_.publish(std::dynamic_pointer_cast<LiveInputController>(firstInspectedObject()));
}

void LiveInputInspector::inspectorRenderCallback()
{
    if (deleted() || !chain())
        return;
    const auto preview = AssetRefBufferViewInspector::mainInstance();
    if (!preview->bufferView())
        return;
    // One load serves the whole pass, so a change of inspection on the main thread can't switch
    // controllers midway.
    const auto controller = shown_.load();
    const auto tap = controller ? controller->previewTap() : nullptr;
    const auto frame = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    const auto queue = RenderProperties::global().renderQueue();
    // Nothing to show makes no command buffer: the pane is blanked at once.
    const auto cb = frame && queue ? queue->commandBuffer() : nullptr;
    if (!cb) {
        preview->drawImage(QImage());
        return;
    }
    // Copied to the pane's size in the same buffer: its completion only reads finished pixels.
    const auto shown = AssetRefVidFXChainInspector::fittedToPane(frame, preview->shownSize(), cb.get());
    // Registered before commit() so that it is in place when the buffer finishes. If the fitted
    // copy couldn't be made, the pane gets an empty picture.
    cb->addCompletedHandler([preview, shown] {
        preview->drawImage(shown ? CreateCGImageRefFromMTLTexture(shown->texture()) : QImage());
    });
    cb->commit();
}
