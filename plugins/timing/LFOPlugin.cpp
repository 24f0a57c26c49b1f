/*
 * Evaluates a set of named waveform outputs against one transport and publishes their values on
 * the control tick. threadedLFODSCallback runs threadProc on the live plugins; that advances the
 * transport, whose delegate call transCtrlTimeChanged turns time and duration into a fraction for
 * the outputs. The tick and the main thread share the output list, so code here works on locked
 * copies of it and tests deleted() again as it goes. Edits change the list first, then rebuild the
 * tracks menu and reload the curve view. Outputs live in the OSC address space at
 * "/plugin/output", so a rename of either part rebinds nodes. Instances must come from create(),
 * because setup needs shared_from_this().
 */
#include "plugins/timing/LFOPlugin.h"

#include "control/routing/FloatNodeReceiver.h"
#include "media/players/panels/PLTransportControlsPanel.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/timing/LFOSettingsController.h"
#include "plugins/timing/LFOSettingsControllerInsp.h"
#include "plugins/timing/views/PLWaveformGLView.h"
#include "plugins/timing/views/PLWaveformInsp.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace {

// Never destroyed: the tick may run while the program exits.
MutNRLockArray<LFOPlugin>& registry()
{
    // A function static is initialised once even when two threads arrive together, so the tick and
    // main get the same array.
    static auto* r = [] {
        auto* a = new MutNRLockArray<LFOPlugin>();
        a->setZwrFlag(true);
        return a;
    }();
    return *r;
}

// The first two name sections of saved snapshots, so changing one makes existing saves lose that
// section on load. The third pairs addPresetTarget with the removal at teardown.
const QString kWaveformsKey = QStringLiteral("waveformsArray");
const QString kTransportKey = QStringLiteral("transportControls");
const QString kLocalPresetKey = QStringLiteral("lfo");

// At least one fraction digit: "2.0".
QString formatDuration(double v)
{
    // Where the decimal sign is a point, 2 reads "2.0" and 0.25 stays as it is. The sign is taken
    // from the same locale that wrote the number, so the test and the added text agree with it. An
    // 'e' means exponent form, where added digits would land behind the exponent.
    const QLocale locale;
    QString s = locale.toString(v, 'g', 6);
    if (!s.contains(locale.decimalPoint()) && !s.contains(QLatin1Char('e')))
        s += locale.decimalPoint() + QStringLiteral("0");
    return s;
}

// Leaves *out untouched when it returns false, so callers must test the result before using the
// value.
bool readInt(const QVariantMap& s, const QString& key, int* out)
{
    bool ok = false;
    const QVariant v = s.value(key);
    if (!v.isValid())
        return false;
    const double d = v.toDouble(&ok);
    // Converting a double outside int's range is undefined behaviour, so the range, NaN and
    // infinity are ruled out before the cast. Within it the fraction is cut: 2.9 gives 2 and -2.9
    // gives -2.
    if (!ok || !std::isfinite(d) || d < -1e9 || d > 1e9)
        return false;
    *out = int(d);
    return true;
}

// The editor stops drawing while the set of outputs changes, and draws again on every path out;
// inside another such change only the outer one resumes.
class DrawingPaused {
public:
    explicit DrawingPaused(PLWaveformGLView* view) : view_(view && !view->drawingPaused() ? view : nullptr)
    {
        if (view_)
            view_->pauseDrawing();
    }
    ~DrawingPaused()
    {
        if (view_)
            view_->resumeDrawing();
    }
    // A copy would resume the view when the first of the two died, while the other still counted
    // on the pause.
    DrawingPaused(const DrawingPaused&) = delete;
    DrawingPaused& operator=(const DrawingPaused&) = delete;

private:
    // A QPointer turns null if the view is deleted while the outputs change, and the destructor
    // then resumes nothing.
    QPointer<PLWaveformGLView> view_;
};

} // namespace

// ---------------------------------------------------------------- class level

void LFOPlugin::classSetUp()
{
    (void)registry();
    PLPlugin::classSetUp();
    PLWaveform::initialize();
    PLWaveformInspector::classSetUp();
    LFOSettingsController::classSetUp();
    // The factory is registered last, so a plugin made through it finds the classes above already
    // set up.
    PLRegisterPluginFactory(QStringLiteral("LFOPlugin"), [] { return std::static_pointer_cast<PLPlugin>(LFOPlugin::create()); });
}

// The returned pointers are strong: a plugin in the list outlives a teardown on another thread, so
// callers still have to test deleted().
QList<LFOPlugin::Ptr> LFOPlugin::liveLFOPlugins() { return registry().lockCreateArrayCopyFromObjects(); }

void LFOPlugin::threadedLFODSCallback()
{
    // The strong copies keep each plugin alive through its threadProc, even if main drops its own
    // reference meanwhile.
    QList<Ptr> live = registry().lockCreateArrayCopyFromObjects();
    for (const Ptr& p : live)
        p->threadProc();
    // One torn down on main while this tick held it may now be held here alone: its widgets go on
    // main.
    QList<Ptr> tornDown;
    // Moving the pointer out leaves a null entry in `live`, so this thread keeps no second
    // reference that could turn out to be the last one.
    for (Ptr& p : live)
        if (p->deleted())
            tornDown.append(std::move(p));
    live.clear();
    // The function body is empty on purpose: it only carries the references, which are dropped
    // together with it.
    if (!tornDown.isEmpty())
        runOnMain([held = std::move(tornDown)] {});
}

// ---------------------------------------------------------------- life

LFOPlugin::Ptr LFOPlugin::create()
{
    // Creation takes two steps because shared_from_this() works only once a shared_ptr owns the
    // object, which is not yet so in the constructor.
    Ptr plugin(new LFOPlugin);
    plugin->_finishCreation();
    return plugin;
}

LFOPlugin::LFOPlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("LFO"));
    // The name has to exist before _finishCreation, which builds the outputs' addresses from it.
    // No outputs exist yet, so nothing is rebound here.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
}

LFOPlugin::~LFOPlugin()
{
    // Covers a plugin dropped without an explicit teardown. shared_from_this() throws at this
    // point, so code added to prepareToBeDeleted can't rely on it.
    if (!deleted())
        prepareToBeDeleted();
}

// The order counts: the panel is built from the items and the transport made before it, and the
// preset item gets its view only after the panel has created one.
void LFOPlugin::_finishCreation()
{
    const auto self = std::static_pointer_cast<LFOPlugin>(shared_from_this());
    const std::weak_ptr<LFOPlugin> weak = self;
    // Wraps a member function as a control action. The plugin owns the controls and they own their
    // actions, so capturing a strong pointer would form a cycle and the plugin would never be
    // freed.
    const auto on = [weak](void (LFOPlugin::*fn)()) {
        return PLUIAction([weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                ((*p).*fn)();
        });
    };
    tracksMenu_ = PopUpButtonUIObject::create();
    tracksMenu_->setAction(on(&LFOPlugin::setViewedTrackWithMenuItemTag));
    recordButton_ = ButtonUIObject::create();
    recordButton_->setTitle(QStringLiteral("Record"));
    recordButton_->setButtonType(1);
    recordButton_->setAction(on(&LFOPlugin::recordButtonUsed));
    addWaveformMenu_ = PopUpButtonUIObject::create();
    {
        auto menu = PLMenuRep::create(QStringLiteral("Add"));
        menu->setAutoenablesItems(false);
        // Tag -1 marks the heading; the action below ignores negative tags.
        if (const auto head = menu->addItemWithTitle(QStringLiteral("Add Output")))
            head->setTag(-1);
        // The position in this list is the type number passed to addWaveformOfType: "Hold" is 1
        // and "Sine" is 3. Inserting a title in the middle would shift the types of those after
        // it.
        const char* titles[] = {"Waveform", "Hold", "Ramp", "Sine", "Cosine", "Square", "Triangle", "Random", "Expression"};
        for (qint64 type = 0; type < qint64(std::size(titles)); ++type)
            if (const auto item = menu->addItemWithTitle(QString::fromLatin1(titles[type])))
                item->setTag(type);
        addWaveformMenu_->updateButtonMenuRepWithContentsOfMenuRep(menu);
        addWaveformMenu_->selectItemAtIndex(0, false);
    }
    addWaveformMenu_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        const auto p = weak.lock();
        if (!p || p->deleted())
            return;
        // The choice is read before the menu goes back to its heading, otherwise only the
        // heading's tag -1 would be left to read. Picking "Ramp" yields tag 2 and the title
        // "Ramp".
        const auto item = p->addWaveformMenu_->selectedItem();
        p->addWaveformMenu_->selectItemAtIndex(0, false);
        if (item && item->tag() >= 0)
            p->addWaveformWithType(item->tag(), item->title());
    });
    outputMenu_ = PopUpButtonUIObject::create();
    {
        auto menu = PLMenuRep::create(QStringLiteral("Output"));
        menu->setAutoenablesItems(false);
        menu->addItemWithTitle(QStringLiteral("Output"));
        outputMenu_->updateButtonMenuRepWithContentsOfMenuRep(menu);
        outputMenu_->selectItemAtIndex(0, false);
    }
    // These entries come from a function instead of the fixed menu, so each call can enable them
    // by what is inspected at that moment.
    outputMenu_->setShownMenuExtraItems([weak]() -> std::shared_ptr<PLMenuRep> {
        const auto p = weak.lock();
        return p ? p->outputMenuItems() : nullptr;
    });

    // A new plugin starts with "Waveform", "Sine", "Cosine" and "Ramp". The last three are each
    // first added as "Waveform 2", which their rename frees again for the next.
    addWaveformOfType(PLWaveformNode::kLine);
    const QPair<qint64, const char*> named[] = {{PLWaveformNode::kSine, "Sine"}, {PLWaveformNode::kCosine, "Cosine"}, {PLWaveformNode::kRamp, "Ramp"}};
    for (const auto& [type, name] : named)
        if (const auto out = addWaveformOfType(type))
            renameWaveform(out, QString::fromLatin1(name));
    // The tests cover a list left empty because no address node could be had for the first output.
    if (const auto first = waveformsArray_.lockObjectAtIndex(0); first && first->recordNode())
        first->recordNode()->setEnabled(true);

    settingsController_ = std::make_shared<LFOSettingsController>();
    settingsController_->setPlugin(self);
    transportControls_ = PLTransportControls::create();
    transportControls_->setDelegate(std::static_pointer_cast<TransportControlsDelegate>(self));
    localPresetItem_ = LocalPresetUIObject::create();
    // Loading a preset adds and removes outputs and rebuilds menus, which is work for the main
    // thread.
    localPresetItem_->setTriggerOnMain(true);
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<LFOPlugin>>(self);
    localPresetItem_->addPresetTarget(localPresetTarget_, kLocalPresetKey);
    localPresetItem_->setPresetTypeString(QStringLiteral("LFO"));
    setContentView(_makePanel());
    localPresetItem_->addView(localPresetView_);
    // Registered only now, so that the tick can't meet the plugin before its transport, outputs
    // and record button exist.
    registry().lockAddObject(self);
    inRegistry_.store(true);
    updateTracksMenu();
    tracksMenu_->selectItemAtIndex(0, false);
    pushUIItemDescriptionToItems(uiItemDescription());
    // The tick rewrites the label only when the duration changes, so the starting value has to be
    // shown here.
    _showDuration();
}

QWidget* LFOPlugin::_makePanel()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("LFOPlugin"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    localPresetView_ = new LocalPresetUIObjectControl(view);
    localPresetView_->setObjectName(QStringLiteral("localPresetControl"));
    localPresetView_->setFixedHeight(20);
    column->addWidget(localPresetView_);
    column->addWidget(new PLTransportControlsPanel(transportControls_, view));
    auto* row = new QHBoxLayout;
    auto* tracks = new PLPopUpButton(view);
    tracks->setObjectName(QStringLiteral("tracksMenu"));
    // The widget is only a view onto the item. Selection is read from and written to tracksMenu_,
    // so the rest of the code never needs the widget.
    tracksMenu_->addView(tracks);
    auto* record = new PLButton(view);
    record->setObjectName(QStringLiteral("recordButton"));
    recordButton_->addView(record);
    durationTextLabel_ = new PLNSTextLabel(view);
    durationTextLabel_->setObjectName(QStringLiteral("durationTextLabel"));
    auto* add = new PLPopUpButton(view);
    add->setObjectName(QStringLiteral("addWaveformMenu"));
    addWaveformMenu_->addView(add);
    auto* remove = new PLPopUpButton(view);
    remove->setObjectName(QStringLiteral("outputMenu"));
    // Inspecting the menu would take the inspected curve it acts on out of the curve inspector.
    remove->setPreventClickInspect(true);
    outputMenu_->addView(remove);
    row->addWidget(tracks, 1);
    row->addWidget(add, 0);
    row->addWidget(remove, 0);
    row->addWidget(record, 0);
    row->addWidget(durationTextLabel_, 0);
    column->addLayout(row);
    // The view gets the plugin as its data source and asks waveformsForView for the curves, so it
    // holds no list that could go stale.
    waveformView_ = new PLWaveformGLView(std::static_pointer_cast<WaveformViewDataSourceProtocol>(
                                             std::static_pointer_cast<LFOPlugin>(shared_from_this())),
                                         view);
    waveformView_->setObjectName(QStringLiteral("waveformView"));
    waveformView_->setMinimumHeight(160);
    column->addWidget(waveformView_, 1);
    return view;
}

void LFOPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Leaving the registry comes first, so later ticks no longer pick the plugin up; one already
    // holding a reference is stopped by the deleted() tests. The exchange lets the removal run
    // once, and skips it for a plugin that was never registered.
    if (inRegistry_.exchange(false)) {
        auto g = registry().writeGuard();
        // Removal by address also works from the destructor, where no shared_ptr to this object
        // can be made any more.
        registry().removeIdenticalPtr(this);
        registry().purgeEmptyHolders();
    }
    const QList<WaveformPtr> outputs = waveformsArray_.lockCreateArrayCopy();
    for (const WaveformPtr& w : outputs)
        w->prepareToBeDeleted();
    waveformsArray_.lockRemoveAllObjects();
    // The null tests here and below allow for a teardown before _finishCreation has made these
    // objects.
    if (transportControls_)
        transportControls_->prepareToBeDeleted();
    if (tracksMenu_)
        tracksMenu_->prepareToBeDeleted();
    if (recordButton_)
        recordButton_->prepareToBeDeleted();
    if (addWaveformMenu_)
        addWaveformMenu_->prepareToBeDeleted();
    if (outputMenu_) {
        // The function is taken away before the item is torn down, so no more entries are
        // requested from a plugin on its way out.
        outputMenu_->setShownMenuExtraItems(nullptr);
        outputMenu_->prepareToBeDeleted();
    }
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kLocalPresetKey);
        localPresetItem_->prepareToBeDeleted();
    }
    if (settingsController_)
        LFOSettingsController::uninspectThisObject(settingsController_);
    // The address is put together before the base teardown, while the name is still in place. The
    // node itself is cleared last, after the outputs and the base class have let go of it.
    const QString subtree = QStringLiteral("/%1").arg(pluginName());
    PLPlugin::prepareToBeDeleted();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, subtree);
}

void LFOPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    // Before _finishCreation there is no controller to pass the inspection on to.
    if (!settingsController_)
        return;
    if (inspected)
        LFOSettingsController::inspectThisObject(settingsController_);
    else
        LFOSettingsController::uninspectThisObject(settingsController_);
}

void LFOPlugin::_settingsNeedRefresh()
{
    // The settings inspector is one object shared at class level, so a plugin whose controller is
    // not inspected leaves it alone.
    if (!settingsController_ || !settingsController_->inspected())
        return;
    if (const auto insp = LFOSettingsController::settingsInspector())
        insp->setTablesNeedRefresh(true);
}

// ---------------------------------------------------------------- names

void LFOPlugin::setPluginName(const QString& name)
{
    // The outputs' names, read before their nodes move, find the moved nodes again.
    QList<std::pair<WaveformPtr, QString>> named;
    if (setPluginNameMovingAddresses(name, [&] {
            for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
                named.append({w, w->nodeName()});
        }))
        _rebindOutputs(named);
}

void LFOPlugin::_rebindOutputs(const QList<std::pair<WaveformPtr, QString>>& named)
{
    const auto space = OSCAddressSpace::mainAddressSpace();
    const QString plugin = pluginName();
    // After a rename from "LFO" to "Slow", the output "Sine" is looked up at "/Slow/Sine" and
    // takes that node. An output without a name has no address to look up and keeps the node it
    // has.
    for (const auto& [w, name] : named) {
        if (name.isEmpty())
            continue;
        if (const auto node = space->findNodeForAddress(QStringLiteral("/%1/%2").arg(plugin, name), true))
            w->setWaveformNode(node);
    }
}

void LFOPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (tracksMenu_)
        tracksMenu_->setUIItemDescription(description);
    if (transportControls_)
        transportControls_->setUIItemDescription(description);
    if (recordButton_)
        recordButton_->setUIItemDescription(description);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(description);
    // Outputs made later get the description in _makeOutput.
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
        w->setUIItemDescription(description);
}

QString LFOPlugin::nextUniqueWaveformNameForBasePath(const QString& base) const
{
    // Numbering starts at 2: with "Sine" and "Sine 2" taken the result is "Sine 3". An empty base
    // counts as "Waveform". The search ends because the list of outputs is finite.
    const QString b = base.isEmpty() ? QStringLiteral("Waveform") : base;
    if (isThisNameUnique(b))
        return b;
    for (int i = 2;; ++i) {
        const QString candidate = QStringLiteral("%1 %2").arg(b).arg(i);
        if (isThisNameUnique(candidate))
            return candidate;
    }
}

bool LFOPlugin::isThisNameUnique(const QString& name) const
{
    // A null name is treated as taken. Others are compared exactly, case included, and only with
    // the outputs of this plugin.
    if (name.isNull())
        return false;
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
        if (w->nodeName() == name)
            return false;
    return true;
}

bool LFOPlugin::renameWaveform(const WaveformPtr& waveform, const QString& base)
{
    // A slash separates levels in an OSC address, so a name containing one would no longer be a
    // single level below the plugin.
    if (!waveform || base.isEmpty() || base.contains(QLatin1Char('/')))
        return false;
    // The output's own name counts as taken too: renaming "Sine" to "Sine" gives "Sine 2". Callers
    // that want to keep a name must compare first, as loadLocalPresetSnapshot does.
    const QString name = nextUniqueWaveformNameForBasePath(base);
    const auto node = waveform->waveformNode();
    if (!node || !node->setNodeName(name))
        return false;
    _rebindOutputs({{waveform, name}});
    updateTracksMenu();
    refresh();
    return true;
}

// ---------------------------------------------------------------- outputs

LFOPlugin::WaveformPtr LFOPlugin::_makeOutput(const QString& name)
{
    // Makes the output but does not list it; the caller decides on its position. The result is
    // null when the address yields no node.
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/%2").arg(pluginName(), name), true);
    if (!node)
        return nullptr;
    auto out = LFOPluginWaveformDS::createWithNode(node, std::static_pointer_cast<LFOPlugin>(shared_from_this()));
    if (out)
        out->setUIItemDescription(uiItemDescription());
    return out;
}

LFOPlugin::WaveformPtr LFOPlugin::addWaveformOfType(qint64 type)
{
    if (deleted())
        return nullptr;
    const DrawingPaused paused(waveformView_.data());
    auto out = _makeOutput(nextUniqueWaveformNameForBasePath(QString()));
    if (!out)
        return nullptr;
    // The shape is set before the output joins the list, so the tick never evaluates it without
    // one.
    out->resetToDefaultForType(type);
    waveformsArray_.lockAddObject(out);
    updateTracksMenu();
    refresh();
    _settingsNeedRefresh();
    return out;
}

// An output made from a snapshot at `index` (appended when negative), named as the snapshot asks
// where that name is free; the tracks menu follows.
LFOPlugin::WaveformPtr LFOPlugin::_placeOutputFromSnapshot(const QVariantMap& snapshot, qsizetype index)
{
    if (snapshot.isEmpty() || deleted())
        return nullptr;
    const DrawingPaused paused(waveformView_.data());
    auto out = _makeOutput(nextUniqueWaveformNameForBasePath(QString()));
    if (!out)
        return nullptr;
    if (index < 0)
        waveformsArray_.lockAddObject(out);
    else
        waveformsArray_.lockInsertObject(out, index);
    QVariantMap snap = snapshot;
    // The saved name is taken out before loading, so that it passes through renameWaveform and
    // can't duplicate one in use. Until then the output carries a free "Waveform" name.
    const QString wanted = snap.take(QStringLiteral("nodeName")).toString();
    out->loadSnapshot(snap);
    out->setUIItemDescription(uiItemDescription());
    if (!wanted.isEmpty())
        renameWaveform(out, wanted);
    updateTracksMenu();
    return out;
}

LFOPlugin::WaveformPtr LFOPlugin::addWaveformFromSnapshot(const QVariantMap& snapshot, bool)
{
    auto out = _placeOutputFromSnapshot(snapshot, -1);
    if (out)
        _settingsNeedRefresh();
    return out;
}

LFOPlugin::WaveformPtr LFOPlugin::insertWaveformFromSnapshot(const QVariantMap& snapshot, qsizetype index)
{
    // _placeOutputFromSnapshot reads a negative index as "append", so here it is raised to 0 and
    // means the front.
    auto out = _placeOutputFromSnapshot(snapshot, std::max<qsizetype>(index, 0));
    if (out) {
        refresh();
        _settingsNeedRefresh();
    }
    return out;
}

void LFOPlugin::moveWaveform(const WaveformPtr& waveform, qsizetype index)
{
    if (!waveform || deleted())
        return;
    {
        // The guard ends with this block because updateTracksMenu below locks the same list for
        // its own copy.
        auto g = waveformsArray_.writeGuard();
        QList<WaveformPtr>& list = waveformsArray_.array();
        const qsizetype from = list.indexOf(waveform);
        if (from < 0)
            return;
        // The index is the final position, counted after the removal: moving A to 2 in A B C D
        // gives B C A D. Past the end it means last, so 9 becomes 3 there, and a negative one
        // becomes 0.
        if (index >= list.size())
            index = list.size() - 1;
        list.removeAt(from);
        list.insert(std::clamp<qsizetype>(index, 0, list.size()), waveform);
    }
    updateTracksMenu();
    refresh();
    _settingsNeedRefresh();
}

void LFOPlugin::removeWaveformAtIndexes(const QList<qsizetype>& indexes)
{
    if (deleted())
        return;
    const DrawingPaused paused(waveformView_.data());
    // The indexes mean positions before any removal, so the outputs are picked from one copy and
    // taken out in one call. Removing them one at a time would shift those behind.
    const QList<WaveformPtr> all = waveformsArray_.lockCreateArrayCopy();
    for (qsizetype i : indexes)
        if (i >= 0 && i < all.size())
            all.at(i)->prepareToBeDeleted();
    waveformsArray_.lockRemoveObjectsAtIndexes(indexes);
    updateTracksMenu();
    refresh();
    _settingsNeedRefresh();
}

LFOPlugin::WaveformPtr LFOPlugin::addWaveformWithType(qint64 type, const QString& title)
{
    if (deleted())
        return nullptr;
    const DrawingPaused paused(waveformView_.data());
    // Read before adding, since that rebuilds the menu. A selection other than the first row means
    // a single track is in view, and the new output then takes its place.
    const bool single = tracksMenu_ && tracksMenu_->indexOfSelectedItem() != 0;
    const WaveformPtr out = addWaveformOfType(type);
    if (!out)
        return nullptr;
    if (!title.isEmpty())
        renameWaveform(out, title);
    updateTracksMenu();
    if (single) {
        // Selected by its real name, which may differ from the title: a second "Sine" is called
        // "Sine 2".
        tracksMenu_->selectItemWithTitle(out->nodeName(), false);
        setViewedTrackWithMenuItemTag();
    }
    return out;
}

std::shared_ptr<PLMenuRep> LFOPlugin::outputMenuItems()
{
    if (deleted())
        return nullptr;
    // Both entries act on an inspected output, so they are disabled when there is none.
    bool inspected = false;
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
        inspected = inspected || w->inspected();
    auto menu = PLMenuRep::create();
    menu->setAutoenablesItems(false);
    const std::weak_ptr<LFOPlugin> weak = std::static_pointer_cast<LFOPlugin>(shared_from_this());
    // Lambdas without captures convert to plain function pointers, which lets the table hold them;
    // the plugin is passed in at the call.
    const QPair<const char*, void (*)(LFOPlugin&)> entries[] = {
        {"Duplicate Output", [](LFOPlugin& p) { p.duplicateSelectedWaveform(); }},
        {"Remove Output", [](LFOPlugin& p) { p.removeSelectedWaveform(); }},
    };
    for (const auto& [title, run] : entries)
        if (const auto item = menu->addItemWithTitle(QString::fromLatin1(title))) {
            item->setEnabled(inspected);
            // `run = run` makes a copy because C++17 does not allow capturing a structured binding
            // by its name. The weak pointer keeps an open menu from prolonging the plugin's life.
            item->setAction([weak, run = run](const std::shared_ptr<MirxObject>&, const PLMenuSender&) {
                if (const auto p = weak.lock(); p && !p->deleted())
                    run(*p);
            });
        }
    return menu;
}

void LFOPlugin::removeSelectedWaveform()
{
    if (deleted())
        return;
    const DrawingPaused paused(waveformView_.data());
    const QList<WaveformPtr> outputs = waveformsArray_.lockCreateArrayCopy();
    // Only the first inspected output is removed per call; the return also ends use of an index
    // that the removal has made out of date.
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        if (!outputs.at(i)->inspected())
            continue;
        // The view's selection and the inspection are cleared first, while the output is still
        // intact.
        if (waveformView_)
            waveformView_->setSelectedNode(nullptr);
        PLWaveform::uninspectThisObject(outputs.at(i));
        removeWaveformAtIndexes({i});
        return;
    }
}

LFOPlugin::WaveformPtr LFOPlugin::duplicateSelectedWaveform()
{
    if (deleted())
        return nullptr;
    const DrawingPaused paused(waveformView_.data());
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy()) {
        if (!w->inspected())
            continue;
        // If the snapshot carries the name "Sine", the copy becomes "Sine 2", because the original
        // still holds that name.
        const WaveformPtr copy = addWaveformFromSnapshot(w->createSnapshot(), false);
        if (copy)
            PLWaveform::inspectThisObject(copy);
        return copy;
    }
    return nullptr;
}

LFOPlugin::WaveformPtr LFOPlugin::waveformDSWithNodeName(const QString& name) const
{
    if (name.isNull() || deleted())
        return nullptr;
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
        if (w->nodeName() == name)
            return w;
    return nullptr;
}

double LFOPlugin::timeForWaveform() const
{
    // -1 stands for "no position". The negated comparison also catches a NaN duration.
    if (!(durationInSeconds() > 0) || !transportControls_)
        return -1;
    return transportControls_->normalizedTime();
}

// Which curve changed makes no difference, as the view reloads its data as a whole.
void LFOPlugin::waveformDidChange(PLWaveform*) { refresh(); }

void LFOPlugin::refresh()
{
    if (waveformView_)
        runOnMain([view = waveformView_] {
            // Tested again on main, because the view may have been deleted between the request and
            // this run.
            if (view)
                view->reloadData();
        });
}

QList<std::shared_ptr<PLWaveform>> LFOPlugin::waveformsForView(QWidget*)
{
    QList<std::shared_ptr<PLWaveform>> out;
    // Copied one by one because a QList of derived pointers does not convert to a QList of base
    // pointers.
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
        out.append(w);
    return out;
}

QString LFOPlugin::labelString()
{
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
        if (w->inspected())
            return w->nodeName();
    return QString();
}

// ---------------------------------------------------------------- tick

void LFOPlugin::threadProc()
{
    if (deleted() || !transportControls_)
        return;
    // Nothing is evaluated here: the transport works out the new time and the outputs follow in
    // transCtrlTimeChanged.
    transportControls_->advanceTime();
}

void LFOPlugin::transCtrlTimeChanged()
{
    if (deleted())
        return;
    const auto& tc = transportControls_;
    const double t = tc->currentTime();
    // In time mode 1 the duration counts measures, and the value stored in durationInSeconds_
    // below is then in measures as well.
    double d = tc->timeMode() == 1 ? tc->durationInMeasures() : tc->durationInSeconds();
    // Keeps the division below away from zero; written as a negation so that NaN is replaced too.
    if (!(d > 0.001))
        d = 0.001;
    const QList<WaveformPtr> outputs = waveformsArray_.lockCreateArrayCopy();
    currentTime_.store(t);
    // exchange hands back the previous duration, which decides at the end whether the label needs
    // an update.
    const double before = durationInSeconds_.exchange(d);

    bool recording = false;
    for (const WaveformPtr& w : outputs) {
        // Main may tear the plugin down between two outputs, so this is tested on each round.
        // After the break, the same test in the next loop returns before anything is evaluated.
        if (deleted()) {
            PLLog("err: LFO deleted while threadProc was finishing");
            break;
        }
        // Noted before finishing, so an output that completes in this tick still counts as
        // recording. The button therefore goes off on a later tick that finds none recording.
        if (w->recording()) {
            recording = true;
            w->finishRecordIfNeeded();
        }
    }
    for (const WaveformPtr& w : outputs) {
        if (deleted()) {
            PLLog("err: LFO deleted while threadProc was finishing");
            return;
        }
        // The position is a fraction of the duration: time 1.5 of 6 gives 0.25. It is not limited
        // to 1 here.
        w->evaluateAndPublishResultForTime(t / d);
    }
    if (!recording && recordButton_->boolValue())
        recordButton_->setBoolValue(false, false);
    if (before != d)
        _showDuration();
}

void LFOPlugin::_showDuration()
{
    // The number is read before the hop to main and travels with the label pointer, so the queued
    // function does not need the plugin to be alive.
    const double d = durationInSeconds();
    runOnMain([label = durationTextLabel_, d] {
        if (label)
            label->setStringValue(formatDuration(d));
    });
}

// ---------------------------------------------------------------- recording

void LFOPlugin::recordButtonUsed()
{
    if (deleted())
        return;
    const QList<WaveformPtr> outputs = waveformsArray_.lockCreateArrayCopy();
    if (recordButton_->intValue() == 1) {
        // Read once, so the outputs record for the same length even if the tick changes the
        // duration meanwhile.
        const double d = durationInSeconds();
        for (const WaveformPtr& w : outputs)
            w->prepareToRecordNewWaveformForDuration(d);
        // This resets only the plugin's copy of the time; the next transCtrlTimeChanged writes the
        // transport's time over it.
        currentTime_.store(0);
    } else {
        for (const WaveformPtr& w : outputs)
            w->finishRecord();
        refresh();
    }
}

// ---------------------------------------------------------------- tracks

void LFOPlugin::updateTracksMenu()
{
    if (!tracksMenu_)
        return;
    // Title and row are both kept because the rebuild may move an item or rename it.
    const QString title = tracksMenu_->indexOfSelectedItem() >= 0 ? tracksMenu_->titleOfSelectedItem() : QString();
    const qint64 index = tracksMenu_->indexOfSelectedItem();
    const QList<WaveformPtr> outputs = waveformsArray_.lockCreateArrayCopy();
    auto menu = PLMenuRep::create(QStringLiteral("Tracks"));
    menu->setAutoenablesItems(false);
    // With two or more outputs the first two rows are headings, so output 0 sits in row 2. A
    // single output has row 0 to itself.
    if (outputs.size() >= 2) {
        if (const auto all = menu->addItemWithTitle(QStringLiteral("View All")))
            all->setTag(-1);
        if (const auto head = menu->addItemWithTitle(QStringLiteral("-Tracks-")))
            head->setEnabled(false);
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const QString name = outputs.at(i)->nodeName();
        if (name.isEmpty())
            continue;
        // The tag is the output's place in the list, not its row: headings and skipped nameless
        // outputs make the two differ.
        if (const auto item = menu->addItemWithTitle(name))
            item->setTag(i);
    }
    tracksMenu_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    if (outputs.size() == 1)
        tracksMenu_->selectItemAtIndex(0, false);
    else if (!title.isEmpty())
        tracksMenu_->selectItemWithTitle(title, false);
    // The old title is gone, for instance after a rename from "Sine" to "Slow". The old row then
    // still points at the same output; with no earlier selection, row 0 is used.
    if (tracksMenu_->indexOfSelectedItem() < 0)
        tracksMenu_->selectItemAtIndex(index == -1 ? 0 : index, false);
}

void LFOPlugin::setViewedTrackWithMenuItemTag()
{
    const auto item = tracksMenu_->selectedItem();
    // "View All" has tag -1, and no selection is treated alike: every output is shown. With tag 2
    // only the third output stays visible.
    const qint64 tag = item ? item->tag() : -1;
    const QList<WaveformPtr> outputs = waveformsArray_.lockCreateArrayCopy();
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const bool shown = tag < 0 || i == tag;
        outputs.at(i)->setVisible(shown);
        if (tag >= 0 && i == tag) {
            // The others are dropped first, so the output in view ends up as the one inspected.
            // "View All" leaves the inspection as it was.
            PLWaveform::uninspectAll();
            PLWaveform::inspectThisObject(outputs.at(i));
        }
    }
    refresh();
}

// ---------------------------------------------------------------- snapshots

QVariantMap LFOPlugin::createLocalPresetSnapshot() const
{
    QVariantMap s;
    if (deleted())
        return s;
    QVariantList outputs;
    // The order matters: loading matches entries to outputs by position, not by name.
    for (const WaveformPtr& w : waveformsArray_.lockCreateArrayCopy())
        outputs.append(w->createSnapshot());
    s.insert(kWaveformsKey, outputs);
    if (tracksMenu_)
        s.insert(QStringLiteral("tracksMenu"), tracksMenu_->createSnapshot());
    s.insert(QStringLiteral("divisions"), qint64(divisions()));
    s.insert(QStringLiteral("subdivisions"), qint64(subdivisions()));
    s.insert(QStringLiteral("rows"), qint64(rows()));
    s.insert(QStringLiteral("timeMode"), timeMode_.load());
    if (transportControls_)
        s.insert(kTransportKey, transportControls_->createLocalPresetSnapshot());
    return s;
}

void LFOPlugin::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const DrawingPaused paused(waveformView_.data());
    const QVariant list = snapshot.value(kWaveformsKey);
    // A missing or mistyped list leaves the outputs alone, while an empty list removes them all.
    if (list.typeId() == QMetaType::QVariantList) {
        const QVariantList entries = list.toList();
        QList<WaveformPtr> outputs = waveformsArray_.lockCreateArrayCopy();
        // Existing outputs are reused by position. With four outputs, two entries remove those at
        // 2 and 3, while six entries load the four and append two more.
        if (entries.size() < outputs.size()) {
            QList<qsizetype> extra;
            for (qsizetype i = entries.size(); i < outputs.size(); ++i)
                extra.append(i);
            removeWaveformAtIndexes(extra);
            outputs = waveformsArray_.lockCreateArrayCopy();
        }
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QVariantMap entry = entries.at(i).toMap();
            const WaveformPtr w = i < outputs.size() ? outputs.at(i) : addWaveformOfType(PLWaveformNode::kLine);
            if (!w)
                continue;
            QVariantMap snap = entry;
            const QString wanted = snap.take(QStringLiteral("nodeName")).toString();
            w->loadSnapshot(snap);
            // The comparison keeps an unchanged name from being seen as taken by the output
            // itself, which would add a number to it.
            if (!wanted.isEmpty() && wanted != w->nodeName())
                renameWaveform(w, wanted);
        }
    }
    // The menu must list the loaded outputs before the saved selection is applied to it.
    updateTracksMenu();
    if (tracksMenu_ && snapshot.value(QStringLiteral("tracksMenu")).typeId() == QMetaType::QVariantMap)
        tracksMenu_->loadSnapshot(snapshot.value(QStringLiteral("tracksMenu")).toMap(), false);
    int v = 0;
    // Each setting is applied only if the snapshot has a usable number for it, so an incomplete
    // preset keeps the current values.
    if (readInt(snapshot, QStringLiteral("divisions"), &v))
        setDivisions(v);
    if (readInt(snapshot, QStringLiteral("subdivisions"), &v))
        setSubdivisions(v);
    if (readInt(snapshot, QStringLiteral("rows"), &v))
        setRows(v);
    if (transportControls_ && snapshot.value(kTransportKey).typeId() == QMetaType::QVariantMap)
        transportControls_->loadSnapshot(snapshot.value(kTransportKey).toMap());
    _settingsNeedRefresh();
    bool ok = false;
    // createLocalPresetSnapshot does not write the two duration keys; they are taken over where a
    // snapshot has them. The next time change replaces the first with the transport's duration.
    if (const double s = snapshot.value(QStringLiteral("durationInSeconds")).toDouble(&ok); ok && std::isfinite(s)) {
        durationInSeconds_.store(s);
        _showDuration();
    }
    if (const double m = snapshot.value(QStringLiteral("durationInMeasures")).toDouble(&ok); ok && std::isfinite(m))
        durationInMeasures_.store(m);
    refresh();
}

QVariantMap LFOPlugin::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted())
        return s;
    const QVariantMap local = createLocalPresetSnapshot();
    // insert replaces equal keys, so these values win over those of the base class.
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        s.insert(it.key(), it.value());
    if (localPresetItem_)
        s.insert(QStringLiteral("lclPrsts"), localPresetItem_->createSnapshot());
    // Replaces the transport's local preset form, just copied in under the same key, with its full
    // snapshot.
    if (transportControls_)
        s.insert(kTransportKey, transportControls_->createSnapshot());
    return s;
}

void LFOPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    if (snapshot.value(QStringLiteral("RestContent")).toBool()) {
        const QList<WaveformPtr> former = waveformsArray_.lockCreateArrayCopy();
        // The list is emptied before the teardown, so a tick starting now finds no output that is
        // being taken apart. The load below then builds the outputs anew instead of reusing them.
        waveformsArray_.lockRemoveAllObjects();
        for (const WaveformPtr& w : former)
            w->prepareToBeDeleted();
    }
    PLPlugin::loadSnapshot(snapshot);
    // Without content to restore, only the base class's part of the snapshot is applied.
    if (!restoreContent())
        return;
    loadLocalPresetSnapshot(snapshot);
    if (localPresetItem_ && snapshot.value(QStringLiteral("lclPrsts")).typeId() == QMetaType::QVariantMap)
        localPresetItem_->loadSnapshot(snapshot.value(QStringLiteral("lclPrsts")).toMap(), false);
    if (recordButton_ && snapshot.value(QStringLiteral("recordButton")).typeId() == QMetaType::QVariantMap)
        recordButton_->loadSnapshot(snapshot.value(QStringLiteral("recordButton")).toMap(), false);
    if (!transportControls_)
        return;
    if (snapshot.value(kTransportKey).typeId() == QMetaType::QVariantMap) {
        transportControls_->loadSnapshot(snapshot.value(kTransportKey).toMap());
        return;
    }
    // Older files kept the transport's controls at the top level.
    QVariantMap older;
    // Each pair is the key in the file and the key handed to the transport. Only the loop mode and
    // the clock receiver name have different ones.
    const QPair<const char*, const char*> keys[] = {{"timeSlider", "timeSlider"},         {"rateSlider", "rateSlider"},
                                                    {"pauseButton", "pauseButton"},       {"syncButton", "syncButton"},
                                                    {"loopModeButton", "loopModePUB"},    {"jumpBackButton", "jumpBackButton"},
                                                    {"jumpFwdButton", "jumpFwdButton"},   {"jumpTimeSlider", "jumpTimeSlider"},
                                                    {"clockTimeReceiverName", "desiredClockReceiverName"}};
    for (const auto& [from, to] : keys)
        if (snapshot.contains(QString::fromLatin1(from)))
            older.insert(QString::fromLatin1(to), snapshot.value(QString::fromLatin1(from)));
    // A file that names no clock receiver gets quantize switched off explicitly, instead of
    // keeping what the transport has now.
    if (!snapshot.contains(QStringLiteral("clockTimeReceiverName")))
        older.insert(QStringLiteral("quantizeButton"), QVariantMap{{QStringLiteral("val"), false}});
    transportControls_->loadSnapshot(older);
}

// Null before the panel is built and after the widget has been deleted.
PLWaveformGLView* LFOPlugin::waveformView() const { return waveformView_.data(); }
