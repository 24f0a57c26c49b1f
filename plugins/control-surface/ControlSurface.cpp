/*
 * Runs the surfaces: it creates, names, publishes, saves and deletes them, and forwards item
 * events to the view that holds the items. create() builds a surface in two steps, since the view
 * needs a shared pointer to its owner. After that a class-wide pass, registered with RoutingSeams,
 * asks the live surfaces to publish through their views. The plugin name determines the surface's
 * root in the OSC address space and in the OSCQuery space, so renaming, switching OSCQuery and
 * deletion all have to keep both roots and the connected clients in step. Once a surface is
 * deleted its accessors return null, and callers test for that.
 */
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/CSItemInspKinds.h"

#include "control/input/DIZAZQueryServer.h"
#include "control/routing/ControlSurfaceDS.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/control-surface/CSGridEditor.h"
#include "plugins/control-surface/ControlSurfaceInsp.h"
#include "plugins/control-surface/models/CSExpressionHooksFromGraph.h"
#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/CSItemsA.h"
#include "plugins/control-surface/models/CSItemsB.h"
#include "plugins/control-surface/models/CSWeakList.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "plugins/core/PLBuilderPluginPanel.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/core/models/PluginNames.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"


#include <exception>

// The first three keys are shared by createSnapshot and loadSnapshot; with a changed key,
// loadSnapshot would no longer find that entry in snapshots already saved. The last one adds the
// preset target and removes it again on deletion.
const QString ControlSurface::kOSCQueryKey = QStringLiteral("oscq");
const QString ControlSurface::kStateKey = QStringLiteral("state");
const QString ControlSurface::kLocalPresetsKey = QStringLiteral("lclPrsts");
const QString ControlSurface::kPresetTargetKey = QStringLiteral("ctlSfcView");

namespace {

constexpr std::int32_t kViewPad = 10;
const QString kPresetType = QStringLiteral("CS");

// Every live surface, weakly: one that goes away is simply absent from the pass.
CSWeakList<ControlSurface>& surfaceList()
{
    // Built on first use, so it does not depend on the order in which static objects of other
    // source files are initialised.
    static CSWeakList<ControlSurface> list;
    return list;
}

// The roots of the inputs and of the OSCQuery space: a surface's root "/<name>" must not start
// with one, or its items would answer (and shadow) the input's own addresses.
bool isInputRootName(const QString& name)
{
    return collidesWithDedicatedDS(name) || name == QLatin1String("OSCQUERY")
        || name.startsWith(QLatin1String("Dedicated "));
}

// Only the first non-empty path component is tested, because that is the root: "/OSCQUERY/desk"
// gives "OSCQUERY" and is replaced, while "desk/OSCQUERY" gives "desk" and comes back unchanged.
QString nameClearOfInputRoots(const QString& name)
{
    if (!isInputRootName(name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty)))
        return name;
    const QString cleaned = PluginNames::cleanedNameForPluginClass(name, QString::fromLatin1(ControlSurface::kClassName));
    // Cleaning may leave nothing of the name; the class's usual base name then stands in.
    return ProjPlugins::generateUniqueNameForPluginBaseName(cleaned.isEmpty() ? QStringLiteral("Control Surface") : cleaned, true);
}

} // namespace

// ---------------------------------------------------------------- class

void ControlSurface::classSetUp()
{
    PLPlugin::classSetUp();
    ControlSurfaceDS::setUpClass();
    registerCSItemsA();
    registerCSItemsB();
    registerCSItemInspectors();
    // The factory goes through create(), not the bare constructor, which would leave the surface
    // without view, preset item and panel.
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(create()); });
    RoutingSeams::publishCallback.set(QString::fromLatin1(kClassName), [] { classPublishCallback(); });
    ControlSurfaceViewInspector::setUpClass();
}

// The list holds shared pointers, so no surface in it is destroyed while the caller keeps the
// list.
QList<ControlSurface::Ptr> ControlSurface::allSurfaces()
{
    return surfaceList().live();
}

void ControlSurface::classPublishCallback()
{
    const QList<Ptr> surfaces = allSurfaces();
    // One guard for the whole pass: a surface that throws ends it, the next tick starts afresh.
    try {
        for (const auto& s : surfaces)
            s->publishCallback();
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", "+[ControlSurface publishCallback]", e.what());
    } catch (...) {
        PLLog("\t\terr in %s, caught exception %s", "+[ControlSurface publishCallback]", "(unknown)");
    }
}

// Item kinds leave their panes first, then the expressions. Surfaces without a view or without a
// leaveInsp hook are passed over until one offers the hook.
void ControlSurface::classLeaveInspOfCSItems()
{
    CSItemFactory::leaveInspAllKinds();
    for (const auto& s : allSurfaces())
        if (const auto view = s->controlSurfaceView())
            if (const auto leave = view->expressionHooks().leaveInsp) {
                // Class-wide: one call covers every surface's expressions.
                leave();
                break;
            }
}

// ---------------------------------------------------------------- life

ControlSurface::Ptr ControlSurface::create()
{
    // shared_from_this() works only once a shared pointer owns the object, so everything that
    // needs _self() waits for _finishCreation().
    Ptr surface = std::make_shared<ControlSurface>();
    surface->_finishCreation();
    return surface;
}

ControlSurface::ControlSurface()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Control Surface"));
    // Named before OSCQuery publishing is on, so no client hears of the first root.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    oscQueryEnableState_.store(true);
    setMinViewSize(QSizeF(200, 120));
}

// No shared pointer owns the surface any more, so the teardown reached from here must not call
// _self(): shared_from_this() would throw.
ControlSurface::~ControlSurface()
{
    if (!deleted())
        prepareToBeDeleted();
}

void ControlSurface::_finishCreation()
{
    const Ptr self = _self();
    // The surface is listed before it has a view; the publishing pass and classLeaveInspOfCSItems
    // both test for a null view.
    surfaceList().add(self);
    view_ = ControlSurfaceView::create();
    view_->setControlSurface(std::static_pointer_cast<ControlSurfaceItemOwner>(self));
    exprGraph_ = csConnectExpressionGraph(view_);
    view_->setLPad(kViewPad);
    view_->setTPad(kViewPad);
    view_->setRPad(kViewPad);
    view_->setBPad(kViewPad);
    view_->setUIItemDescription(uiItemDescription());

    localPresetItem_ = LocalPresetUIObject::create();
    localPresetItem_->setTriggerOnMain(true);
    presetTarget_ = std::make_shared<LocalPresetWeakTarget<ControlSurfaceView>>(view_);
    localPresetItem_->addPresetTarget(presetTarget_, kPresetTargetKey);
    localPresetItem_->setPresetTypeString(kPresetType);
    // Comes last because the panel is built from view_ and dereferences localPresetItem_.
    _buildPanel();
}

void ControlSurface::_buildPanel()
{
    const PLBuilderPluginPanel made = PLMakeBuilderPluginPanel(QString::fromLatin1(kClassName), view_,
                                                               QStringLiteral("controlSurfaceView"), *localPresetItem_);
    // Owned by the panel widget; it holds the view through a guarded pointer.
    auto* gridEditor = new CSGridEditor(made.builderView, view_);
    gridEditor->setObjectName(QStringLiteral("csGridEditor"));
    gridEditor->setParent(made.panel);
    setContentView(made.panel);
}

// Takes the surface out of the publishing list first, then winds down view and presets, then
// removes the addresses, and leaves the base class for last.
void ControlSurface::prepareToBeDeleted()
{
    if (deleted())
        return;
    surfaceList().remove(this);
    // Read before anything is torn down, as both root paths below are derived from it.
    const QString name = PLPlugin::pluginName();
    if (view_)
        view_->prepareToBeDeleted();
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kPresetTargetKey);
        localPresetItem_->prepareToBeDeleted();
    }
    // Without a name there is no root to remove. The nodes go whether or not OSCQuery is on; only
    // the notice to clients depends on the switch.
    if (!name.isEmpty()) {
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, ControlSurfaceView::oscRootPath(name));
        if (const auto space = ControlSurfaceView::oscQuerySpace())
            space->setNode(nullptr, ControlSurfaceView::oscQueryRootPath(name));
        if (oscQueryEnableState())
            ControlSurfaceView::oscQueryServer().sendPathRemovedToClients(ControlSurfaceView::oscQueryRootPath(name));
    }
    PLPlugin::prepareToBeDeleted();
}

ControlSurface::Ptr ControlSurface::_self()
{
    return std::static_pointer_cast<ControlSurface>(shared_from_this());
}

std::shared_ptr<ControlSurfaceView> ControlSurface::controlSurfaceView() const
{
    return deleted() ? nullptr : view_;
}

std::shared_ptr<CSExpressionGraph> ControlSurface::expressionGraph() const
{
    return deleted() ? nullptr : exprGraph_;
}

std::shared_ptr<LocalPresetUIObject> ControlSurface::localPresetItem() const
{
    return deleted() ? nullptr : localPresetItem_;
}

// ---------------------------------------------------------------- publishing

void ControlSurface::publishCallback()
{
    // Also skipped while loadSnapshot runs, so a half-restored surface does not publish.
    if (deleted() || snapRestoring())
        return;
    if (const auto view = controlSurfaceView())
        view->publishCallback();
}

// Switching takes the layout as a snapshot, flips the flag, adjusts the root and loads the layout
// back, so the items are set up again under the new state.
void ControlSurface::setOSCQueryEnableState(bool on)
{
    // With no change, or no usable view, there is nothing to reload and storing the flag is
    // enough.
    if (on == oscQueryEnableState() || deleted() || !view_) {
        oscQueryEnableState_.store(on);
        return;
    }
    // Must be taken before the flag changes and before the off branch silences the items and drops
    // their root.
    const QVariantMap layout = view_->createLocalPresetSnapshot();
    oscQueryEnableState_.store(on);
    const QString root = ControlSurfaceView::oscQueryRootPath(PLPlugin::pluginName());
    if (on) {
        ControlSurfaceView::oscQueryServer().sendPathAddedToClients(root);
    } else {
        // Silently: the items' notices are off while the root goes with them.
        for (const auto& item : view_->itemArray())
            if (auto* side = dynamic_cast<ControlSurfaceItem*>(item.get()))
                side->setSendOSCQChanges(false);
        if (const auto space = ControlSurfaceView::oscQuerySpace())
            space->setNode(nullptr, root);
        ControlSurfaceView::oscQueryServer().sendPathRemovedToClients(root);
    }
    view_->loadLocalPresetSnapshot(layout);
}

// ---------------------------------------------------------------- names, inspection, snapshots

QString ControlSurface::pluginName() const
{
    return PLPlugin::pluginName();
}

bool ControlSurface::ownerDeleted() const
{
    return deleted();
}

void ControlSurface::csItemUsed(const std::shared_ptr<UIBuilderItem>& item)
{
    if (const auto view = controlSurfaceView())
        view->csItemUsed(item);
}

void ControlSurface::addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item)
{
    if (const auto view = controlSurfaceView())
        view->addTriggeredItem(item);
}

// The stored name can differ from the requested one, since names that clash with an input root are
// replaced first.
void ControlSurface::setPluginName(const QString& requested)
{
    const QString name = nameClearOfInputRoots(requested);
    const QString old = PLPlugin::pluginName();
    // A first name, or the clearing of one, has no pair of addresses to move between: the base
    // just stores it, and clients hear of a new root if OSCQuery is on.
    if (name.isEmpty() || old.isEmpty()) {
        PLPlugin::setPluginName(name);
        if (!name.isEmpty() && oscQueryEnableState())
            ControlSurfaceView::oscQueryServer().sendPathAddedToClients(ControlSurfaceView::oscQueryRootPath(name));
        return;
    }
    // When the base reports no move, the OSCQuery root, the keys and the menu stay as they are.
    const bool moved = setPluginNameMovingAddresses(name);
    if (!moved)
        return;
    if (oscQueryEnableState()) {
        const QString from = ControlSurfaceView::oscQueryRootPath(old);
        const QString to = ControlSurfaceView::oscQueryRootPath(name);
        // The space is renamed before clients are told, so one that queries the new path on the
        // notice finds it there.
        if (const auto space = ControlSurfaceView::oscQuerySpace())
            space->renameAddress(from, to);
        ControlSurfaceView::oscQueryServer().sendPathRenamedToClients(from, to);
    }
    if (view_)
        view_->resendKeys();
    OSCAddressSpaceMenu::refreshMenu();
}

// The view is handed to two inspectors, the surface's own, which may not exist, and the builder's.
// Both must be told on leaving as well.
void ControlSurface::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    const auto view = controlSurfaceView();
    if (!view)
        return;
    const auto insp = ControlSurfaceViewInspector::mainInspector();
    if (inspected) {
        if (insp)
            insp->inspectThisObject(view);
        UIBuilder::inspectThisObject(view);
    } else {
        if (insp)
            insp->uninspectThisObject(view);
        UIBuilder::uninspectThisObject(view);
    }
}

void ControlSurface::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(description);
    if (view_)
        view_->setUIItemDescription(description);
}

// A deleted surface yields an empty map, which loadSnapshot ignores.
QVariantMap ControlSurface::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snapshot = PLPlugin::createSnapshot();
    snapshot.insert(kOSCQueryKey, oscQueryEnableState());
    if (view_)
        snapshot.insert(kStateKey, view_->createLocalPresetSnapshot());
    if (localPresetItem_)
        snapshot.insert(kLocalPresetsKey, localPresetItem_->createSnapshot());
    return snapshot;
}

void ControlSurface::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // Holds off publishCallback until the restore ends; the early return below has to clear it
    // too.
    snapRestoring_.store(true);
    if (snapshot.value(QStringLiteral("RestContent")).toBool() && view_)
        view_->clearInterface();
    PLPlugin::loadSnapshot(snapshot);
    // When content is not to be restored, only what the base class loaded applies; OSCQuery state,
    // presets and layout stay untouched.
    if (!restoreContent()) {
        snapRestoring_.store(false);
        return;
    }
    const QVariant oscq = snapshot.value(kOSCQueryKey);
    // A snapshot without this entry counts as on. The flag is stored directly because
    // setOSCQueryEnableState would reload the old layout, and it is set before the layout loads
    // below so the items come up under it.
    oscQueryEnableState_.store(oscq.isValid() ? oscq.toBool() : true);
    const QVariant presets = snapshot.value(kLocalPresetsKey);
    if (localPresetItem_ && presets.typeId() == QMetaType::QVariantMap)
        localPresetItem_->loadSnapshot(presets.toMap());
    // A missing entry, or one that is not a map, leaves the current layout alone.
    const QVariant state = snapshot.value(kStateKey);
    if (view_ && state.typeId() == QMetaType::QVariantMap)
        view_->loadLocalPresetSnapshot(state.toMap());
    snapRestoring_.store(false);
}
