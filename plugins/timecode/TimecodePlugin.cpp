/*
 * Ties one engine, its settings entry, the UI items and the panel widgets into a single plugin
 * object. User actions run from a widget or item to a method here and on to the engine; changes
 * come back as engine notifications that the _show methods turn into pop-up contents, enabled
 * states and field text. The engine is the authority: the items mirror it, and loading a snapshot
 * ends by showing the engine's state over them. Creation has two phases, because most of the
 * wiring needs weak pointers to a plugin that is already owned. Teardown first cuts the observers,
 * then dismantles the engine, the items and the field.
 */
#include "plugins/timecode/TimecodePlugin.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/TimeSourceSeams.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/timecode/TimecodePluginSettingsEntry.h"
#include "plugins/timecode/TimecodePluginSettingsInsp.h"
#include "plugins/timecode/models/TimecodeEngine.h"
#include "plugins/timecode/models/TimecodeEngineNotifications.h"
#include "media/players/PLTransportControls.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/controls/ViewAdditions.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {

// The target is added and removed under this same key, so both calls have to keep using the
// constant.
const QString kPresetKey = QStringLiteral("timecodePlugin");

} // namespace

// ---------------------------------------------------------------- class level

void TimecodePlugin::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("TimecodePlugin"), [] { return std::static_pointer_cast<PLPlugin>(TimecodePlugin::create()); });
    // The callback captures no plugin: one registration serves the whole kind, and the engine's
    // static function finds the live instances itself.
    ControlTickSeams::timedPluginCallbacks.set(QStringLiteral("TimecodePlugin"), [] { TimecodeEngine::threadedTimecodeCallback(); });
    // The time-source pickers of cue lists and transports list the live timecode plugins.
    TimecodePluginSeams::timecodePluginNames.set([] { return TimecodeEngine::timecodePluginNames(); });
    TimecodePluginSeams::timecodeFPSNamed.set([](const QString& name) { return TimecodeEngine::timecodeFPSNamed(name); });
}

// ---------------------------------------------------------------- life

TimecodePlugin::Ptr TimecodePlugin::create()
{
    // shared_from_this() works only once a shared_ptr owns the object, so everything that needs it
    // waits in _finishCreation() and stays out of the constructor. A plugin made without that
    // second step would have no engine, items or panel.
    Ptr plugin(new TimecodePlugin);
    plugin->_finishCreation();
    return plugin;
}

TimecodePlugin::TimecodePlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Timecode"));
    // Runs this class's override while engine_ is still null, so just the base stores the name.
    // The engine later receives that name in _finishCreation().
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(220, 90));
}

TimecodePlugin::~TimecodePlugin()
{
    // Covers a plugin dropped without an explicit teardown. By now the weak pointers held by the
    // callbacks no longer lock, so none of them can reach the half-destroyed object.
    if (!deleted())
        prepareToBeDeleted();
}

void TimecodePlugin::_finishCreation()
{
    const auto self = std::static_pointer_cast<TimecodePlugin>(shared_from_this());
    // The engine comes first because the settings entry is built from the settings it owns, and
    // _observeEngine() filters on its address.
    engine_ = TimecodeEngine::create(pluginName(), std::static_pointer_cast<TimecodeEngineHost>(self));
    settingsEntry_ = std::make_shared<TimecodePluginSettingsEntry>(engine_->pluginSettings());
    _makeItems();
    // The play/pause and reset buttons wear the transport's images (PlayPause and QuantizeReset).
    const auto dress = [](const TimecodePlugin& p) {
        PLTransportControls::dressButtons({{1, p.items_.playPauseButton.get()}, {5, p.items_.resetButton.get()}});
    };
    // Captured weakly because the plugin holds the token for this observer; a strong capture would
    // make the two keep each other alive.
    const std::weak_ptr<TimecodePlugin> weakSelf = self;
    buttonImagesToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLTransportButtonImagesReloadNotification, nullptr, [weakSelf, dress](const PLNotification&) {
            if (const auto p = weakSelf.lock(); p && !p->deleted())
                dress(*p);
        }));
    dress(*this);
    // Needs the finished items, since each widget is bound to its item while it is built. The
    // field exists only after this call, which is why its action is attached below and not in
    // _makeItems().
    setContentView(panel_.setUp(items_));
    if (panel_.smpteField) {
        const std::weak_ptr<TimecodePlugin> weak = self;
        panel_.smpteField->setAction([weak](PLNSTextField*) {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->smpteFieldUsed();
        });
    }
    // Notifications report later changes only, so the two _show calls after this fill in the
    // starting state. Observing first means a change made in between is still delivered.
    _observeEngine();
    _showRefTimes();
    _showSourceType();
    // From here on the control tick reaches the plugin.
    engine_->joinRegistry();
    // The items did not exist while the constructor ran, so the description is handed to them
    // here.
    pushUIItemDescriptionToItems(uiItemDescription());
}

void TimecodePlugin::_makeItems()
{
    const std::weak_ptr<TimecodePlugin> weak = std::static_pointer_cast<TimecodePlugin>(shared_from_this());
    // Turns a member function into an item action. The weak lock covers a plugin that is gone, and
    // the deleted() test one that is still referenced somewhere but already torn down.
    const auto act = [weak](void (TimecodePlugin::*fn)()) {
        return PLUIAction([weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                ((*p).*fn)();
        });
    };
    items_.playPauseButton = ButtonUIObject::create();
    items_.playPauseButton->setButtonType(1);
    items_.playPauseButton->setTitle(QStringLiteral("Pause"));
    items_.playPauseButton->setTitle2(QStringLiteral("Play"));
    items_.playPauseButton->setAction(act(&TimecodePlugin::playPauseButtonUsed));
    items_.resetButton = ButtonUIObject::create();
    items_.resetButton->setButtonType(0);
    items_.resetButton->setTitle(QStringLiteral("Reset"));
    items_.resetButton->setAction(act(&TimecodePlugin::resetButtonUsed));
    items_.refTimesPUB = PopUpButtonUIObject::create();
    items_.refTimesPUB->setAction(act(&TimecodePlugin::refTimesPUBUsed));

    items_.localPreset = LocalPresetUIObject::create();
    items_.localPreset->setTriggerOnMain(true);
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<TimecodePlugin>>(std::static_pointer_cast<TimecodePlugin>(shared_from_this()));
    items_.localPreset->addPresetTarget(localPresetTarget_, kPresetKey);
    items_.localPreset->setPresetTypeString(QStringLiteral("TC"));
}

void TimecodePlugin::_observeEngine()
{
    const std::weak_ptr<TimecodePlugin> weak = std::static_pointer_cast<TimecodePlugin>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    // Passing the engine as the sender keeps notifications from other plugins' engines out. The
    // helper uses center and this just while registering; the stored closure holds only the weak
    // pointer and fn, so it may outlive this call.
    const auto onMain = [&center, weak, this](const QString& name, std::function<void(TimecodePlugin&, const PLNotification&)> fn) {
        engineTokens_.emplace_back(PLObserverToken(center.addMainThreadObserver(name, engine_.get(), [weak, fn](const PLNotification& n) {
            if (const auto p = weak.lock(); p && !p->deleted())
                fn(*p, n);
        })));
    };
    onMain(TimecodeEngineNotifications::RefTimesChanged, [](TimecodePlugin& p, const PLNotification&) {
        p._showRefTimes();
        p._refreshSettingsIfInspected();
    });
    onMain(TimecodeEngineNotifications::RefIndexChanged, [](TimecodePlugin& p, const PLNotification& n) {
        // A notification without "index" yields -1, which _showRefIndex() shows as no selection.
        p._showRefIndex(n.userInfo.value(QStringLiteral("index"), -1).toLongLong());
    });
    onMain(TimecodeEngineNotifications::SourceTypeChanged, [](TimecodePlugin& p, const PLNotification&) {
        p._showSourceType();
        p._refreshSettingsIfInspected();
    });
    onMain(TimecodeEngineNotifications::UpdateTimecodeText, [](TimecodePlugin& p, const PLNotification& n) {
        p.panel_.showTimecode(n.userInfo.value(QStringLiteral("text")).toString(), n.userInfo.value(QStringLiteral("fps"), 30.0).toDouble());
    });
    onMain(TimecodeEngineNotifications::SettingsChanged, [](TimecodePlugin& p, const PLNotification&) { p._refreshSettingsIfInspected(); });
}

void TimecodePlugin::_refreshSettingsIfInspected()
{
    // The inspector is shared, so it is marked for refresh only while this plugin's own entry is
    // the inspected one; changes in an uninspected plugin leave it alone.
    if (settingsEntry_ && settingsEntry_->inspected())
        if (const auto insp = TimecodePluginSettingsInsp::sharedInsp(false))
            insp->setNeedsRefresh(true);
}

void TimecodePlugin::_showRefTimes()
{
    const auto pub = items_.refTimesPUB;
    if (!pub || !engine_)
        return;
    // The titles are replaced wholesale, so the selection has to be applied again afterwards from
    // the engine's index. Items are changed on the pop-up object, while enabling is done on the
    // panel's widget, which may already be gone.
    const QStringList titles = engine_->refTimesPUBTitles();
    pub->removeAllItems();
    for (const QString& t : titles)
        pub->addItemWithTitle(t);
    _showRefIndex(engine_->refTimesPUBSelectedIndex());
    if (panel_.refTimesPUB)
        panel_.refTimesPUB->setEnabled(!titles.isEmpty());
}

void TimecodePlugin::_showRefIndex(qint64 index)
{
    // An index outside the list clears the selection. With 3 items, 2 selects the last one, while
    // 3 and -1 both become -1.
    if (const auto pub = items_.refTimesPUB)
        pub->selectItemAtIndex(index >= 0 && index < pub->numberOfItems() ? index : -1, false);
}

void TimecodePlugin::_showSourceType()
{
    if (!engine_)
        return;
    const auto rxr = engine_->rxr();
    // Without a receiver this is false, so play/pause, reset and typing into the field are all
    // switched off, just as for the sources that are not generated.
    const bool generated = rxr && rxr->type() == TimecodePluginReceiver::KindGenerated;
    if (panel_.playPauseButton)
        panel_.playPauseButton->setEnabled(generated);
    if (panel_.resetButton)
        panel_.resetButton->setEnabled(generated);
    if (items_.playPauseButton && rxr)
        items_.playPauseButton->setBoolValue(rxr->paused(), false);
    if (panel_.refTimesPUB)
        panel_.refTimesPUB->setEnabled(!engine_->refTimes().isEmpty());
    panel_.setFieldEditable(generated);
}

void TimecodePlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Goes before the engine's teardown, so that notifications posted while it shuts down no
    // longer reach the panel.
    engineTokens_.clear();
    buttonImagesToken_.reset();
    if (settingsEntry_)
        settingsEntry_->setInspectedAndInspect(false);
    // The preset target is withdrawn while the preset item is still intact; the item itself is
    // torn down further below.
    if (items_.localPreset)
        items_.localPreset->removePresetTargetForKey(kPresetKey);
    PLPlugin::prepareToBeDeleted();
    // Leaves the live list, removes "/<name>" and tears the source and the outputs down.
    if (engine_)
        engine_->prepareToBeDeleted();
    for (const auto& item : std::initializer_list<std::shared_ptr<PLUIObject>>{items_.playPauseButton, items_.resetButton,
                                                                               items_.refTimesPUB, items_.localPreset})
        if (item)
            item->prepareToBeDeleted();
    if (panel_.smpteField)
        panel_.smpteField->prepareToBeDeleted();
}

std::shared_ptr<TimecodePluginSettingsEntry> TimecodePlugin::pluginSettings() const
{
    // Answers null after teardown even though the member still holds the entry, so callers must
    // test the result.
    return deleted() ? nullptr : settingsEntry_;
}

// ---------------------------------------------------------------- names, inspection

void TimecodePlugin::setPluginName(const QString& name)
{
    // The old name is read before the base changes it, and the comparison uses pluginName()
    // instead of the argument, so it sees what the base really stored. Going from "A" to "B" calls
    // pluginRenamed("A", "B"); setting "A" again, or naming a plugin that had no name, calls
    // createDataSources(). Without an engine, as in the constructor, neither runs.
    const QString old = pluginName();
    PLPlugin::setPluginName(name);
    if (engine_ && !old.isEmpty() && old != pluginName())
        engine_->pluginRenamed(old, pluginName());
    else if (engine_)
        engine_->createDataSources();
}

void TimecodePlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    for (const auto& item : std::initializer_list<std::shared_ptr<PLUIObject>>{items_.playPauseButton, items_.resetButton,
                                                                               items_.refTimesPUB, items_.localPreset})
        if (item)
            item->setUIItemDescription(description);
    // The receiver's float receiver is not one of the panel's items, so it is described separately
    // and marked as internal: "Clock" becomes "Clock (internal)".
    if (engine_)
        if (const auto rxr = engine_->rxr())
            if (const auto f = rxr->floatRxr())
                f->setReceiverDescription(QStringLiteral("%1 (internal)").arg(description));
}

void TimecodePlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (settingsEntry_ && !deleted())
        settingsEntry_->setInspectedAndInspect(inspected);
}

// ---------------------------------------------------------------- snapshots

QVariantMap TimecodePlugin::createLocalPresetSnapshot() const
{
    if (deleted() || !engine_)
        return {};
    // The engine's keys and the three item keys share one flat map. An insert replaces an equal
    // key, so the engine must not use "PPButton", "rsButton" or "rtPUB" itself.
    QVariantMap s = engine_->createLocalPresetSnapshot();
    if (items_.playPauseButton)
        s.insert(QStringLiteral("PPButton"), items_.playPauseButton->createSnapshot());
    if (items_.resetButton)
        s.insert(QStringLiteral("rsButton"), items_.resetButton->createSnapshot());
    if (items_.refTimesPUB)
        s.insert(QStringLiteral("rtPUB"), items_.refTimesPUB->createSnapshot());
    return s;
}

void TimecodePlugin::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || !engine_)
        return;
    engine_->loadLocalPresetSnapshot(snapshot);
    const auto load = [&snapshot](const QString& key, const std::shared_ptr<PLUIObject>& item) {
        if (!item)
            return;
        // An item whose key is missing or is not a map goes back to its default instead of keeping
        // its current value, so loading the same preset gives the same result whatever was set
        // before.
        if (snapshot.value(key).typeId() == QMetaType::QVariantMap)
            item->loadSnapshot(snapshot.value(key).toMap(), false);
        else
            item->resetToDefault();
    };
    load(QStringLiteral("PPButton"), items_.playPauseButton);
    load(QStringLiteral("rsButton"), items_.resetButton);
    load(QStringLiteral("rtPUB"), items_.refTimesPUB);
    // Runs after the items have loaded, so the engine has the last word: the pop-up is refilled
    // and reselected from it, and play/pause follows the receiver's paused state if there is a
    // receiver.
    _showRefTimes();
    _showSourceType();
    _refreshSettingsIfInspected();
}

QVariantMap TimecodePlugin::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !engine_)
        return s;
    s.insert(QStringLiteral("state"), createLocalPresetSnapshot());
    if (items_.localPreset)
        s.insert(QStringLiteral("lclPrsts"), items_.localPreset->createSnapshot());
    return s;
}

void TimecodePlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted() || !engine_)
        return;
    // Read straight from the map because restoreContent() is asked only after the base has loaded.
    // The published nodes are taken down before that load and published again below, ahead of the
    // state.
    if (snapshot.value(QStringLiteral("RestContent")).toBool())
        engine_->removeDataSourceNodes();
    PLPlugin::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    engine_->createDataSources();
    if (snapshot.value(QStringLiteral("state")).typeId() == QMetaType::QVariantMap)
        loadLocalPresetSnapshot(snapshot.value(QStringLiteral("state")).toMap());
    // Stored beside "state", not inside it, so a snapshot lacking one of the two still restores
    // the other.
    if (items_.localPreset && snapshot.value(QStringLiteral("lclPrsts")).typeId() == QMetaType::QVariantMap)
        items_.localPreset->loadSnapshot(snapshot.value(QStringLiteral("lclPrsts")).toMap(), false);
}

// ---------------------------------------------------------------- the panel's actions

void TimecodePlugin::playPauseButtonUsed()
{
    if (engine_ && items_.playPauseButton)
        engine_->playPauseButtonUsed(items_.playPauseButton->boolValue());
}

void TimecodePlugin::resetButtonUsed()
{
    // The pop-up's selection goes along with the reset; -1 stands for no selection or no pop-up.
    if (engine_)
        engine_->resetButtonUsed(items_.refTimesPUB ? items_.refTimesPUB->indexOfSelectedItem() : -1);
}

void TimecodePlugin::smpteFieldUsed()
{
    if (engine_ && panel_.smpteField)
        engine_->smpteFieldUsed(panel_.smpteField->text());
}

void TimecodePlugin::refTimesPUBUsed()
{
    if (engine_ && items_.refTimesPUB)
        engine_->refTimesPUBUsed(items_.refTimesPUB->indexOfSelectedItem());
}
