/*
 * Joins a ClockDS timing engine to a plugin panel, its settings inspector, its presets and the
 * movie players. Control actions go from the panel through this class to the engine, and the
 * engine's callbacks come back here to redraw the dial, fields and buttons. Creation has two
 * steps, the constructor and then finishCreation, and prepareToBeDeleted undoes both. Callbacks
 * hold weak pointers, and widget updates that may start off the main thread are posted to it. Most
 * methods do nothing without an engine, and many also stop once the plugin is marked deleted.
 */
#include "plugins/timing/ClockPlugin.h"

#include "control/input/M5OSCAddressSpace.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/timing/ClockPluginLocalPreset.h"
#include "plugins/timing/ClockPluginRegistry.h"
#include "plugins/timing/ClockPluginTapTempoController.h"
#include "plugins/timing/ClockSettingsController.h"
#include "plugins/timing/ClockSettingsInsp.h"
#include "plugins/timing/models/ClockTimeFormat.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
#include <limits>

namespace {

// The engine as the movie players quantise to it; reads nothing once the engine is gone.
class ClockDSMovieEngine : public MovieClockEngine {
public:
    // Holds the clock weakly, so a player that keeps this object does not keep the clock alive.
    // Once the clock has gone, each reading is 0, and a caller must be ready for a measure
    // duration of 0.
    explicit ClockDSMovieEngine(const std::shared_ptr<ClockDS>& clock) : clock_(clock) {}
    double measureDuration() const override
    {
        // The lock yields a shared pointer that keeps the clock alive until the reading is done,
        // even if its last other owner lets go meanwhile. The other readings work the same way.
        const auto c = clock_.lock();
        return c ? c->measureDuration() : 0.0;
    }
    qint64 beatsPerMeasure() const override
    {
        const auto c = clock_.lock();
        return c ? c->beatsPerMeasure() : 0;
    }
    qint64 measuresElapsed() const override
    {
        const auto c = clock_.lock();
        return c ? c->measuresElapsed() : 0;
    }
    double measurePosition() const override
    {
        const auto c = clock_.lock();
        return c ? c->measurePosition() : 0.0;
    }

private:
    std::weak_ptr<ClockDS> clock_;
};

} // namespace

// ---------------------------------------------------------------- class level

void ClockPlugin::classSetUp()
{
    ClockPluginRegistry::setUp();
    PLPlugin::classSetUp();
    ClockSettingsController::classSetUp();
    // Plugins of this kind are made by class name. The factory goes through create(), since a
    // plugin built by the constructor alone has no delegate, no wired controls and no place in the
    // registry.
    PLRegisterPluginFactory(QStringLiteral("ClockPlugin"), [] { return std::static_pointer_cast<PLPlugin>(ClockPlugin::create()); });
    ElementServiceSeams::menuRepOfClockPlugins.set([] { return ClockPlugin::menuRepOfClockPlugins(); });
    MovieClockSeams::clockPluginNames.set([] {
        QStringList names;
        for (const auto& c : ClockPlugin::liveClockPlugins())
            names.append(c->pluginName());
        return names;
    });
    // Each lookup makes a new adapter around the engine of the clock that has this name now. An
    // adapter already handed out stays with its engine, even if the clock is renamed later. An
    // unknown name gives null.
    MovieClockSeams::clockEngineNamed.set([](const QString& name) -> std::shared_ptr<MovieClockEngine> {
        const auto c = ClockPlugin::findClockNamed(name);
        if (!c || !c->clockDS())
            return nullptr;
        return std::make_shared<ClockDSMovieEngine>(c->clockDS());
    });
}

// The class-level queries and the start of evaluation are forwarded to ClockPluginRegistry. A
// plugin is entered there near the end of finishCreation and taken out in prepareToBeDeleted.
QList<ClockPlugin::Ptr> ClockPlugin::liveClockPlugins() { return ClockPluginRegistry::liveClockPlugins(); }
std::shared_ptr<PLMenuRep> ClockPlugin::menuRepOfClockPlugins() { return ClockPluginRegistry::menuRepOfClockPlugins(); }
QMenu* ClockPlugin::menuOfClockPlugins(QWidget* parent) { return ClockPluginRegistry::menuOfClockPlugins(parent); }
ClockPlugin::Ptr ClockPlugin::findClockNamed(const QString& name) { return ClockPluginRegistry::findClockNamed(name); }
ClockPlugin::Ptr ClockPlugin::firstClockPluginInstance() { return ClockPluginRegistry::firstClockPluginInstance(); }
void ClockPlugin::startEvaluatingClocks() { ClockPluginRegistry::startEvaluatingClocks(); }
QStringList ClockPlugin::timedPluginKindsInTickOrder() { return ClockPluginRegistry::timedPluginKindsInTickOrder(); }

// ---------------------------------------------------------------- life

ClockPlugin::Ptr ClockPlugin::create()
{
    // finishCreation needs shared_from_this(), which works only once a shared pointer owns the
    // object, so it can't be called from the constructor.
    Ptr plugin(new ClockPlugin);
    plugin->finishCreation();
    return plugin;
}

ClockPlugin::ClockPlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Clock"));
    // The base name is set first because the name generator is given this plugin to work from. The
    // engine is made afterwards, with the finished name. As clockDS_ is still null here,
    // setPluginName posts no change notification for a clock that isn't registered yet.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    clockDS_ = ClockDS::createWithClockPlugin(pluginName());
    clockSettingsController_ = std::make_shared<ClockSettingsController>();
    tapTempoController_ = std::make_shared<ClockPluginTapTempoController>();
    setContentView(panel_.setUp());
}

ClockPlugin::~ClockPlugin()
{
    // Covers a plugin that is dropped without an explicit prepareToBeDeleted. When that call was
    // made earlier, nothing is torn down twice.
    if (!deleted())
        prepareToBeDeleted();
}

void ClockPlugin::finishCreation()
{
    const auto self = std::static_pointer_cast<ClockPlugin>(shared_from_this());
    // The engine sees this plugin in two roles, as owner and as delegate, and holds it weakly in
    // both. The plugin owns the engine, so a strong pointer back would keep both alive for ever.
    clockDS_->setClockPlugin(std::weak_ptr<ClockDSOwner>(self));
    clockDS_->setDelegate(std::weak_ptr<ClockDelegateProtocol>(self));
    clockDS_->setUIItemDescription(uiItemDescription());
    clockSettingsController_->setPlugin(self);
    tapTempoController_->setClockPlugin(self);
    if (panel_.measureDial)
        panel_.measureDial->setClock(self);
    _wireControls();
    localPresetItem_ = LocalPresetUIObject::create();
    localPresetItem_->setTriggerOnMain(true);
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<ClockPlugin>>(self);
    localPresetItem_->addPresetTarget(localPresetTarget_, QStringLiteral("clockPlugin"));
    localPresetItem_->setPresetTypeString(QStringLiteral("CLCK"));
    if (panel_.localPresetView)
        localPresetItem_->addView(panel_.localPresetView);

    // Registration waits until the engine, controls and presets are connected, because anything
    // told of the change may look the clock up and use it at once. The flag is set after the add,
    // so teardown removes only a plugin that really was added.
    ClockPluginRegistry::add(self);
    inRegistry_.store(true);
    _postClocksChanged();
    // From here on the panel is filled from the engine's present state, so it is right before the
    // first callback arrives.
    setDisplayTimeMode(0);
    clockModeChanged();
    updateBPMField();
    updateSecondsField();
    updateBeatClock();
    updateNextMeasureTextField();
}

void ClockPlugin::_postClocksChanged()
{
    NotificationCenter::defaultCenter().post(PLClockPluginsChangedNotification);
}

void ClockPlugin::_wireControls()
{
    // The stored actions capture only a weak pointer and lock it on every use. A control used
    // after the plugin has gone does nothing, and the panel's actions don't keep the plugin alive.
    const std::weak_ptr<ClockPlugin> weak = std::static_pointer_cast<ClockPlugin>(shared_from_this());
    const auto act = [weak](void (ClockPlugin::*fn)()) {
        return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock())
                ((*self).*fn)();
        };
    };
    // The tap tempo buttons call their controller directly. It is captured weakly too, for the
    // same reason.
    const std::weak_ptr<ClockPluginTapTempoController> tap = tapTempoController_;
    const auto tapAct = [tap](void (ClockPluginTapTempoController::*fn)()) {
        return [tap, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto t = tap.lock())
                ((*t).*fn)();
        };
    };
    panel_.playPauseButton->setAction(act(&ClockPlugin::playPauseButtonUsed));
    panel_.downbeatButton->setAction(act(&ClockPlugin::downbeatButtonUsed));
    panel_.resetButton->setAction(act(&ClockPlugin::resetClock));
    panel_.vadevavedActiveButton->setAction(act(&ClockPlugin::vadevavedActiveButtonUsed));
    panel_.vadevavedGainSlider->setAction(act(&ClockPlugin::vadevavedGainSliderUsed));
    panel_.vadevavedThresholdSlider->setAction(act(&ClockPlugin::vadevavedThresholdSliderUsed));
    panel_.vadevavedAntiDelaySlider->setAction(act(&ClockPlugin::vadevavedAntiDelaySliderUsed));
    // One handler serves the three rate buttons; the number bound here, 1, 2 or 3, says which was
    // pressed.
    const auto rate = [weak](int r) {
        return [weak, r](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock())
                self->vadevavedRateButtonUsed(r);
        };
    };
    panel_.vadevavedSlowRateButton->setAction(rate(1));
    panel_.vadevavedNormalRateButton->setAction(rate(2));
    panel_.vadevavedFastRateButton->setAction(rate(3));
    panel_.tapTempoButton->setAction(tapAct(&ClockPluginTapTempoController::tapTempoButtonUsed));
    panel_.nudgeTempoSlowerButton->setAction(tapAct(&ClockPluginTapTempoController::nudgeSlowerButtonUsed));
    panel_.nudgeTempoFasterButton->setAction(tapAct(&ClockPluginTapTempoController::nudgeFasterButtonUsed));
    panel_.doubleSpeedButton->setAction(tapAct(&ClockPluginTapTempoController::doubleSpeedButtonUsed));
    panel_.halfSpeedButton->setAction(tapAct(&ClockPluginTapTempoController::halfSpeedButtonUsed));

    const QPointer<PLNSTextField> bpm = panel_.bpmTextField;
    panel_.bpmTextField->setAction([weak](PLNSTextField* field) {
        // A typo that is no number is refused like a negative tempo, not read as 0 (1 BPM).
        bool ok = false;
        const double typed = field->stringValue().trimmed().toDouble(&ok);
        if (const auto self = weak.lock())
            self->setClockWithBPM(ok ? typed : std::numeric_limits<double>::quiet_NaN());
    });
    panel_.secTextField->setAction([weak](PLNSTextField* field) {
        if (const auto self = weak.lock())
            self->setClockWithSeconds(field->stringValue());
    });
    // The controller reaches the tempo through these two functions and needs to know neither the
    // panel nor this class. Reading gives 0 once the field has gone. Writing shows the value
    // first, then sets the clock, which refreshes the field from the tempo it kept.
    tapTempoController_->setBPMTextField(ClockTapTempoBPMField{
        [bpm] { return bpm ? bpm->doubleValue() : 0.0; },
        [bpm, weak](double v) {
            if (bpm)
                bpm->setDoubleValue(v);
            if (const auto self = weak.lock())
                self->setClockWithBPM(v);
        }});
    // The button is also the context object of the connection, so Qt drops the connection when the
    // button is destroyed. The tab view below is connected in the same way.
    QObject::connect(panel_.nextMeasureSMPTETextField.data(), &QPushButton::clicked, panel_.nextMeasureSMPTETextField.data(), [weak] {
        if (const auto self = weak.lock())
            self->nextMeasureTextClicked();
    });
    // Keeps the stored mode in step when the user picks a tab. A change made by setDisplayTimeMode
    // also arrives here and stores the same number again.
    QObject::connect(panel_.displayTimeModeTabView.data(), &QTabWidget::currentChanged, panel_.displayTimeModeTabView.data(), [weak](int index) {
        if (const auto self = weak.lock())
            self->displayTimeMode_.store(index);
    });
}

void ClockPlugin::applicationWillTerminateNotification()
{
    if (clockDS_)
        clockDS_->applicationWillTerminateNotification();
}

void ClockPlugin::prepareToBeDeleted()
{
    // The explicit call and the destructor can both lead here; only the first does the work.
    if (deleted())
        return;
    for (PLButton* b : panel_.actionButtons())
        if (b)
            b->prepareToBeDeleted();
    for (PLSliderControl* s : panel_.sliders())
        if (s)
            s->prepareToBeDeleted();
    if (localPresetItem_) {
        // The preset item lets go of its target before it is torn down itself.
        localPresetItem_->removePresetTargetForKey(QStringLiteral("clockPlugin"));
        localPresetItem_->prepareToBeDeleted();
    }
    // The inspector has to release the settings controller while the engine behind it still
    // exists, so this comes before the engine is torn down.
    if (clockSettingsController_)
        ClockSettingsController::uninspectThisObject(clockSettingsController_);
    PLPlugin::prepareToBeDeleted();
    if (clockDS_)
        clockDS_->prepareToBeDeleted();
    // exchange lets just one caller take the plugin out and post the change, and skips both for a
    // plugin that never got as far as registration. The registry is given the raw pointer because
    // shared_from_this() can't be used when the destructor runs this.
    if (inRegistry_.exchange(false)) {
        ClockPluginRegistry::remove(this);
        _postClocksChanged();
    }
    // The sliders are not in the panel: they go with the plugin.
    for (PLSliderControl* s : panel_.sliders())
        if (s && !s->parent())
            s->deleteLater();
}

// ---------------------------------------------------------------- names, inspection, labels

void ClockPlugin::setPluginName(const QString& name)
{
    const QString old = pluginName();
    setPluginNameMovingAddresses(name);
    // Compares with the name actually held after the call, not with the argument, so a name that
    // ends up unchanged posts nothing.
    if (clockDS_ && old != pluginName())
        _postClocksChanged();
}

void ClockPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (!clockSettingsController_)
        return;
    if (inspected)
        ClockSettingsController::inspectThisObject(clockSettingsController_);
    else
        ClockSettingsController::uninspectThisObject(clockSettingsController_);
}

void ClockPlugin::clockPluginRefreshInspector()
{
    if (const auto insp = ClockSettingsController::settingsInspector())
        insp->setNeedsRefresh(true);
}

void ClockPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    // The description is handed to each part separately. A control added to the panel later has to
    // be covered by one of these lists or calls to receive it.
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (clockDS_)
        clockDS_->setUIItemDescription(description);
    QList<PLButton*> buttons = panel_.actionButtons();
    buttons.append(panel_.vadevavedActiveButton.data());
    for (PLButton* b : buttons)
        if (b)
            b->setUIItemDescription(description);
    for (PLSliderControl* s : panel_.sliders())
        if (s)
            s->setUIItemDescription(description);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(description);
}

QString ClockPlugin::stringOfDownbeatDataSource() const
{
    if (deleted() || !clockDS_)
        return QString();
    return clockDS_->stringOfDownbeatDataSource();
}

QString ClockPlugin::stringOfMeasurePositionDataSource() const
{
    if (deleted() || !clockDS_)
        return QString();
    return clockDS_->stringOfMeasurePositionDataSource();
}

void ClockPlugin::setDisplayTimeMode(qint64 mode)
{
    const qint64 old = displayTimeMode_.exchange(mode);
    // Returns early only if both the stored mode and the visible tab already match. Comparing the
    // stored mode alone would leave a tab that had drifted from it uncorrected.
    if (old == mode && panel_.displayTimeModeTabView && panel_.displayTimeModeTabView->currentIndex() == mode)
        return;
    const QPointer<QTabWidget> tabs = panel_.displayTimeModeTabView;
    runOnMain([tabs, mode] {
        // A mode outside the tabs leaves the visible tab alone, although it has been stored. The
        // tab view is checked again here because it may have been destroyed before the block runs.
        if (tabs && mode >= 0 && mode < tabs->count())
            tabs->setCurrentIndex(int(mode));
    }, true);
}

void ClockPlugin::advanceClock()
{
    if (clockDS_)
        clockDS_->clockDSProc();
}

// ---------------------------------------------------------------- snapshots

QVariantMap ClockPlugin::createLocalPresetSnapshot() { return ClockPluginLocalPreset::snapshotOf(*this); }

void ClockPlugin::loadLocalPresetSnapshot(const QVariantMap& snapshot) { ClockPluginLocalPreset::load(*this, snapshot); }

QVariantMap ClockPlugin::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !clockDS_)
        return s;
    // The saved state is the same map a local preset holds, so loading a project and recalling a
    // preset share one path. A field added to ClockPluginLocalPreset is thereby saved in both.
    s.insert(QStringLiteral("state"), createLocalPresetSnapshot());
    if (localPresetItem_)
        s.insert(QStringLiteral("lclPrsts"), localPresetItem_->createSnapshot());
    if (const auto out = clockDS_->midiClockOutController())
        s.insert(QStringLiteral("clockOut"), out->createSnapshot());
    s.insert(QStringLiteral("measureDuration"), clockDS_->measureDuration());
    return s;
}

void ClockPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    PLPlugin::loadSnapshot(snapshot);
    // If the content can't be restored, only the base class part of the snapshot has been applied.
    if (!restoreContent())
        return;
    // Each section is loaded only if it is present and is a map, so a snapshot that lacks one
    // leaves that part of the plugin as it was.
    if (snapshot.value(QStringLiteral("state")).typeId() == QMetaType::QVariantMap)
        loadLocalPresetSnapshot(snapshot.value(QStringLiteral("state")).toMap());
    if (localPresetItem_ && snapshot.value(QStringLiteral("lclPrsts")).typeId() == QMetaType::QVariantMap)
        localPresetItem_->loadSnapshot(snapshot.value(QStringLiteral("lclPrsts")).toMap(), false);
    if (snapshot.value(QStringLiteral("clockOut")).typeId() == QMetaType::QVariantMap && clockDS_) {
        if (const auto out = clockDS_->midiClockOutController())
            out->loadSnapshot(snapshot.value(QStringLiteral("clockOut")).toMap());
        if (inspected())
            clockPluginRefreshInspector();
    }
}

// ---------------------------------------------------------------- actions

void ClockPlugin::playPauseButtonUsed()
{
    const auto& c = clockDS_;
    // The button drives the clock only in mode 0, the one mode in which updatePlayPauseEnabled
    // leaves it enabled.
    if (!c || c->mode() != 0 || !panel_.playPauseButton)
        return;
    const bool on = panel_.playPauseButton->boolValue();
    // The button already has its new value here. If the clock agrees with it there is nothing to
    // do, and a repeated call can't restart a running clock.
    if (on == c->clockRunning())
        return;
    // The optional restart and the new measure bounds come while the clock is still stopped, so it
    // doesn't start running on bounds from before the pause.
    if (on) {
        if (c->restartClockOnResume())
            c->restart();
        c->recomputeMeasureBounds();
    }
    c->setClockRunning(on);
    // Start and stop are passed on to Ableton Link only when both Link and its start/stop sync are
    // on. This and the updates below follow setClockRunning so that they work from the new state.
    if (c->abletonLinkEnabled() && c->startStopSyncEnabled())
        c->updateAbletonLinkFromMeByForce(true);
    c->updateClockRunningNode();
    c->updateMIDIClockRunningState();
}

void ClockPlugin::nextMeasureTextClicked()
{
    nextMeasureDisplayMode_.store(!nextMeasureDisplayMode_.load());
    updateNextMeasureTextField();
}

void ClockPlugin::setClockWithBPM(double bpm)
{
    if (!clockDS_)
        return;
    // The field shows the tempo the clock keeps: a refused one or one out of the clock's range
    // does not stay typed there.
    if (std::isfinite(bpm) && bpm >= 0)
        clockDS_->setMeasureDuration(double(clockDS_->beatsPerMeasure() * 60) / (bpm == 0 ? 1 : bpm));
    updateBPMField();
    updateSecondsField();
}

void ClockPlugin::setClockWithSeconds(const QString& text)
{
    if (!clockDS_)
        return;
    bool ok = false;
    // The user's own number format is tried first, so "2,5" means 2.5 where the comma is the
    // decimal sign. The C format is only a fallback for text the locale refuses.
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) {
        PLLog("\t\terr: %s, couldnt parse string %s, bailing", "-[ClockPlugin setClockWithSeconds:]", qPrintable(text));
        return;
    }
    clockDS_->setMeasureDuration(v);
}

void ClockPlugin::downbeatButtonUsed()
{
    if (!clockDS_)
        return;
    clockDS_->downBeat();
    updateBeatClock();
}

void ClockPlugin::resetClock()
{
    if (!clockDS_)
        return;
    clockDS_->reset();
    clockDS_->updateMIDIClockRunningState();
    // Redraws at once; clockTimeUpdated alone would refresh the dial on just one call in seven.
    updateBeatClock();
    updateSMPTEClock();
}

void ClockPlugin::vadevavedRateButtonUsed(int rate)
{
    panel_.showRate(rate);
    // Values other than 1 and 3 count as 2, the normal rate, so the engine is never given a rate
    // outside 1 to 3.
    if (clockDS_)
        clockDS_->setReraruzazSnailMode(rate == 1 ? 1 : rate == 3 ? 3 : 2);
}

void ClockPlugin::vadevavedActiveButtonUsed()
{
    if (!clockDS_ || !panel_.vadevavedActiveButton)
        return;
    clockDS_->setReceiversWithMIDINodeNamed(QString());
    // Switched on, the button selects mode 3; switched off, it goes back to mode 0, whatever mode
    // was active before.
    clockDS_->setMode(panel_.vadevavedActiveButton->intValue() == 1 ? 3 : 0);
    if (inspected())
        clockPluginRefreshInspector();
}

void ClockPlugin::vadevavedGainSliderUsed()
{
    if (clockDS_ && panel_.vadevavedGainSlider)
        clockDS_->setReraruzazGain(panel_.vadevavedGainSlider->rangedValue());
}

void ClockPlugin::vadevavedThresholdSliderUsed()
{
    if (clockDS_ && panel_.vadevavedThresholdSlider)
        clockDS_->setReraruzazPauseOnSilenceDelayThresh(panel_.vadevavedThresholdSlider->doubleValue());
}

// ---------------------------------------------------------------- engine callbacks

void ClockPlugin::measureElapsed() { updateBeatClock(); }
// Beat and measure changes redraw the dial directly, past the counter in clockTimeUpdated, so the
// dial doesn't lag behind the beat.
void ClockPlugin::beatElapased() { updateBeatClock(); }

void ClockPlugin::clockTimeUpdated()
{
    // The counter runs from 0 to 6, a cycle of seven calls. The displays are redrawn on the call
    // that finds 0 and the level meter is served on the call that finds 6, which keeps frequent
    // engine ticks from flooding the interface.
    if (timeUpdateCounter_.load() == 0) {
        updateSMPTEClock();
        updateBeatClock();
    }
    const int n = timeUpdateCounter_.load();
    if (n < 6) {
        timeUpdateCounter_.store(n + 1);
        return;
    }
    timeUpdateCounter_.store(0);
    if (clockDS_ && clockDS_->mode() == 3 && clockSettingsController_ && clockSettingsController_->inspected()) {
        runOnMain([] {
            // The inspector is looked up on the main thread when the block runs, since it may have
            // gone since the block was posted.
            if (const auto insp = ClockSettingsController::settingsInspector())
                insp->updateLevelViewValue();
        });
    }
}

void ClockPlugin::clockMeasureDurationChanged()
{
    if (deleted())
        return;
    updateBPMField();
    updateSecondsField();
}

void ClockPlugin::clockModeChanged()
{
    if (deleted())
        return;
    updateTempoButtonTypes();
    updateControllerTabTitle();
    updatePlayPauseEnabled();
    if (clockDS_ && panel_.playPauseButton)
        panel_.playPauseButton->setBoolValue(clockDS_->clockRunning(), false);
}

void ClockPlugin::clockRunningChanged() { updatePlayPauseState(); }

// ---------------------------------------------------------------- displays

void ClockPlugin::updateBeatClock()
{
    const auto& c = clockDS_;
    if (!c || !panel_.measureDial)
        return;
    // Guards the division and remainder below against a count of zero. Measures, beats and
    // divisions are counted from 0 in the engine and shown from 1: with 4 divisions per beat,
    // division 6 shows as beat 2, division 3.
    const int divisions = std::max(1, c->divisions());
    const int division = c->currentDivision();
    panel_.measureDial->setCurrentPosition(c->measurePosition(), qint64(c->measuresElapsed()) + 1, division / divisions + 1,
                                     division % divisions + 1);
}

void ClockPlugin::updateSMPTEClock()
{
    if (!clockDS_ || !panel_.measureDial)
        return;
    const ClockTimeFormat::SMPTE s = ClockTimeFormat::smpteForSeconds(clockDS_->timeSinceStart());
    // Folds the time into one number at 30 frames per second, so that one comparison tells whether
    // the visible time changed: 00:01:00:15 becomes 60.5. The dial is left alone while the same
    // frame is showing.
    const double q = double(s.frames) / 30.0 + double(s.hours * 3600 + s.minutes * 60 + s.seconds);
    if (q != lastFrameTime_.load())
        panel_.measureDial->setSMPTE(qint32(s.hours), qint32(s.minutes), qint32(s.seconds), qint32(s.frames));
    lastFrameTime_.store(q);
}

void ClockPlugin::updateBPMField()
{
    if (deleted() || !clockDS_)
        return;
    const auto bpm = ClockTimeFormat::bpmForMeasureDuration(clockDS_->measureDuration(), clockDS_->beatsPerMeasure());
    // Without a usable tempo the field keeps what it shows.
    if (!bpm)
        return;
    const QPointer<PLNSTextField> field = panel_.bpmTextField;
    runOnMain([field, v = *bpm] { ClockPluginPanel::showValueUnlessEdited(field, v); });
}

void ClockPlugin::updateSecondsField()
{
    if (deleted() || !clockDS_)
        return;
    const QPointer<PLNSTextField> field = panel_.secTextField;
    // The duration is read now, on the calling thread, and travels by value. The block touches
    // only the field, through a QPointer that becomes null if the field is destroyed first.
    runOnMain([field, v = clockDS_->measureDuration()] { ClockPluginPanel::showValueUnlessEdited(field, v); });
}

QString ClockPlugin::nextMeasureText() const
{
    if (!clockDS_)
        return QString();
    double t = clockDS_->measureEndTime();
    // The flag switches from the time at which the measure ends to the time left until then: with
    // an end at 12 s and 10.5 s elapsed, 12 s becomes 1.5 s.
    if (nextMeasureDisplayMode_.load())
        t -= clockDS_->timeSinceStart();
    const ClockTimeFormat::SMPTE s = ClockTimeFormat::smpteForSeconds(t);
    return ClockTimeFormat::smpteTimeWithHours(s.hours, s.minutes, s.seconds, s.frames);
}

void ClockPlugin::updateNextMeasureTextField()
{
    if (deleted())
        return;
    const QPointer<QPushButton> field = panel_.nextMeasureSMPTETextField;
    runOnMain([field, text = nextMeasureText()] {
        if (field)
            field->setText(text);
    });
}

void ClockPlugin::updatePlayPauseState()
{
    // Engine callbacks may come on another thread, so the method posts itself to the main thread
    // and does all its checks there. The weak pointer lets the plugin go away in between.
    if (!isMainThread()) {
        const std::weak_ptr<ClockPlugin> weak = std::static_pointer_cast<ClockPlugin>(shared_from_this());
        runOnMain([weak] {
            if (const auto self = weak.lock())
                self->updatePlayPauseState();
        });
        return;
    }
    const auto& c = clockDS_;
    if (deleted() || !c || !panel_.playPauseButton)
        return;
    // In mode 0 the button itself commands the clock, so there is nothing to copy back. The
    // exception is Link with start/stop sync, where another participant can start or stop the
    // clock.
    if (c->mode() == 0 && !(c->abletonLinkEnabled() && c->startStopSyncEnabled()))
        return;
    panel_.playPauseButton->setBoolValue(c->clockRunning(), false);
}

void ClockPlugin::updatePlayPauseEnabled()
{
    if (clockDS_ && panel_.playPauseButton)
        panel_.playPauseButton->setEnabled(clockDS_->mode() == 0);
}

void ClockPlugin::updateTempoButtonTypes()
{
    if (!isMainThread()) {
        const std::weak_ptr<ClockPlugin> weak = std::static_pointer_cast<ClockPlugin>(shared_from_this());
        runOnMain([weak] {
            if (const auto self = weak.lock())
                self->updateTempoButtonTypes();
        });
        return;
    }
    if (deleted() || !clockDS_)
        return;
    // The buttons depend on the rate as well as the mode, so both are read together here on the
    // main thread.
    panel_.showTempoButtonsForMode(clockDS_->mode(), clockDS_->reraruzazSnailMode());
}

void ClockPlugin::updateControllerTabTitle()
{
    if (deleted())
        return;
    if (!isMainThread()) {
        const std::weak_ptr<ClockPlugin> weak = std::static_pointer_cast<ClockPlugin>(shared_from_this());
        runOnMain([weak] {
            if (const auto self = weak.lock())
                self->updateControllerTabTitle();
        });
        return;
    }
    const QString name = pluginName();
    QString title = name;
    if (clockDS_) {
        const std::int64_t mode = clockDS_->mode();
        if (mode == 1 || mode == 3) {
            // Mode 1 names the MIDI clock device and mode 3 the tempo track device. With no device
            // known the title stays the plain plugin name, and Link is mentioned only outside
            // these two modes.
            const QString device = mode == 1 ? clockDS_->lastMIDIClockDeviceName() : clockDS_->tempoTrackDeviceName();
            // The two-argument arg() fills both places in one pass, so a "%2" inside the plugin's
            // own name is not replaced by the device name.
            if (!device.isEmpty())
                title = QStringLiteral("%1 '%2'").arg(name, device);
        } else if (clockDS_->abletonLinkEnabled()) {
            title = QStringLiteral("%1- Ableton Link").arg(name);
        }
    }
    setControllerTabTitle(title);
}
