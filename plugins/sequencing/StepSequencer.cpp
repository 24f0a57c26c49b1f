/*
 * Ties one sequencer engine to a panel, an inspector target and a set of local presets, and
 * forwards the plugin's calls to it. create() constructs the object and then runs _finishCreation,
 * which makes the engine, the adapter behind the view and the panel, and only then lets the engine
 * join the control tick. Renames, descriptions and full snapshots pass through the base class
 * first and the engine after it. Menu actions find the controller through weak references when
 * they are clicked, and prepareToBeDeleted undoes the links, from the destructor at the latest.
 */
#include "plugins/sequencing/StepSequencer.h"

#include "media/players/PLTransportControls.h"
#include "media/players/panels/PLTransportControlsPanel.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/sequencing/StepSequencerColorManager.h"
#include "plugins/sequencing/StepSequencerControllerInsp.h"
#include "plugins/sequencing/StepSequencerGLView.h"
#include "plugins/sequencing/StepSequencerTrackInsp.h"
#include "plugins/sequencing/StepSequencerViewAdapter.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "plugins/sequencing/models/StepSequencerEngine.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The target is added and removed under this same key, so both places must keep using it.
const QString kPresetKey = QStringLiteral("seq");

// The track types in the menus' order, with their titles.
const std::pair<std::int64_t, const char*> kTrackTypes[] = {
    {StepSequencerTypes::Number, "Number"}, {StepSequencerTypes::Index, "Index"}, {StepSequencerTypes::Boolean, "Boolean"},
    {StepSequencerTypes::Color, "Color"},   {StepSequencerTypes::String, "String"},
};

} // namespace

// ---------------------------------------------------------------- class level

void StepSequencer::classSetUp()
{
    PLPlugin::classSetUp();
    StepSequencerEngine::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("StepSequencer"), [] { return std::static_pointer_cast<PLPlugin>(StepSequencer::create()); });
    ControlTickSeams::timedPluginCallbacks.set(QStringLiteral("StepSequencer"),
                                               [] { StepSequencerEngine::threadedStepSequencerCallback(); });
    // Both accessors are called for their effect: the manager is built here during set-up instead
    // of at some later first use.
    _stepSequencerColorDict();
    _stepSequencerColorManager();
    StepSequencerControllerInsp::classSetUp();
    StepSequencerTrackInsp::classSetUp();
}

// Returns the view's own dictionary by reference, so a colour changed through it is changed for
// the view class too.
QVariantMap& StepSequencer::_stepSequencerColorDict() { return StepSequencerGLView::_stepSequencerColorDict(); }

StepSequencerColorManager* StepSequencer::_stepSequencerColorManager()
{
    // Built on the first call and never deleted. It is given the address of the shared dictionary,
    // not a copy.
    static auto* manager = new StepSequencerColorManager(&_stepSequencerColorDict());
    return manager;
}

// ---------------------------------------------------------------- life

StepSequencer::Ptr StepSequencer::create()
{
    // Creation takes two steps because _finishCreation calls shared_from_this(), which works only
    // once a shared_ptr owns the object. The constructor is protected, so make_shared can't be
    // used here.
    Ptr plugin(new StepSequencer);
    plugin->_finishCreation();
    return plugin;
}

StepSequencer::StepSequencer()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Step Sequencer"));
    // engine_ is still null at this point, so this names only the base; _finishCreation hands the
    // name to the engine when it creates it.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
}

StepSequencer::~StepSequencer()
{
    // Weak references no longer lock once destruction has begun, so the menu and refresh callbacks
    // do nothing from here on.
    if (!deleted())
        prepareToBeDeleted();
}

std::shared_ptr<StepSequencerController> StepSequencer::sequencerController() const
{
    return engine_ ? engine_->sequencerController() : nullptr;
}

void StepSequencer::_finishCreation()
{
    const auto self = std::static_pointer_cast<StepSequencer>(shared_from_this());
    engine_ = StepSequencerEngine::create(pluginName());
    const auto controller = engine_->sequencerController();
    adapter_ = std::make_shared<StepSequencerViewAdapter>(controller);
    // The workspace is looked up on each call, so the adapter never keeps a pointer to an undo
    // manager, and gets null while there is no workspace.
    adapter_->setUndoManagerProvider([]() -> PLUndoManager* {
        const auto workspace = WorkspaceInspector::mainInstance();
        return workspace ? workspace->undoManager() : nullptr;
    });
    // The plugin owns the adapter, which stores this callback. A strong reference here would form
    // a cycle and the plugin would never be destroyed.
    const std::weak_ptr<StepSequencer> weak = self;
    adapter_->setOnTablesNeedRefresh([weak] {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->_tablesNeedRefresh();
    });
    if (controller)
        controller->setViewDelegate(adapter_);
    inspTarget_ = std::make_shared<StepSequencerControllerInspTarget>(self, controller);

    localPresetItem_ = LocalPresetUIObject::create();
    localPresetItem_->setTriggerOnMain(true);
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<StepSequencer>>(self);
    localPresetItem_->addPresetTarget(localPresetTarget_, kPresetKey);
    localPresetItem_->setPresetTypeString(QStringLiteral("SS"));
    // _makePanel creates localPresetView_ and reads engine_ and adapter_, so it must come after
    // those two and before the addView below.
    setContentView(_makePanel());
    localPresetItem_->addView(localPresetView_);
    // From here on the control tick reaches the sequencer.
    engine_->joinRegistry();
    // Pushed once both the preset item and the engine exist, since the override skips whichever of
    // them is null.
    pushUIItemDescriptionToItems(uiItemDescription());
}

QWidget* StepSequencer::_makePanel()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("StepSequencer"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    // The Qt parent owns this widget. The member is a QPointer, which turns null by itself when
    // the panel is destroyed.
    localPresetView_ = new LocalPresetUIObjectControl(view);
    localPresetView_->setObjectName(QStringLiteral("localPresetControl"));
    localPresetView_->setFixedHeight(20);
    column->addWidget(localPresetView_);
    column->addWidget(new PLTransportControlsPanel(engine_->transportControls(), view));

    const auto controller = engine_->sequencerController();
    auto* row = new QHBoxLayout;
    auto* tracks = new PLPopUpButton(view);
    tracks->setObjectName(QStringLiteral("tracksMenu"));
    auto* mutate = new PLButton(view);
    mutate->setObjectName(QStringLiteral("mutateButton"));
    // The pop-up and the button show the controller's own items; without a controller they stay in
    // the panel, unattached.
    if (controller) {
        if (const auto menu = controller->tracksMenu())
            menu->addView(tracks);
        if (const auto button = controller->mutateButton())
            button->addView(mutate);
    }
    auto* trackMenuButton = new QToolButton(view);
    trackMenuButton->setObjectName(QStringLiteral("trackMenuButton"));
    trackMenuButton->setText(QStringLiteral("Tracks"));
    trackMenuButton->setPopupMode(QToolButton::InstantPopup);
    // One menu serves two places: the "Tracks" button opens it, and the step view receives it
    // below as its contextual menu.
    trackMenu_ = new QMenu(trackMenuButton);
    trackMenu_->setObjectName(QStringLiteral("trackContextualMenu"));
    trackMenuButton->setMenu(trackMenu_);
    row->addWidget(tracks, 1);
    row->addWidget(mutate, 0);
    row->addWidget(trackMenuButton, 0);
    column->addLayout(row);

    view_ = new StepSequencerGLView(view);
    view_->setObjectName(QStringLiteral("sequencerView"));
    view_->setMinimumHeight(140);
    view_->setDatasource(adapter_);
    view_->setTrackContextualMenu(trackMenu_);
    column->addWidget(view_, 1);
    // Fills trackMenu_, so it has to run after the menu has been created above.
    _buildTrackMenu();
    return view;
}

void StepSequencer::_buildTrackMenu()
{
    QMenu* menu = trackMenu_;
    if (!menu)
        return;
    const std::weak_ptr<StepSequencer> weak = std::static_pointer_cast<StepSequencer>(shared_from_this());
    // Wraps an action so that the plugin and its controller are looked up at the moment of the
    // click. If the plugin is gone or deleted, or has no controller, the click does nothing. The
    // menu therefore never keeps the plugin alive.
    const auto withController = [weak](auto fn) {
        return [weak, fn] {
            const auto p = weak.lock();
            const auto c = p && !p->deleted() ? p->sequencerController() : nullptr;
            if (c)
                fn(*c);
        };
    };
    for (const auto& [type, title] : kTrackTypes) {
        QAction* add = menu->addAction(QStringLiteral("Add %1 Track").arg(QString::fromLatin1(title)));
        add->setObjectName(QStringLiteral("add%1Track").arg(QString::fromLatin1(title)));
        // A plain copy for the lambda to capture, because C++17 does not allow capturing a
        // structured binding. Each action keeps its own type.
        const std::int64_t t = type;
        // The menu is the connection's context object, so the connection ends when the menu is
        // destroyed.
        QObject::connect(add, &QAction::triggered, menu, withController([t](StepSequencerController& c) { c.addTrackByTypeAction(t); }));
    }
    menu->addSeparator();
    QMenu* retype = menu->addMenu(QStringLiteral("Set Track Type"));
    retype->setObjectName(QStringLiteral("setTrackTypeMenu"));
    // Uses the same table as the add actions, so a type added to kTrackTypes appears in both menus
    // in the same order.
    for (const auto& [type, title] : kTrackTypes) {
        QAction* to = retype->addAction(QString::fromLatin1(title));
        const std::int64_t t = type;
        QObject::connect(to, &QAction::triggered, menu,
                         withController([t](StepSequencerController& c) { c.setSelectedTrackToTypeAction(t); }));
    }
    QAction* remove = menu->addAction(QStringLiteral("Delete Track"));
    remove->setObjectName(QStringLiteral("deleteTrack"));
    QObject::connect(remove, &QAction::triggered, menu, withController([](StepSequencerController& c) { c.deleteSelectedTracksAction(); }));
    QAction* mutate = menu->addAction(QStringLiteral("Mutate Tracks"));
    mutate->setObjectName(QStringLiteral("mutateTracks"));
    QObject::connect(mutate, &QAction::triggered, menu, withController([](StepSequencerController& c) { c.mutateTracksAction(); }));
}

void StepSequencer::prepareToBeDeleted()
{
    // Teardown can be asked for explicitly and again by the destructor; once deleted() is true the
    // rest is skipped.
    if (deleted())
        return;
    // The inspector lets go of the target first, while the engine and controller it shows are
    // still intact.
    StepSequencerControllerInsp::uninspectThisObject(inspTarget_);
    if (view_)
        view_->prepareToBeDeleted();
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kPresetKey);
        localPresetItem_->prepareToBeDeleted();
    }
    // Undo actions are matched by the adapter's raw address, so they have to be removed while the
    // adapter is still alive.
    if (const auto workspace = WorkspaceInspector::mainInstance(); workspace && workspace->undoManager())
        workspace->undoManager()->removeAllActionsWithTarget(adapter_.get());
    PLPlugin::prepareToBeDeleted();
    // Leaves the tick's list, tears down the transport, the controller and "/<name>".
    if (engine_)
        engine_->prepareToBeDeleted();
}

// ---------------------------------------------------------------- names, inspection

void StepSequencer::setPluginName(const QString& name)
{
    // The engine is given pluginName(), not the argument, so that it follows whatever name the
    // base class has stored.
    PLPlugin::setPluginName(name);
    // The engine moves "/<old>" and every track node with it.
    if (engine_)
        engine_->setPluginName(pluginName());
}

void StepSequencer::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(description);
    if (engine_)
        engine_->setUIItemDescription(description);
}

void StepSequencer::setInspected(bool inspected)
{
    // Requests that arrive while the engine loads a preset are ignored, in both directions, so the
    // inspector keeps what it shows during the load.
    if (deleted() || (engine_ && engine_->loadingPreset()))
        return;
    PLPlugin::setInspected(inspected);
    if (inspected)
        StepSequencerControllerInsp::inspectThisObject(inspTarget_);
    else
        StepSequencerControllerInsp::uninspectThisObject(inspTarget_);
}

void StepSequencer::_tablesNeedRefresh()
{
    // There may be no inspector yet; then there are no tables to refresh and the request is
    // dropped.
    if (const auto insp = StepSequencerControllerInsp::sharedInstance())
        insp->setTablesNeedRefresh(true);
}

// ---------------------------------------------------------------- snapshots

QVariantMap StepSequencer::createLocalPresetSnapshot() const
{
    // A deleted plugin gives an empty map, and loading into one is ignored below.
    if (deleted() || !engine_)
        return {};
    return engine_->createLocalPresetSnapshot();
}

void StepSequencer::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || !engine_)
        return;
    engine_->loadLocalPresetSnapshot(snapshot);
}

QVariantMap StepSequencer::createSnapshot()
{
    // The base's keys go in first and the engine's after them. insert() replaces an existing key,
    // so the engine's value wins where both use the same one, and "lclPrsts" wins over both. A
    // deleted plugin returns the base's keys alone.
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !engine_)
        return s;
    const QVariantMap content = engine_->createSnapshot();
    for (auto it = content.cbegin(); it != content.cend(); ++it)
        s.insert(it.key(), it.value());
    if (localPresetItem_)
        s.insert(QStringLiteral("lclPrsts"), localPresetItem_->createSnapshot());
    return s;
}

void StepSequencer::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted() || !engine_)
        return;
    // The base has to load first, because restoreContent() is asked only after it has seen the
    // snapshot.
    PLPlugin::loadSnapshot(snapshot);
    // A snapshot that keeps the content (a window-only restore) leaves the tracks as they are.
    if (!restoreContent())
        return;
    // A missing key yields an invalid QVariant, which fails the type test, so a snapshot without
    // "lclPrsts" leaves the current local presets alone.
    if (localPresetItem_ && snapshot.value(QStringLiteral("lclPrsts")).typeId() == QMetaType::QVariantMap)
        localPresetItem_->loadSnapshot(snapshot.value(QStringLiteral("lclPrsts")).toMap(), false);
    // The engine gets the whole map, including the keys of the base and the local presets, since
    // createSnapshot merged them all into one level.
    engine_->loadSnapshot(snapshot);
}
