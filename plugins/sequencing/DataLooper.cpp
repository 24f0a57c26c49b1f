/*
 * Connects a track engine to the panel that shows it, and keeps the picker, list, editor, clock
 * menu and options inspector in step with it. Item actions reach the plugin on the main thread
 * through weak pointers and end in calls to the engine; a changed track list comes back through
 * dataLooperTrackListDidChange, which rebuilds the list and the picker. The picker decides what is
 * displayed: an index of zero or more opens that track in the editor, -1 brings back the list.
 * Creation takes two steps, because the callbacks need a shared pointer to the finished object.
 * Snapshots are restored in a fixed order, tracks and menus before the selections that refer to
 * them.
 */
#include "plugins/sequencing/DataLooper.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/sequencing/DLColorManager.h"
#include "plugins/sequencing/DataLooperGLView.h"
#include "plugins/sequencing/DataLooperOptionsInsp.h"
#include "plugins/sequencing/DataLooperTrackEditor.h"
#include "plugins/sequencing/DataLooperTrackListView.h"
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/DataLooperOptions.h"
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QLabel>
#include <QTimer>

namespace {
const QString kPresetKey = QStringLiteral("datrec");
constexpr int kPickerWidth = 75;
constexpr int kNewWidth = 40;
constexpr int kClockLabelWidth = 40;
constexpr int kClockPUBWidth = 60;
} // namespace

// ---------------------------------------------------------------- class level

void DataLooper::classSetUp()
{
    PLPlugin::classSetUp();
    // The factory goes through create(), since the constructor alone leaves the engine, the items
    // and the panel null.
    PLRegisterPluginFactory(QStringLiteral("DataLooper"), [] { return std::static_pointer_cast<PLPlugin>(DataLooper::create()); });
    ControlTickSeams::timedPluginCallbacks.set(QString::fromLatin1(DataLooperEngine::kTimedCallbackName),
                                               [] { DataLooperEngine::threadedDataLooperCallback(); });
    // Builds the dictionary and its editor during class set-up instead of at their first use.
    _dlColorDict();
    _dlColorManager();
}

QVariantMap& DataLooper::_dlColorDict()
{
    // The default theme's entry, overlaid with the stored theme's ("colors").
    static QVariantMap dict = ThemeColorStore::buildColorDict(
        QString::fromLatin1(ThemeColorStore::kDLColorDict),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
    // The static is initialised once, so the stored theme is read on the first call only. Callers
    // share this one map through the reference.
    return dict;
}

DLColorManager* DataLooper::_dlColorManager()
{
    return DLColorManager::mainInstance();
}

// ---------------------------------------------------------------- life

DataLooper::Ptr DataLooper::create()
{
    // shared_from_this() needs a shared_ptr that already owns the object; in the constructor it
    // would throw std::bad_weak_ptr. Everything that depends on it therefore waits for
    // _finishCreation.
    Ptr plugin(new DataLooper);
    plugin->_finishCreation();
    return plugin;
}

DataLooper::DataLooper()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QString::fromLatin1(DataLooperEngine::kBasePluginName));
    // The engine is created with this name, so it has to be set before _finishCreation runs.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(260, 120));
}

DataLooper::~DataLooper()
{
    // Covers an owner that let go without tearing down. The weak pointers have expired by now, so
    // callbacks still queued find nothing to lock.
    if (!deleted())
        prepareToBeDeleted();
}

// The order matters: the options and the editor take the engine, the panel binds its views to the
// items, and the clock menu needs both the engine's receiver and clockPUB_.
void DataLooper::_finishCreation()
{
    const auto self = std::static_pointer_cast<DataLooper>(shared_from_this());
    engine_ = DataLooperEngine::create(pluginName(), std::static_pointer_cast<DataLooperEngineHost>(self));
    options_ = std::make_shared<DataLooperOptions>(engine_);
    _makeItems();
    _buildPanel();
    _showClockMenu();
    // The weak pointer keeps the observer from prolonging the plugin's life. Teardown replaces the
    // token with an empty one.
    clocksChangedToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLClockPluginsChangedNotificationName, nullptr, [weak = std::weak_ptr<DataLooper>(self)](const PLNotification&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->_showClockMenu();
        }));
    _reloadTrackPickerPUB();
    if (listView_)
        listView_->reloadTracks(engine_->tracksCopy());
    // Null members are skipped by this call, so it waits until the items, the engine and the
    // editor exist.
    pushUIItemDescriptionToItems(uiItemDescription());
    // The list starts scrolled to its first track once it is laid out.
    const std::weak_ptr<DataLooper> weak = self;
    // A zero timeout fires from the event loop after this method has returned; the plugin may be
    // gone by then, hence the lock and the deleted() test.
    QTimer::singleShot(0, [weak] {
        if (const auto p = weak.lock(); p && !p->deleted() && p->listView_)
            p->listView_->scrollToStart();
    });
}

void DataLooper::_makeItems()
{
    const std::weak_ptr<DataLooper> weak = std::static_pointer_cast<DataLooper>(shared_from_this());
    // Turns a member function into an item action. The plugin owns the items, so capturing a
    // strong pointer would close a cycle and neither would be freed. The pointer is locked only
    // when the work runs, as the plugin can go while that work is queued.
    const auto act = [weak](void (DataLooper::*fn)()) {
        return PLUIAction([weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            // Items act on the thread that moved them; the panel's work is main's.
            runOnMain([weak, fn] {
                if (const auto p = weak.lock(); p && !p->deleted())
                    ((*p).*fn)();
            }, true);
        });
    };
    trackPickerPUB_ = PopUpButtonUIObject::create();
    trackPickerPUB_->setAction(act(&DataLooper::trackPickerPUBUsed));
    newTrackButton_ = ButtonUIObject::create();
    newTrackButton_->setButtonType(0);
    newTrackButton_->setTitle(QStringLiteral("New"));
    newTrackButton_->setTitle2(QStringLiteral("New"));
    newTrackButton_->setPreventClickInspect(true);
    newTrackButton_->setAction(act(&DataLooper::newTrackButtonClicked));
    clockPUB_ = PopUpButtonUIObject::create();
    clockPUB_->setAction(act(&DataLooper::clockPUBUsed));

    localPreset_ = LocalPresetUIObject::create();
    // Loading a preset changes widgets, which Qt allows on the main thread only.
    localPreset_->setTriggerOnMain(true);
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<DataLooper>>(std::static_pointer_cast<DataLooper>(shared_from_this()));
    // prepareToBeDeleted removes the target under this same key.
    localPreset_->addPresetTarget(localPresetTarget_, kPresetKey);
    localPreset_->setPresetTypeString(QStringLiteral("DL"));
}

void DataLooper::_buildPanel()
{
    glView_ = new DataLooperGLView;
    glView_->setObjectName(QStringLiteral("DataLooper"));
    // A generic lambda, so each control comes back with its concrete type and can go straight into
    // its typed member. A null item leaves the view named but unbound.
    const auto bound = [this](auto* view, const auto& item, const char* name) {
        view->setObjectName(QString::fromLatin1(name));
        if (item)
            item->addView(view);
        return view;
    };
    const int h = DataLooperGLView::kTopStripHeight;
    // x runs from left to right: the picker at 0, the New button at 77, the clock label at 132,
    // its menu at 172 and the preset control at 236, which ends at 356. Changing one width moves
    // everything to its right.
    int x = 0;
    trackPickerView_ = bound(new PLPopUpButton(glView_), trackPickerPUB_, "trackPickerPUB");
    trackPickerView_->setGeometry(x, 0, kPickerWidth, h);
    x += kPickerWidth + 2;
    newTrackView_ = bound(new PLButton(glView_), newTrackButton_, "newTrackButton");
    newTrackView_->setGeometry(x, 0, kNewWidth, h);
    x += kNewWidth + 15;
    clockLabel_ = new QLabel(QStringLiteral("Clock:"), glView_);
    clockLabel_->setObjectName(QStringLiteral("clockRxrLabel"));
    clockLabel_->setGeometry(x, 0, kClockLabelWidth, h);
    x += kClockLabelWidth;
    clockPUBView_ = bound(new PLPopUpButton(glView_), clockPUB_, "clockRxrPUB");
    clockPUBView_->setGeometry(x, 0, kClockPUBWidth, h);
    x += kClockPUBWidth + 4;
    localPresetView_ = bound(new LocalPresetUIObjectControl(glView_), localPreset_, "localPresetControl");
    localPresetView_->setGeometry(x, 0, 120, h);

    listView_ = new DataLooperTrackListView;
    const std::weak_ptr<DataLooper> weak = std::static_pointer_cast<DataLooper>(shared_from_this());
    // The strips call the plugin's deleteTrack and not the engine's, so a track that is open in
    // the editor is deselected before it goes.
    listView_->setTrackActions(
        [weak](const TrackPtr& t) {
            if (const auto p = weak.lock())
                p->duplicateTrack(t);
        },
        [weak](const TrackPtr& t) {
            if (const auto p = weak.lock())
                p->deleteTrack(t);
        });
    editor_ = new DataLooperTrackEditor;
    // An explicit hide() stays in force when the parent is shown. Without it Qt would show the
    // editor along with glView_, although the list is the first content.
    editor_->hide();
    editor_->setParent(glView_);
    editor_->setRecorder(engine_);
    glView_->setContentWidget(listView_);
    setContentView(glView_);
    // The strips' sliders show what their tracks publish, at the views' pace, not the tick's.
    auto* timer = new QTimer(glView_);
    // 50 ms means at most 20 refreshes a second, and the handler skips them while the panel is not
    // visible. The timer is a child of glView_, which is also the connection's context, so both
    // end with the view.
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, glView_, [weak] {
        const auto p = weak.lock();
        if (p && !p->deleted() && p->engine_ && p->glView_ && p->glView_->isVisible())
            p->engine_->showPublishedValues();
    });
    timer->start();
}

void DataLooper::prepareToBeDeleted()
{
    if (deleted())
        return;
    clocksChangedToken_ = PLObserverToken();
    // The inspector is told only if setInspected(false) returns true, the same pairing as in
    // setInspected.
    if (options_ && options_->setInspected(false))
        DataLooperOptionsInsp::uninspectOptions(options_);
    if (localPreset_)
        localPreset_->removePresetTargetForKey(kPresetKey);
    // The editor and the list drop their tracks first, because the engine retires those tracks
    // further down.
    if (editor_) {
        editor_->setTrack(nullptr);
        editor_->prepareToBeDeleted();
    }
    if (listView_)
        listView_->reloadTracks({});
    PLPlugin::prepareToBeDeleted();
    // Leaves the tick's registry, retires the tracks and the clock receiver, removes "/<name>".
    if (engine_)
        engine_->prepareToBeDeleted();
    // Items can be null if creation stopped before _makeItems.
    for (const auto& item : std::initializer_list<std::shared_ptr<PLUIObject>>{trackPickerPUB_, newTrackButton_, clockPUB_, localPreset_})
        if (item)
            item->prepareToBeDeleted();
}

// ---------------------------------------------------------------- names, inspection

void DataLooper::setPluginName(const QString& name)
{
    // The tracks' nodes move with the plugin's subtree.
    setPluginNameMovingAddresses(name);
}

void DataLooper::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPreset_)
        localPreset_->setUIItemDescription(description);
    // The two menus get a suffix that tells them apart: the description "Looper" becomes "Looper
    // -> Clock Picker" and "Looper -> Track Picker". The other receivers take it unchanged.
    if (clockPUB_)
        clockPUB_->setUIItemDescription(QStringLiteral("%1 -> Clock Picker").arg(description));
    if (newTrackButton_)
        newTrackButton_->setUIItemDescription(description);
    if (trackPickerPUB_)
        trackPickerPUB_->setUIItemDescription(QStringLiteral("%1 -> Track Picker").arg(description));
    if (engine_) {
        engine_->setUIItemDescription(description);
        if (const auto receiver = engine_->clockReceiver())
            receiver->setUIItemDescription(description);
    }
    if (editor_)
        editor_->setUIItemDescription(description);
}

void DataLooper::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    // The last test also does work: options_->setInspected takes the new state, and its result
    // decides whether the inspector is called. A deleted plugin never gets that far.
    if (!options_ || deleted() || !options_->setInspected(inspected))
        return;
    if (inspected)
        DataLooperOptionsInsp::inspectOptions(options_);
    else
        DataLooperOptionsInsp::uninspectOptions(options_);
}

// ---------------------------------------------------------------- tracks

DataLooper::TrackPtr DataLooper::makeNewTrack()
{
    // Null means that no track was made. No view is updated here; the list and the picker are
    // rebuilt in dataLooperTrackListDidChange.
    return deleted() || !engine_ ? nullptr : engine_->makeNewTrack();
}

DataLooper::TrackPtr DataLooper::duplicateTrack(const TrackPtr& track)
{
    return deleted() || !engine_ ? nullptr : engine_->duplicateTrack(track);
}

void DataLooper::deleteTrack(const TrackPtr& track)
{
    if (deleted() || !engine_ || !track)
        return;
    // The null name selects item 0, "View All", whose -1 leads trackPickerPUBUsed back to the
    // list. This comes before the engine call, while the picker's indices still match the tracks.
    if (editor_ && editor_->track() == track)
        selectTrackNamed(QString());
    engine_->deleteTrack(track);
}

void DataLooper::deleteTrackAtIndex(qsizetype index)
{
    if (deleted() || !engine_)
        return;
    // If the lookup gives null, deleteTrack's own check ends the call.
    deleteTrack(engine_->tracks().lockObjectAtIndex(index));
}

void DataLooper::selectTrackNamed(const QString& name)
{
    if (deleted() || !trackPickerPUB_)
        return;
    // The test is isNull, not isEmpty: QString() asks for the list, while an empty but non-null
    // name is looked up as a title.
    if (name.isNull())
        trackPickerPUB_->selectItemAtIndex(0, true);
    else
        trackPickerPUB_->selectItemWithTitle(name, true);
}

DataLooper::TrackPtr DataLooper::displayedTrack() const
{
    // Qt's isVisible() is also false while a parent is hidden, so a closed panel reports no
    // displayed track even if the editor still holds one.
    return editor_ && editor_->isVisible() ? editor_->track() : nullptr;
}

bool DataLooper::snapToWarpPoints() const
{
    // Reads the editor's value; the setter gives the same value to the engine and the editor, so
    // both have to be written together.
    return editor_ ? editor_->snapToWarpPoints() : false;
}

void DataLooper::setSnapToWarpPoints(bool snap)
{
    if (deleted())
        return;
    if (engine_)
        engine_->setSnapToWarpPoints(snap);
    if (editor_)
        editor_->setSnapToWarpPoints(snap);
}

void DataLooper::setTruncateFlag(bool flag)
{
    if (deleted() || !engine_)
        return;
    engine_->setTruncateFlag(flag);
    // Lets an open inspector follow a change that was made elsewhere.
    if (options_ && options_->inspected())
        DataLooperOptionsInsp::refreshIfInspecting(options_);
}

void DataLooper::setTruncateThreshold(double threshold)
{
    if (deleted() || !engine_)
        return;
    engine_->setTruncateThreshold(threshold);
    if (options_ && options_->inspected())
        DataLooperOptionsInsp::refreshIfInspecting(options_);
}

// ---------------------------------------------------------------- the panel

void DataLooper::_reloadTrackPickerPUB()
{
    if (!trackPickerPUB_ || !engine_)
        return;
    // The selection is carried over by title, because a track's index shifts when one before it is
    // removed.
    const QString chosen = trackPickerPUB_->titleOfSelectedItem();
    trackPickerPUB_->removeAllItems();
    const QList<TrackPtr> tracks = engine_->tracksCopy();
    if (!tracks.isEmpty()) {
        // Each entry carries the engine's index, not its place in the menu: with two tracks the
        // values are -1, 0 and 1. The explicit -1 is needed because an unset QVariant converts to
        // 0, which would open the first track.
        trackPickerPUB_->addItemWithTitle(QStringLiteral("View All"), qint64(-1));
        trackPickerPUB_->addSeparatorItem();
    }
    for (qsizetype i = 0; i < tracks.size(); ++i)
        trackPickerPUB_->addItemWithTitle(tracks[i]->name(), qint64(i));
    if (!chosen.isEmpty() && trackPickerPUB_->indexOfItemWithTitle(chosen) >= 0)
        trackPickerPUB_->selectItemWithTitle(chosen, false);
    // Reached without a selection when the old title is gone, for instance after a deletion. With
    // no tracks the menu stays empty.
    if (trackPickerPUB_->indexOfSelectedItem() < 0 && !tracks.isEmpty())
        trackPickerPUB_->selectItemAtIndex(0, true);
}

void DataLooper::_showClockMenu()
{
    const auto receiver = engine_ ? engine_->clockReceiver() : nullptr;
    if (!clockPUB_ || !receiver)
        return;
    // The receiver rebuilds its menu first, then the popup takes over the contents; only after
    // that can the selected title be found in it.
    receiver->reloadMenu();
    clockPUB_->updateButtonMenuRepWithContentsOfMenuRep(receiver->menuRep());
    clockPUB_->selectItemWithTitle(receiver->selectedTitle(), false);
}

void DataLooper::trackPickerPUBUsed()
{
    if (deleted() || !engine_ || !trackPickerPUB_)
        return;
    const auto item = trackPickerPUB_->selectedItem();
    // No selection counts as -1, like "View All". The index is valid only if the picker was
    // reloaded after the last change of the track list; a lookup that gives null shows the list.
    const qint64 index = item ? item->representedObject().toLongLong() : -1;
    _displayTrack(index >= 0 ? engine_->tracks().lockObjectAtIndex(index) : nullptr);
}

void DataLooper::newTrackButtonClicked()
{
    makeNewTrack();
}

void DataLooper::clockPUBUsed()
{
    const auto receiver = engine_ ? engine_->clockReceiver() : nullptr;
    if (deleted() || !clockPUB_ || !receiver)
        return;
    // The user's choice flows from the popup to the receiver here; _showClockMenu goes the other
    // way.
    receiver->selectItemWithTitle(clockPUB_->titleOfSelectedItem(), true);
}

void DataLooper::_displayTrack(const TrackPtr& track)
{
    if (!glView_ || !listView_ || !editor_)
        return;
    if (track) {
        // Going from one track to another keeps the editor in place and only replaces its track.
        if (glView_->contentWidget() != editor_) {
            listView_->hide();
            glView_->setContentWidget(editor_);
        }
        editor_->setTrack(track);
    } else if (glView_->contentWidget() != listView_) {
        editor_->hide();
        // Clearing the track here means that deleteTrack and dataLooperTrackListDidChange no
        // longer take it for an open one.
        editor_->setTrack(nullptr);
        glView_->setContentWidget(listView_);
    }
}

void DataLooper::dataLooperTrackListDidChange()
{
    if (!isMainThread()) {
        // Folds a burst of changes into one pass on the main thread: of three calls made before
        // that pass runs, the first queues it and the other two find the flag set and return.
        if (listChangeQueued_.exchange(true))
            return;
        const std::weak_ptr<DataLooper> weak = std::static_pointer_cast<DataLooper>(shared_from_this());
        runOnMain([weak] {
            if (const auto p = weak.lock()) {
                // Cleared before the rebuild, not after it, so that a change arriving during the
                // rebuild queues another pass and is not lost.
                p->listChangeQueued_.store(false);
                p->dataLooperTrackListDidChange();
            }
        });
        return;
    }
    if (deleted() || !engine_)
        return;
    if (listView_)
        listView_->reloadTracks(engine_->tracksCopy());
    // A shown track that went leaves the editor.
    if (editor_ && editor_->track() && !engine_->tracksCopy().contains(editor_->track()))
        _displayTrack(nullptr);
    // Comes after the list and the editor are up to date, since a new selection in the picker may
    // lead to trackPickerPUBUsed.
    _reloadTrackPickerPUB();
    if (options_ && options_->inspected())
        DataLooperOptionsInsp::markTablesForRefresh(options_);
}

void DataLooper::dataLooperSelectTrackNamed(const QString& name)
{
    const std::weak_ptr<DataLooper> weak = std::static_pointer_cast<DataLooper>(shared_from_this());
    // The name is captured by value and outlives the caller's string. A null QString stays null
    // when copied, so it still asks for the list.
    runOnMain([weak, name] {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->selectTrackNamed(name);
    }, true);
}

std::optional<DataLooperEngineHost::ClockTempo> DataLooper::dataLooperClockTempoNamed(const QString& clockName) const
{
    // An empty name means the first clock. A name that matches no clock gives nullopt and does not
    // fall back to the first.
    const auto clock = clockName.isEmpty() ? ClockPlugin::firstClockPluginInstance() : ClockPlugin::findClockNamed(clockName);
    const auto ds = clock ? clock->clockDS() : nullptr;
    if (!ds)
        return std::nullopt;
    ClockTempo tempo;
    tempo.beatsPerMeasure = int(ds->beatsPerMeasure());
    tempo.divisions = int(ds->divisions());
    return tempo;
}

// ---------------------------------------------------------------- snapshots

QVariantMap DataLooper::createLocalPresetSnapshot() const
{
    if (deleted() || !engine_)
        return {};
    // The panel's entries are added to the engine's own map. QVariantMap::insert replaces an
    // existing value, so the engine must not use these keys itself.
    QVariantMap s = engine_->createLocalPresetSnapshot();
    if (clockPUB_)
        s.insert(QStringLiteral("clockRxrPUB"), clockPUB_->createSnapshot());
    if (trackPickerPUB_)
        s.insert(QStringLiteral("trackPickerPUB"), trackPickerPUB_->createSnapshot());
    if (newTrackButton_)
        s.insert(QStringLiteral("newTrackButton"), newTrackButton_->createSnapshot());
    if (editor_)
        s.insert(QStringLiteral("editor"), editor_->createSnapshot());
    return s;
}

void DataLooper::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || !engine_)
        return;
    // The editor lets go of a track that the rebuild retires.
    const bool editing = editor_ && editor_->track();
    if (editor_)
        editor_->setTrack(nullptr);
    // The tracks are rebuilt before any menu state is loaded, because the picker's saved selection
    // refers to them.
    engine_->loadLocalPresetSnapshot(snapshot);
    const auto load = [&snapshot](const std::shared_ptr<PLUIObject>& item, const char* key) {
        if (!item)
            return;
        const QVariant v = snapshot.value(QString::fromLatin1(key));
        // A missing key or a value of another type leaves the item as it is, so a partial snapshot
        // can be loaded.
        if (v.typeId() == QMetaType::QVariantMap)
            item->loadSnapshot(v.toMap(), false);
    };
    _showClockMenu();
    load(clockPUB_, "clockRxrPUB");
    // Passes the title the popup now shows to the receiver, so that both name the same clock.
    if (clockPUB_ && engine_->clockReceiver())
        engine_->clockReceiver()->selectItemWithTitle(clockPUB_->titleOfSelectedItem(), false);
    load(newTrackButton_, "newTrackButton");
    // Refills the list and the picker from the new tracks; the picker's saved selection needs
    // those entries to be there.
    dataLooperTrackListDidChange();
    load(trackPickerPUB_, "trackPickerPUB");
    // A selection above item 0 is a track and is opened again. The editing flag covers the other
    // case: the editor was emptied above, so if the picker now stands at "View All", this call
    // brings back the list.
    if (editing || (trackPickerPUB_ && trackPickerPUB_->indexOfSelectedItem() > 0))
        trackPickerPUBUsed();
    // Follows trackPickerPUBUsed, so that the editor has its track before its own state is loaded.
    if (editor_ && snapshot.value(QStringLiteral("editor")).typeId() == QMetaType::QVariantMap)
        editor_->loadSnapshot(snapshot.value(QStringLiteral("editor")).toMap());
    if (listView_)
        listView_->scrollToStart();
}

QVariantMap DataLooper::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !engine_)
        return s;
    // The clock choice is stored twice, as "clockPUB" here and as "clockRxrPUB" inside "state". On
    // loading, "state" comes last and has the final say.
    if (clockPUB_)
        s.insert(QStringLiteral("clockPUB"), clockPUB_->createSnapshot());
    if (localPreset_)
        s.insert(QStringLiteral("lclPrsts"), localPreset_->createSnapshot());
    s.insert(QStringLiteral("state"), createLocalPresetSnapshot());
    return s;
}

void DataLooper::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted() || !engine_)
        return;
    // Empties the engine before anything is loaded. The editor lets go of its track first, as it
    // does for a preset.
    if (snapshot.value(QStringLiteral("RestContent")).toBool()) {
        if (editor_)
            editor_->setTrack(nullptr);
        engine_->removeAllTracks();
    }
    PLPlugin::loadSnapshot(snapshot);
    // Asked after the base class has loaded its part; if false, the clock, preset and state
    // entries below are ignored.
    if (!restoreContent())
        return;
    _showClockMenu();
    if (clockPUB_) {
        const QVariant v = snapshot.value(QStringLiteral("clockPUB"));
        if (v.typeId() == QMetaType::QVariantMap)
            clockPUB_->loadSnapshot(v.toMap(), false);
        // Runs even when the snapshot has no "clockPUB"; the receiver is then given the title the
        // popup already shows.
        clockPUBUsed();
    }
    if (localPreset_ && snapshot.value(QStringLiteral("lclPrsts")).typeId() == QMetaType::QVariantMap)
        localPreset_->loadSnapshot(snapshot.value(QStringLiteral("lclPrsts")).toMap(), false);
    if (snapshot.value(QStringLiteral("state")).typeId() == QMetaType::QVariantMap)
        loadLocalPresetSnapshot(snapshot.value(QStringLiteral("state")).toMap());
}
