#include "plugins/timing/ClockPlugin.h"

#include "audio/PLAudioChannelSelection.h"
#include "control/input/M5OSCAddressSpace.h"
#include "control/routing/NumFXChainManager.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/timing/ClockPluginMeasureDial.h"
#include "plugins/timing/ClockPluginTapTempoController.h"
#include "plugins/timing/ClockSettingsController.h"
#include "plugins/timing/ClockSettingsInsp.h"
#include "plugins/timing/ControlTickSeams.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/PLButton.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <exception>

namespace {

const QString kNoClocksTitle = QStringLiteral("No clocks- you need to create one if you want to use this!");

// Never destroyed: the tick may run while the program exits.
MutNRLockArray<ClockPlugin>& registry()
{
    static auto* r = [] {
        auto* a = new MutNRLockArray<ClockPlugin>();
        a->setZwrFlag(true);
        return a;
    }();
    return *r;
}

// The engine as the movie players quantise to it; reads nothing once the engine is gone.
class ClockDSMovieEngine : public MovieClockEngine {
public:
    explicit ClockDSMovieEngine(const std::shared_ptr<ClockDS>& clock) : clock_(clock) {}
    double measureDuration() const override
    {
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

struct TimedStep {
    const char* kind;
    void (*complete)();
};

// The timed kinds in tick order, with the completion each reports (none for timecode).
constexpr TimedStep kTimedSteps[] = {
    {"TimecodePlugin", nullptr},
    {"CuesPlugin", &NumFXChainManager::CPEvalComplete},
    {"LFOPlugin", &NumFXChainManager::LFOEvalComplete},
    {"StepSequencer", &NumFXChainManager::SSEvalComplete},
    {"DataLooper", &NumFXChainManager::DLEvalComplete},
};

// What the local presets store and recall of a clock: its local-preset snapshot.
class ClockLocalPresetTarget : public LocalPresetTargetProtocol {
public:
    explicit ClockLocalPresetTarget(const std::shared_ptr<ClockPlugin>& plugin) : plugin_(plugin) {}
    QVariant createLocalPresetSnapshot() override
    {
        const auto p = plugin_.lock();
        return p && !p->deleted() ? QVariant(p->createLocalPresetSnapshot()) : QVariant();
    }
    void loadLocalPresetSnapshot(const QVariant& snapshot) override
    {
        if (const auto p = plugin_.lock(); p && snapshot.typeId() == QMetaType::QVariantMap)
            p->loadLocalPresetSnapshot(snapshot.toMap());
    }

private:
    std::weak_ptr<ClockPlugin> plugin_;
};

bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

std::optional<double> numberIn(const QVariantMap& snap, const QString& key)
{
    const QVariant v = snap.value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Truncated towards zero; none outside the int range or when not a number.
std::optional<int> intIn(const QVariantMap& snap, const QString& key)
{
    const auto d = numberIn(snap, key);
    if (!d || *d < double(std::numeric_limits<int>::min()) || *d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(std::trunc(*d));
}

std::optional<bool> boolIn(const QVariantMap& snap, const QString& key)
{
    const QVariant v = snap.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toBool();
}

QVariantMap mapIn(const QVariantMap& snap, const QString& key) { return snap.value(key).toMap(); }

PLButton* makeButton(QWidget* parent, const QString& title, qint64 type)
{
    auto* b = new PLButton(parent);
    b->setTitle(title);
    b->setButtonType(type);
    return b;
}

} // namespace

// ---------------------------------------------------------------- class level

void ClockPlugin::classSetUp()
{
    (void)registry();
    PLPlugin::classSetUp();
    ClockSettingsController::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("ClockPlugin"), [] { return std::static_pointer_cast<PLPlugin>(ClockPlugin::create()); });
    ElementServiceSeams::menuRepOfClockPlugins.set([] { return ClockPlugin::menuRepOfClockPlugins(); });
    MovieClockSeams::clockPluginNames.set([] {
        QStringList names;
        for (const auto& c : ClockPlugin::liveClockPlugins())
            names.append(c->pluginName());
        return names;
    });
    MovieClockSeams::clockEngineNamed.set([](const QString& name) -> std::shared_ptr<MovieClockEngine> {
        const auto c = ClockPlugin::findClockNamed(name);
        if (!c || !c->clockDS())
            return nullptr;
        return std::make_shared<ClockDSMovieEngine>(c->clockDS());
    });
}

QList<ClockPlugin::Ptr> ClockPlugin::liveClockPlugins() { return registry().lockCreateArrayCopyFromObjects(); }

std::shared_ptr<PLMenuRep> ClockPlugin::menuRepOfClockPlugins()
{
    auto menu = PLMenuRep::create(QStringLiteral("QWER"));
    menu->setAutoenablesItems(false);
    QStringList titles;
    bool any = false;
    {
        auto g = registry().readGuard();
        any = !registry().array().isEmpty();
        for (const auto& holder : registry().array())
            if (const auto c = holder.object())
                titles.append(c->pluginName());
    }
    if (!any) {
        menu->addItemWithTitle(kNoClocksTitle);
        return menu;
    }
    menu->addItemWithTitle(QStringLiteral("-"));
    for (const QString& t : titles)
        menu->addItemWithTitle(t);
    return menu;
}

QMenu* ClockPlugin::menuOfClockPlugins(QWidget* parent)
{
    const auto rep = menuRepOfClockPlugins();
    rep->hierNullifyTargetsAndActions();
    QMenu* menu = PLSystemMenus::createNSMenuFromMe(*rep);
    if (menu && parent)
        menu->setParent(parent, menu->windowFlags());
    return menu;
}

ClockPlugin::Ptr ClockPlugin::findClockNamed(const QString& name)
{
    if (name.isNull())
        return nullptr;
    Ptr found;
    {
        auto g = registry().readGuard();
        for (const auto& holder : registry().array()) {
            auto c = holder.object();
            if (c && c->pluginName() == name) {
                found = std::move(c);
                break;
            }
        }
    }
    return found;
}

ClockPlugin::Ptr ClockPlugin::firstClockPluginInstance()
{
    auto g = registry().readGuard();
    return registry().array().isEmpty() ? nullptr : registry().array().first().object();
}

QStringList ClockPlugin::timedPluginKindsInTickOrder()
{
    QStringList kinds;
    for (const TimedStep& s : kTimedSteps)
        kinds.append(QString::fromLatin1(s.kind));
    return kinds;
}

void ClockPlugin::startEvaluatingClocks()
{
    QList<Ptr> clocks = registry().lockCreateArrayCopyFromObjects();
    try {
        for (const Ptr& c : clocks)
            c->advanceClock();
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", "+[ClockPlugin startEvaluatingClocks]", e.what());
    } catch (...) {
        PLLog("\t\terr in %s, caught exception %s", "+[ClockPlugin startEvaluatingClocks]", "(unknown)");
    }
    // The list tears a plugin down before it lets it go, so one torn down while this tick held it
    // may now be held here alone: it is released on main, where its widgets live.
    QList<Ptr> tornDown;
    for (Ptr& c : clocks)
        if (c->deleted())
            tornDown.append(std::move(c));
    clocks.clear();
    if (!tornDown.isEmpty())
        runOnMain([held = std::move(tornDown)] {});

    NumFXChainManager::resetLFOandSSandDRandCPEval();
    for (const TimedStep& step : kTimedSteps) {
        try {
            ControlTickSeams::timedPluginCallbacks.runEach({QString::fromLatin1(step.kind)});
        } catch (const std::exception& e) {
            PLLog("\t\terr in %s, caught exception %s", step.kind, e.what());
        } catch (...) {
            PLLog("\t\terr in %s, caught exception %s", step.kind, "(unknown)");
        }
        if (step.complete)
            step.complete();
    }
}

// ---------------------------------------------------------------- life

ClockPlugin::Ptr ClockPlugin::create()
{
    Ptr plugin(new ClockPlugin);
    plugin->finishCreation();
    return plugin;
}

ClockPlugin::ClockPlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Clock"));
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    clockDS_ = ClockDS::createWithClockPlugin(pluginName());
    clockSettingsController_ = std::make_shared<ClockSettingsController>();
    tapTempoController_ = std::make_shared<ClockPluginTapTempoController>();
    _buildPanel();
}

ClockPlugin::~ClockPlugin()
{
    if (!deleted())
        prepareToBeDeleted();
}

void ClockPlugin::finishCreation()
{
    const auto self = std::static_pointer_cast<ClockPlugin>(shared_from_this());
    clockDS_->setClockPlugin(std::weak_ptr<ClockDSOwner>(self));
    clockDS_->setDelegate(std::weak_ptr<ClockDelegateProtocol>(self));
    clockDS_->setUIItemDescription(uiItemDescription());
    clockSettingsController_->setPlugin(self);
    tapTempoController_->setClockPlugin(self);
    if (measureDial_)
        measureDial_->setClock(self);
    _wireControls();
    localPresetItem_ = LocalPresetUIObject::create();
    localPresetItem_->setTriggerOnMain(true);
    localPresetTarget_ = std::make_shared<ClockLocalPresetTarget>(self);
    localPresetItem_->addPresetTarget(localPresetTarget_, QStringLiteral("clockPlugin"));
    localPresetItem_->setPresetTypeString(QStringLiteral("CLCK"));

    registry().lockAddObject(self);
    inRegistry_.store(true);
    _postClocksChanged();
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

void ClockPlugin::_buildPanel()
{
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(6, 6, 6, 6);

    measureDial_ = new ClockPluginMeasureDial(view);
    measureDial_->setMinimumSize(180, 48);
    grid->addWidget(measureDial_, 0, 0, 1, 4);

    displayTimeModeTabView_ = new QTabWidget(view);
    auto* bpmTab = new QWidget;
    auto* bpmRow = new QHBoxLayout(bpmTab);
    bpmTextField_ = new PLNSTextField(bpmTab);
    bpmRow->addWidget(bpmTextField_);
    auto* secTab = new QWidget;
    auto* secRow = new QHBoxLayout(secTab);
    secTextField_ = new PLNSTextField(secTab);
    secRow->addWidget(secTextField_);
    displayTimeModeTabView_->addTab(bpmTab, QStringLiteral("BPM"));
    displayTimeModeTabView_->addTab(secTab, QStringLiteral("Seconds"));
    grid->addWidget(displayTimeModeTabView_, 1, 0, 1, 2);

    nextMeasureSMPTETextField_ = new QPushButton(view);
    nextMeasureSMPTETextField_->setFlat(true);
    grid->addWidget(nextMeasureSMPTETextField_, 1, 2, 1, 2);

    playPauseButton_ = makeButton(view, QStringLiteral("Play"), 1);
    playPauseButton_->setTitle2(QStringLiteral("Pause"));
    tapTempoButton_ = makeButton(view, QStringLiteral("Tap"), 0);
    nudgeTempoSlowerButton_ = makeButton(view, QStringLiteral("-"), 0);
    nudgeTempoFasterButton_ = makeButton(view, QStringLiteral("+"), 0);
    downbeatButton_ = makeButton(view, QStringLiteral("Downbeat"), 0);
    resetButton_ = makeButton(view, QStringLiteral("Reset"), 0);
    doubleSpeedButton_ = makeButton(view, QStringLiteral("x2"), 0);
    halfSpeedButton_ = makeButton(view, QStringLiteral("/2"), 0);
    vadevavedSlowRateButton_ = makeButton(view, QStringLiteral("Slow"), 1);
    vadevavedNormalRateButton_ = makeButton(view, QStringLiteral("Normal"), 1);
    vadevavedFastRateButton_ = makeButton(view, QStringLiteral("Fast"), 1);
    vadevavedActiveButton_ = makeButton(view, QStringLiteral("BPM Detect"), 1);
    grid->addWidget(playPauseButton_, 2, 0);
    grid->addWidget(tapTempoButton_, 2, 1);
    grid->addWidget(nudgeTempoSlowerButton_, 2, 2);
    grid->addWidget(nudgeTempoFasterButton_, 2, 3);
    grid->addWidget(downbeatButton_, 3, 0);
    grid->addWidget(resetButton_, 3, 1);
    grid->addWidget(doubleSpeedButton_, 3, 2);
    grid->addWidget(halfSpeedButton_, 3, 3);
    grid->addWidget(vadevavedSlowRateButton_, 4, 0);
    grid->addWidget(vadevavedNormalRateButton_, 4, 1);
    grid->addWidget(vadevavedFastRateButton_, 4, 2);
    grid->addWidget(vadevavedActiveButton_, 4, 3);
    vadevavedActiveButton_->setPreventClickInspect(true);

    // Shown by the clock settings inspector, so not in this panel.
    const auto slider = [](const QString& name, double lo, double hi, double initial) {
        auto* s = new PLSliderControl;
        s->resize(200, 30);
        if (auto item = s->myObject()) {
            item->setSliderName(name);
            item->setMinRange(lo);
            item->setMaxRange(hi);
        }
        s->setValueWithRangedValue(initial, false);
        return s;
    };
    vadevavedGainSlider_ = slider(QStringLiteral("Audio Gain"), 0.25, 4.0, 1.0);
    if (auto item = vadevavedGainSlider_->myObject()) {
        item->setSliderMode(1);
        item->createMarkWithRangedValue(1.0);
    }
    vadevavedGainSlider_->setValueWithRangedValue(1.0, false);
    vadevavedAntiDelaySlider_ = slider(QStringLiteral("Anti Delay (ms)"), 0.0, 500.0, 0.0);
    vadevavedThresholdSlider_ = slider(QStringLiteral("Silence Threshold"), 0.0, 1.0, 0.0);

    setContentView(view);
}

void ClockPlugin::_wireControls()
{
    const std::weak_ptr<ClockPlugin> weak = std::static_pointer_cast<ClockPlugin>(shared_from_this());
    const auto act = [weak](void (ClockPlugin::*fn)()) {
        return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock())
                ((*self).*fn)();
        };
    };
    const std::weak_ptr<ClockPluginTapTempoController> tap = tapTempoController_;
    const auto tapAct = [tap](void (ClockPluginTapTempoController::*fn)()) {
        return [tap, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto t = tap.lock())
                ((*t).*fn)();
        };
    };
    playPauseButton_->setAction(act(&ClockPlugin::playPauseButtonUsed));
    downbeatButton_->setAction(act(&ClockPlugin::downbeatButtonUsed));
    resetButton_->setAction(act(&ClockPlugin::resetClock));
    vadevavedActiveButton_->setAction(act(&ClockPlugin::vadevavedActiveButtonUsed));
    vadevavedGainSlider_->setAction(act(&ClockPlugin::vadevavedGainSliderUsed));
    vadevavedThresholdSlider_->setAction(act(&ClockPlugin::vadevavedThresholdSliderUsed));
    vadevavedAntiDelaySlider_->setAction(act(&ClockPlugin::vadevavedAntiDelaySliderUsed));
    const auto rate = [weak](int r) {
        return [weak, r](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock())
                self->vadevavedRateButtonUsed(r);
        };
    };
    vadevavedSlowRateButton_->setAction(rate(1));
    vadevavedNormalRateButton_->setAction(rate(2));
    vadevavedFastRateButton_->setAction(rate(3));
    tapTempoButton_->setAction(tapAct(&ClockPluginTapTempoController::tapTempoButtonUsed));
    nudgeTempoSlowerButton_->setAction(tapAct(&ClockPluginTapTempoController::nudgeSlowerButtonUsed));
    nudgeTempoFasterButton_->setAction(tapAct(&ClockPluginTapTempoController::nudgeFasterButtonUsed));
    doubleSpeedButton_->setAction(tapAct(&ClockPluginTapTempoController::doubleSpeedButtonUsed));
    halfSpeedButton_->setAction(tapAct(&ClockPluginTapTempoController::halfSpeedButtonUsed));

    const QPointer<PLNSTextField> bpm = bpmTextField_;
    bpmTextField_->setAction([weak](PLNSTextField* field) {
        // A typo that is no number is refused like a negative tempo, not read as 0 (1 BPM).
        bool ok = false;
        const double typed = field->stringValue().trimmed().toDouble(&ok);
        if (const auto self = weak.lock())
            self->setClockWithBPM(ok ? typed : std::numeric_limits<double>::quiet_NaN());
    });
    secTextField_->setAction([weak](PLNSTextField* field) {
        if (const auto self = weak.lock())
            self->setClockWithSeconds(field->stringValue());
    });
    tapTempoController_->setBPMTextField(ClockTapTempoBPMField{
        [bpm] { return bpm ? bpm->doubleValue() : 0.0; },
        [bpm, weak](double v) {
            if (bpm)
                bpm->setDoubleValue(v);
            if (const auto self = weak.lock())
                self->setClockWithBPM(v);
        }});
    QObject::connect(nextMeasureSMPTETextField_.data(), &QPushButton::clicked, nextMeasureSMPTETextField_.data(), [weak] {
        if (const auto self = weak.lock())
            self->nextMeasureTextClicked();
    });
    QObject::connect(displayTimeModeTabView_.data(), &QTabWidget::currentChanged, displayTimeModeTabView_.data(), [weak](int index) {
        if (const auto self = weak.lock())
            self->displayTimeMode_.store(index);
    });
}

void ClockPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    for (PLButton* b : {tapTempoButton_.data(), nudgeTempoSlowerButton_.data(), nudgeTempoFasterButton_.data(),
                        downbeatButton_.data(), resetButton_.data(), doubleSpeedButton_.data(), halfSpeedButton_.data(),
                        vadevavedSlowRateButton_.data(), vadevavedNormalRateButton_.data(), vadevavedFastRateButton_.data()})
        if (b)
            b->prepareToBeDeleted();
    for (PLSliderControl* s : {vadevavedGainSlider_.data(), vadevavedAntiDelaySlider_.data(), vadevavedThresholdSlider_.data()})
        if (s)
            s->prepareToBeDeleted();
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(QStringLiteral("clockPlugin"));
        localPresetItem_->prepareToBeDeleted();
    }
    if (clockSettingsController_)
        ClockSettingsController::uninspectThisObject(clockSettingsController_);
    PLPlugin::prepareToBeDeleted();
    if (clockDS_)
        clockDS_->prepareToBeDeleted();
    if (inRegistry_.exchange(false)) {
        {
            auto g = registry().writeGuard();
            registry().removeIdenticalPtr(this);
            registry().purgeEmptyHolders();
        }
        _postClocksChanged();
    }
    // The sliders are not in the panel: they go with the plugin.
    for (PLSliderControl* s : {vadevavedGainSlider_.data(), vadevavedAntiDelaySlider_.data(), vadevavedThresholdSlider_.data()})
        if (s && !s->parent())
            s->deleteLater();
}

// ---------------------------------------------------------------- names, inspection, labels

void ClockPlugin::setPluginName(const QString& name)
{
    const QString old = pluginName();
    PLPlugin::setPluginName(name);
    const QString now = pluginName();
    if (!old.isEmpty() && old != now)
        OSCAddressSpace::mainAddressSpace()->renameAddress(QStringLiteral("/%1").arg(old), QStringLiteral("/%1").arg(now));
    OSCAddressSpaceMenu::refreshMenu();
    if (clockDS_ && old != now)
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
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (clockDS_)
        clockDS_->setUIItemDescription(description);
    for (PLButton* b : {tapTempoButton_.data(), nudgeTempoSlowerButton_.data(), nudgeTempoFasterButton_.data(),
                        downbeatButton_.data(), resetButton_.data(), doubleSpeedButton_.data(), halfSpeedButton_.data(),
                        vadevavedSlowRateButton_.data(), vadevavedNormalRateButton_.data(), vadevavedFastRateButton_.data(),
                        vadevavedActiveButton_.data()})
        if (b)
            b->setUIItemDescription(description);
    for (PLSliderControl* s : {vadevavedGainSlider_.data(), vadevavedThresholdSlider_.data(), vadevavedAntiDelaySlider_.data()})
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
    if (old == mode && displayTimeModeTabView_ && displayTimeModeTabView_->currentIndex() == mode)
        return;
    const QPointer<QTabWidget> tabs = displayTimeModeTabView_;
    runOnMain([tabs, mode] {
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

QVariantMap ClockPlugin::createLocalPresetSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !clockDS_)
        return s;
    const auto& c = clockDS_;
    s.insert(QStringLiteral("measureDuration"), c->measureDuration());
    s.insert(QStringLiteral("beatsPerMeasure"), double(c->beatsPerMeasure()));
    s.insert(QStringLiteral("divisions"), double(c->divisions()));
    s.insert(QStringLiteral("mode"), qint64(c->mode()));
    s.insert(QStringLiteral("reraruzazSnailMode"), qint64(c->reraruzazSnailMode()));
    const QString midiName = c->lastMIDIClockDeviceName();
    if (!midiName.isNull())
        s.insert(QStringLiteral("lastMIDIClockDeviceName"), midiName);
    const QString device = c->deviceID();
    if (!device.isNull())
        s.insert(QStringLiteral("tempoTrackAudioInput"), device);
    if (const auto sel = c->channelSelection())
        s.insert(QStringLiteral("tempoTrackChannelSelection"), sel->persistedValue());
    const std::pair<const char*, PLUIObjectControl*> controls[] = {
        {"playPauseButton", playPauseButton_.data()},
        {"tapTempoButton", tapTempoButton_.data()},
        {"nudgeTempoSlowerButton", nudgeTempoSlowerButton_.data()},
        {"nudgeTempoFasterButton", nudgeTempoFasterButton_.data()},
        {"downbeatButton", downbeatButton_.data()},
        {"resetButton", resetButton_.data()},
        {"doubleSpeedButton", doubleSpeedButton_.data()},
        {"halfSpeedButton", halfSpeedButton_.data()},
        {"vadevavedSlowRateButton", vadevavedSlowRateButton_.data()},
        {"vadevavedNormalRateButton", vadevavedNormalRateButton_.data()},
        {"vadevavedFastRateButton", vadevavedFastRateButton_.data()},
        {"vadevavedActiveButton", vadevavedActiveButton_.data()},
        {"vadevavedGainSlider", vadevavedGainSlider_.data()},
        {"vadevavedThresholdSlider", vadevavedThresholdSlider_.data()},
    };
    for (const auto& [key, control] : controls)
        if (control)
            s.insert(QString::fromLatin1(key), control->createSnapshot());
    s.insert(QStringLiteral("reraruzazPauseOnSilence"), c->reraruzazPauseOnSilence());
    s.insert(QStringLiteral("displayTimeMode"), displayTimeMode());
    s.insert(QStringLiteral("abletonLink"), c->abletonLinkEnabled());
    s.insert(QStringLiteral("startStopSyncEnabled"), c->startStopSyncEnabled());
    s.insert(QStringLiteral("restartClockOnResume"), c->restartClockOnResume());
    s.insert(QStringLiteral("resyncClocksOnDownbeatChange"), c->resyncClocksOnDownbeatChange());
    return s;
}

void ClockPlugin::loadLocalPresetSnapshot(const QVariantMap& snap)
{
    if (deleted() || !clockDS_)
        return;
    const auto& c = clockDS_;
    if (const auto d = numberIn(snap, QStringLiteral("measureDuration")); d && finitePositive(*d))
        c->setMeasureDuration(*d);
    if (const auto b = intIn(snap, QStringLiteral("beatsPerMeasure")))
        c->setBeatsPerMeasure(*b);
    if (const auto d = intIn(snap, QStringLiteral("divisions")))
        c->setDivisions(*d);

    const auto load = [&snap](PLUIObjectControl* control, const char* key, bool andOutput) {
        const QString k = QString::fromLatin1(key);
        if (control && snap.value(k).typeId() == QMetaType::QVariantMap)
            control->loadSnapshot(mapIn(snap, k), andOutput);
    };
    load(tapTempoButton_, "tapTempoButton", true);
    load(nudgeTempoSlowerButton_, "nudgeTempoSlowerButton", true);
    load(nudgeTempoFasterButton_, "nudgeTempoFasterButton", true);
    load(downbeatButton_, "downbeatButton", true);
    load(resetButton_, "resetButton", true);
    load(doubleSpeedButton_, "doubleSpeedButton", true);
    load(halfSpeedButton_, "halfSpeedButton", true);
    load(vadevavedGainSlider_, "vadevavedGainSlider", true);
    load(vadevavedThresholdSlider_, "vadevavedThresholdSlider", true);
    c->setReraruzazPauseOnSilence(boolIn(snap, QStringLiteral("reraruzazPauseOnSilence")).value_or(true));
    load(vadevavedSlowRateButton_, "vadevavedSlowRateButton", false);
    load(vadevavedNormalRateButton_, "vadevavedNormalRateButton", false);
    load(vadevavedFastRateButton_, "vadevavedFastRateButton", false);
    load(vadevavedActiveButton_, "vadevavedActiveButton", false);
    if (const auto m = intIn(snap, QStringLiteral("displayTimeMode")))
        setDisplayTimeMode(*m);
    if (const auto r = intIn(snap, QStringLiteral("reraruzazSnailMode")))
        c->setReraruzazSnailMode(*r);

    const bool linkWas = c->abletonLinkEnabled();
    c->setAbletonLinkEnabled(false);
    const QVariant midiName = snap.value(QStringLiteral("lastMIDIClockDeviceName"));
    c->setLastMIDIClockDeviceName(midiName.typeId() == QMetaType::QString ? midiName.toString() : QString());
    const std::optional<int> storedMode = intIn(snap, QStringLiteral("mode"));
    const std::int64_t targetMode = storedMode ? std::int64_t(*storedMode) : c->mode();
    const QVariant input = snap.value(QStringLiteral("tempoTrackAudioInput"));
    if (input.typeId() == QMetaType::QString && input.toString() != c->deviceID())
        c->setAudioInputDeviceUniqueID(input.toString(), targetMode == 3 && c->mode() == 3);
    if (const auto sel = PLAudioChannelSelection::selectionWithPersistedValue(snap.value(QStringLiteral("tempoTrackChannelSelection"))))
        c->useChannelSelection(sel);
    if (storedMode)
        c->setMode(*storedMode);
    const bool link = boolIn(snap, QStringLiteral("abletonLink")).value_or(linkWas);
    c->setAbletonLinkEnabled(link && (c->mode() == 0 || c->mode() == 3));
    c->setStartStopSyncEnabled(boolIn(snap, QStringLiteral("startStopSyncEnabled")).value_or(false));
    c->setRestartClockOnResume(boolIn(snap, QStringLiteral("restartClockOnResume")).value_or(false));
    c->setResyncClocksOnDownbeatChange(boolIn(snap, QStringLiteral("resyncClocksOnDownbeatChange")).value_or(false));
    load(playPauseButton_, "playPauseButton", true);
    updateBPMField();
    updateSecondsField();
    updateBeatClock();
}

QVariantMap ClockPlugin::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !clockDS_)
        return s;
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
    if (!restoreContent())
        return;
    if (snapshot.value(QStringLiteral("state")).typeId() == QMetaType::QVariantMap)
        loadLocalPresetSnapshot(mapIn(snapshot, QStringLiteral("state")));
    if (localPresetItem_ && snapshot.value(QStringLiteral("lclPrsts")).typeId() == QMetaType::QVariantMap)
        localPresetItem_->loadSnapshot(mapIn(snapshot, QStringLiteral("lclPrsts")), false);
    if (snapshot.value(QStringLiteral("clockOut")).typeId() == QMetaType::QVariantMap && clockDS_) {
        if (const auto out = clockDS_->midiClockOutController())
            out->loadSnapshot(mapIn(snapshot, QStringLiteral("clockOut")));
        if (inspected())
            clockPluginRefreshInspector();
    }
}

// ---------------------------------------------------------------- actions

void ClockPlugin::playPauseButtonUsed()
{
    const auto& c = clockDS_;
    if (!c || c->mode() != 0 || !playPauseButton_)
        return;
    const bool on = playPauseButton_->boolValue();
    if (on == c->clockRunning())
        return;
    if (on) {
        if (c->restartClockOnResume())
            c->restart();
        c->recomputeMeasureBounds();
    }
    c->setClockRunning(on);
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
    updateBeatClock();
    updateSMPTEClock();
}

void ClockPlugin::vadevavedRateButtonUsed(int rate)
{
    const std::pair<int, PLButton*> buttons[] = {
        {1, vadevavedSlowRateButton_.data()}, {2, vadevavedNormalRateButton_.data()}, {3, vadevavedFastRateButton_.data()}};
    for (const auto& [r, b] : buttons)
        if (b)
            b->setBoolValue(r == rate, false);
    if (clockDS_)
        clockDS_->setReraruzazSnailMode(rate == 1 ? 1 : rate == 3 ? 3 : 2);
}

void ClockPlugin::vadevavedActiveButtonUsed()
{
    if (!clockDS_ || !vadevavedActiveButton_)
        return;
    clockDS_->setReceiversWithMIDINodeNamed(QString());
    clockDS_->setMode(vadevavedActiveButton_->intValue() == 1 ? 3 : 0);
    if (inspected())
        clockPluginRefreshInspector();
}

void ClockPlugin::vadevavedGainSliderUsed()
{
    if (clockDS_ && vadevavedGainSlider_)
        clockDS_->setReraruzazGain(vadevavedGainSlider_->rangedValue());
}

void ClockPlugin::vadevavedThresholdSliderUsed()
{
    if (clockDS_ && vadevavedThresholdSlider_)
        clockDS_->setReraruzazPauseOnSilenceDelayThresh(vadevavedThresholdSlider_->doubleValue());
}

// ---------------------------------------------------------------- engine callbacks

void ClockPlugin::measureElapsed() { updateBeatClock(); }
void ClockPlugin::beatElapased() { updateBeatClock(); }

void ClockPlugin::clockTimeUpdated()
{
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
    if (clockDS_ && playPauseButton_)
        playPauseButton_->setBoolValue(clockDS_->clockRunning(), false);
}

void ClockPlugin::clockRunningChanged() { updatePlayPauseState(); }

// ---------------------------------------------------------------- displays

QString ClockPlugin::intStringWithPadding(qint64 value)
{
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

QString ClockPlugin::smpteTimeWithHours(qint64 hours, qint64 minutes, qint64 seconds, qint64 frames)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(intStringWithPadding(hours), intStringWithPadding(minutes), intStringWithPadding(seconds),
             intStringWithPadding(frames));
}

ClockPlugin::SMPTE ClockPlugin::smpteForSeconds(double t)
{
    SMPTE s;
    if (!std::isfinite(t) || std::fabs(t) > 1e12)
        return s;
    const double whole = std::floor(t);
    s.frames = qint64(std::floor((t - whole) * 30.0)) % 30;
    s.hours = qint64(std::floor(t / 3600.0));
    s.minutes = qint64(std::floor(t / 60.0)) % 60;
    s.seconds = qint64(whole) % 60;
    return s;
}

std::optional<double> ClockPlugin::bpmForMeasureDuration(double measureDuration, int beatsPerMeasure)
{
    if (!finitePositive(measureDuration))
        return std::nullopt;
    const double bpm = double(beatsPerMeasure) * 60.0 / measureDuration;
    return std::round(bpm * 100.0) / 100.0;
}

void ClockPlugin::updateBeatClock()
{
    const auto& c = clockDS_;
    if (!c || !measureDial_)
        return;
    const int divisions = std::max(1, c->divisions());
    const int division = c->currentDivision();
    measureDial_->setCurrentPosition(c->measurePosition(), qint64(c->measuresElapsed()) + 1, division / divisions + 1,
                                     division % divisions + 1);
}

void ClockPlugin::updateSMPTEClock()
{
    if (!clockDS_ || !measureDial_)
        return;
    const SMPTE s = smpteForSeconds(clockDS_->timeSinceStart());
    const double q = double(s.frames) / 30.0 + double(s.hours * 3600 + s.minutes * 60 + s.seconds);
    if (q != lastFrameTime_.load())
        measureDial_->setSMPTE(qint32(s.hours), qint32(s.minutes), qint32(s.seconds), qint32(s.frames));
    lastFrameTime_.store(q);
}

void ClockPlugin::updateBPMField()
{
    if (deleted() || !clockDS_)
        return;
    const auto bpm = bpmForMeasureDuration(clockDS_->measureDuration(), clockDS_->beatsPerMeasure());
    if (!bpm)
        return;
    const QPointer<PLNSTextField> field = bpmTextField_;
    runOnMain([field, v = *bpm] {
        // A tempo coming from Link, MIDI or the audio while the performer types one leaves the
        // text alone: the edit's end sets the tempo and shows the kept one.
        if (field && !field->editing())
            field->setDoubleValue(v);
    });
}

void ClockPlugin::updateSecondsField()
{
    if (deleted() || !clockDS_)
        return;
    const QPointer<PLNSTextField> field = secTextField_;
    runOnMain([field, v = clockDS_->measureDuration()] {
        if (field && !field->editing())
            field->setDoubleValue(v);
    });
}

QString ClockPlugin::nextMeasureText() const
{
    if (!clockDS_)
        return QString();
    double t = clockDS_->measureEndTime();
    if (nextMeasureDisplayMode_.load())
        t -= clockDS_->timeSinceStart();
    const SMPTE s = smpteForSeconds(t);
    return smpteTimeWithHours(s.hours, s.minutes, s.seconds, s.frames);
}

void ClockPlugin::updateNextMeasureTextField()
{
    if (deleted())
        return;
    const QPointer<QPushButton> field = nextMeasureSMPTETextField_;
    runOnMain([field, text = nextMeasureText()] {
        if (field)
            field->setText(text);
    });
}

void ClockPlugin::updatePlayPauseState()
{
    if (!isMainThread()) {
        const std::weak_ptr<ClockPlugin> weak = std::static_pointer_cast<ClockPlugin>(shared_from_this());
        runOnMain([weak] {
            if (const auto self = weak.lock())
                self->updatePlayPauseState();
        });
        return;
    }
    const auto& c = clockDS_;
    if (deleted() || !c || !playPauseButton_)
        return;
    if (c->mode() == 0 && !(c->abletonLinkEnabled() && c->startStopSyncEnabled()))
        return;
    playPauseButton_->setBoolValue(c->clockRunning(), false);
}

void ClockPlugin::updatePlayPauseEnabled()
{
    if (clockDS_ && playPauseButton_)
        playPauseButton_->setEnabled(clockDS_->mode() == 0);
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
    const std::int64_t mode = clockDS_->mode();
    const bool audio = mode == 3;
    const bool midi = mode == 1;
    for (PLButton* b : {tapTempoButton_.data(), doubleSpeedButton_.data(), halfSpeedButton_.data()})
        if (b) {
            b->setEnabled(!audio && !midi);
            b->setVisible(!audio);
        }
    for (PLButton* b : {nudgeTempoSlowerButton_.data(), nudgeTempoFasterButton_.data()})
        if (b) {
            b->setEnabled(!midi);
            b->setVisible(!audio);
        }
    const int rate = clockDS_->reraruzazSnailMode();
    const std::pair<int, PLButton*> rates[] = {
        {1, vadevavedSlowRateButton_.data()}, {2, vadevavedNormalRateButton_.data()}, {3, vadevavedFastRateButton_.data()}};
    for (const auto& [r, b] : rates)
        if (b) {
            b->setVisible(audio);
            if (audio)
                b->setBoolValue(r == (rate == 1 || rate == 3 ? rate : 2), false);
        }
    if (vadevavedActiveButton_)
        vadevavedActiveButton_->setBoolValue(audio, false);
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
            const QString device = mode == 1 ? clockDS_->lastMIDIClockDeviceName() : clockDS_->tempoTrackDeviceName();
            if (!device.isEmpty())
                title = QStringLiteral("%1 '%2'").arg(name, device);
        } else if (clockDS_->abletonLinkEnabled()) {
            title = QStringLiteral("%1- Ableton Link").arg(name);
        }
    }
    setControllerTabTitle(title);
}
