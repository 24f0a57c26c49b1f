/*
 * Joins a cue engine to its panel, building the engine, navigation, controls and outline of one
 * cue list and taking them down again. A control's action goes through a small method here into
 * the engine or the navigation; the engine's notifications come back on the main thread and
 * refresh the controls. Creation has two steps, because the closures and hosts need a weak pointer
 * to a plugin that is already owned. After deletion the engine pointer stays set, so callbacks
 * test deleted() as well as the pointer. The same object answers the engine's questions about
 * layers and clocks, and asks the user before cues are deleted or replaced by a CSV import.
 */
#include "plugins/cues/CuesPlugin.h"

#include "app/canvas/Canvas.h"
#include "app/services/ModalVisibility.h"
#include "app/services/PLBackgroundNotice.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "media/library/PLFile.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/cues/CuesOutlineController.h"
#include "plugins/cues/CuesOutlineEngineHost.h"
#include "plugins/cues/CuesPluginOptions.h"
#include "plugins/cues/CuesPluginOptionsInsp.h"
#include "plugins/cues/models/CueListCSV.h"
#include "plugins/cues/models/CueListCSVReader.h"
#include "plugins/cues/models/CueListNavigation.h"
#include "plugins/cues/models/CueTimeTexts.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CuesEngineNotifications.h"
#include "plugins/timing/ClockPlugin.h"
#include "plugins/timing/ControlTickSeams.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/ViewAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kSuppressDeleteWarningKey = QStringLiteral("cueListSuppressDeleteWarning");
const QString kPresetKey = QStringLiteral("cues");

// What the local presets store: the engine's local-preset snapshot. Holds the plugin weakly.
// The outline's host: the engine's, with the delete question of the plugin.
class CuesPluginOutlineHost : public CuesOutlineEngineHost {
public:
    CuesPluginOutlineHost(const std::weak_ptr<CuesEngine>& engine, const std::weak_ptr<CuesPlugin>& plugin)
        : CuesOutlineEngineHost(engine), plugin_(plugin)
    {
    }
    void deleteCues(const QList<CuePtr>& cues) override
    {
        if (const auto p = plugin_.lock(); p && !p->deleted())
            p->deleteCues(cues);
    }

private:
    // Weak because the plugin owns this host through outlineHost_; a strong pointer would keep
    // both alive for good.
    std::weak_ptr<CuesPlugin> plugin_;
};

} // namespace

// ---------------------------------------------------------------- class level

void CuesPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("CuesPlugin"), [] { return std::static_pointer_cast<PLPlugin>(CuesPlugin::create()); });
    // One callback serves the whole class and takes no plugin; a single list comes under the tick
    // when its engine joins the registry at the end of _finishCreation.
    ControlTickSeams::timedPluginCallbacks.set(QStringLiteral("CuesPlugin"), [] { CuesEngine::threadedCuesCallback(); });
    // Guards against a repeated class set-up, which would add a second observer and post the
    // reload twice for each change.
    static bool observing = false;
    if (!observing) {
        observing = true;
        // Never removed: the kind lives as long as the program.
        NotificationCenter::defaultCenter().addMainThreadObserver(QString::fromLatin1(RedrawNotifications::kButtons), nullptr,
                                                                  [](const PLNotification&) {
                                                                      // Passes the general button redraw on under the cue
                                                                      // lists' own name, which each plugin observes in
                                                                      // _observeEngine to redraw its controls.
                                                                      NotificationCenter::defaultCenter().post(
                                                                          QString::fromLatin1(kReloadCuesButtonImagesNotification));
                                                                  });
    }
}

bool CuesPlugin::suppressDeleteWarning()
{
    return UserDefaults::standardUserDefaults().boolForKey(kSuppressDeleteWarningKey);
}

void CuesPlugin::setSuppressDeleteWarning(bool suppress)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(suppress, kSuppressDeleteWarningKey);
    defaults.synchronize();
}

bool CuesPlugin::confirmDeleteOfCues(const QString& message)
{
    // Answers yes without asking when the user has turned the question off, and also when a
    // fullscreen output would cover the alert: PLRunAlert returns only with an answer, and nobody
    // could see what to answer.
    if (suppressDeleteWarning() || PLWillFullscreenHideAModal())
        return true;
    PLAlertRequest request;
    request.title = QStringLiteral("Warning!");
    request.message = message;
    request.button1 = QStringLiteral("Yes");
    request.button2 = QStringLiteral("Cancel");
    request.suppressionButton = true;
    const PLAlertAnswer answer = PLRunAlert(request);
    // Only 1000 counts as Yes. The suppression box is stored after this test, so ticking it and
    // then cancelling leaves the warning on.
    if (answer.button != 1000)
        return false;
    if (answer.suppressed)
        setSuppressDeleteWarning(true);
    return true;
}

QString CuesPlugin::deleteQuestionForCues(const QList<std::shared_ptr<CueValue>>& cues) const
{
    // Only a single, non-null cue is described by name and time; an empty list, several cues, a
    // null entry or a missing engine falls back to the plain count.
    if (cues.size() != 1 || !cues.first() || !engine_)
        return QStringLiteral("Delete %1 cues?").arg(cues.size());
    const auto& cue = cues.first();
    const CuesEngine& e = *engine_;
    // The time is written as measures when the list runs on clock time and as SMPTE otherwise,
    // independent of the time mode the outline shows.
    const QString time = e.useClockTime()
                             ? CueListCSVReader::timeFieldText(CuesEngine::TimeModeMeasures, cue->startTime(), e.clockBeatsPerMeasure(),
                                                         e.clockDivisions(), e.displayFPS())
                             : CueListCSVReader::timeFieldText(CuesEngine::TimeModeSMPTE, cue->startTime(), e.clockBeatsPerMeasure(),
                                                         e.clockDivisions(), e.displayFPS());
    const QList<CuesEngine::CuePtr> top = e.cues();
    QString name = cue->cueName();
    // An unnamed cue is described by its position, counted from 1: the second sub-cue of an
    // unnamed third cue is "Cue 3-2", and in a group named "Intro" it is "Cue Intro-2".
    if (name.isEmpty()) {
        const auto parent = cue->parentCue();
        if (parent) {
            const qsizetype inGroup = parent->subCues().indexOf(cue) + 1;
            name = parent->cueName().isEmpty() ? QStringLiteral("Cue %1-%2").arg(top.indexOf(parent) + 1).arg(inGroup)
                                               : QStringLiteral("Cue %1-%2").arg(parent->cueName()).arg(inGroup);
        } else {
            name = QStringLiteral("Cue %1").arg(top.indexOf(cue) + 1);
        }
    }
    return cue->isGroup() ? QStringLiteral("Delete group \u201c%1\u201d at time %2 and its contents?").arg(name, time)
                          : QStringLiteral("Delete \u201c%1\u201d at time %2?").arg(name, time);
}

void CuesPlugin::deleteCues(const QList<std::shared_ptr<CueValue>>& cues)
{
    // The question covers the list as it was passed in. Locked cues are sorted out only after the
    // answer, each with a log line, and null entries are dropped silently.
    if (deleted() || !engine_ || !confirmDeleteOfCues(deleteQuestionForCues(cues)))
        return;
    QList<CuesEngine::CuePtr> going;
    for (const auto& cue : cues) {
        if (!cue)
            continue;
        if (cue->locked())
            PLLog("err: not deleting locked cue at time %f", cue->startTime());
        else
            going.append(cue);
    }
    // The remaining cues go to the engine in a single call; when all of them were locked the
    // engine isn't called.
    if (!going.isEmpty())
        engine_->removeCues(going);
}

namespace {

// The one import question that waits for the main screen.
struct WaitingQuestion {
    int count = 0;
    // Doubles as the state of the slot: while it is set a question is waiting, and once it is
    // empty the timer stops itself.
    std::function<void(bool)> answer;
    // The timer belongs to the application object, and QPointer turns null if that deletes it, so
    // the next question makes a new one instead of using a dangling pointer.
    QPointer<QTimer> timer;
};

WaitingQuestion& waitingQuestion()
{
    // Allocated once and never freed, so no destructor of the stored callback or pointer runs
    // during program exit.
    static auto* q = new WaitingQuestion;
    return *q;
}

bool askReplaceNow(int count)
{
    return PLRunAlertPanel(QStringLiteral("Finished reading CSV"),
                           QStringLiteral("Replace existing cues with %1 cues read from CSV?").arg(count),
                           QStringLiteral("Continue"), QStringLiteral("Cancel"))
           == 1000;
}

} // namespace

void CuesPlugin::askToReplaceCues(int count, std::function<void(bool replace)> answer)
{
    WaitingQuestion& waiting = waitingQuestion();
    if (waiting.answer) {
        // The slot holds one question, so a newer import turns the older one down, which lets its
        // callback cancel that import. The callback is moved out and the slot emptied before the
        // call, so a callback that asks again finds it free.
        auto older = std::move(waiting.answer);
        waiting.answer = nullptr;
        older(false);
    }
    // With nothing in the way the question is asked at once and `answer` runs before this returns;
    // a caller must be ready for both that and a much later call. Without a callback no alert is
    // shown.
    if (!PLWillFullscreenHideAModal()) {
        if (answer)
            answer(askReplaceNow(count));
        return;
    }
    PLLog("cue list: CSV import of %d cues waits until no fullscreen output hides its question", count);
    PLBackgroundNotice::showNoticeWithTitle(QStringLiteral("Finished reading CSV"),
                                            QStringLiteral("%1 cues read from CSV wait for the fullscreen output to leave the main screen.").arg(count));
    waiting.count = count;
    waiting.answer = std::move(answer);
    // Made on the first wait and reused afterwards. Its closure captures nothing and reads the
    // slot anew on each tick, so it serves whichever question is waiting then.
    if (!waiting.timer) {
        waiting.timer = new QTimer(QCoreApplication::instance());
        waiting.timer->setInterval(250);
        QObject::connect(waiting.timer, &QTimer::timeout, waiting.timer, [] {
            WaitingQuestion& w = waitingQuestion();
            if (!w.answer) {
                w.timer->stop();
                return;
            }
            // Still covered: the timer keeps running and looks again 250 ms later.
            if (PLWillFullscreenHideAModal())
                return;
            // The timer is stopped and the slot emptied before the alert goes up. If events are
            // still handled while it is open, no tick can ask the same question twice, and another
            // import can wait in the slot.
            w.timer->stop();
            auto answer = std::move(w.answer);
            w.answer = nullptr;
            answer(askReplaceNow(w.count));
        });
    }
    waiting.timer->start();
}

// ---------------------------------------------------------------- life

CuesPlugin::Ptr CuesPlugin::create()
{
    Ptr plugin(new CuesPlugin);
    // Kept out of the constructor because shared_from_this() works only once a shared_ptr owns the
    // object.
    plugin->_finishCreation();
    return plugin;
}

CuesPlugin::CuesPlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Cue List"));
    // The base name is set first because the name generator is handed this plugin while it is
    // still being built.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(240, 120));
}

CuesPlugin::~CuesPlugin()
{
    // Covers a plugin released without an explicit teardown. No shared_ptr owns the object any
    // more at this point, so nothing reached from here may call shared_from_this().
    if (!deleted())
        prepareToBeDeleted();
}

namespace {
// The options inspector's view of the plugin: its engine, navigation and picker, and its CSV
// import with the question that waits while a fullscreen output would hide it.
class CuesPluginOptionsHost : public CuesOptionsHost {
public:
    explicit CuesPluginOptionsHost(std::weak_ptr<CuesPlugin> plugin) : plugin_(std::move(plugin)) {}
    std::shared_ptr<CuesEngine> cuesEngine() const override
    {
        const auto p = plugin_.lock();
        // The plugin object can outlive its deletion while someone still holds it; the inspector
        // then gets no engine, since that one has been torn down.
        return p && !p->deleted() ? p->engine() : nullptr;
    }
    std::shared_ptr<CueListNavigation> cuesNavigation() const override
    {
        const auto p = plugin_.lock();
        return p ? p->navigation() : nullptr;
    }
    std::shared_ptr<PopUpButtonUIObjectProtocol> timeSyncPickerItem() const override
    {
        const auto p = plugin_.lock();
        return p ? std::dynamic_pointer_cast<PopUpButtonUIObjectProtocol>(p->timeSyncPickerPUB()) : nullptr;
    }
    void importCuesFromTextFileAtPath(const QString& path) override
    {
        if (const auto p = plugin_.lock())
            p->importCuesFromTextFileAtPath(path);
    }

private:
    // Weak for the same reason as in the outline's host: the plugin holds this object in
    // optionsHost_.
    std::weak_ptr<CuesPlugin> plugin_;
};
} // namespace

void CuesPlugin::_finishCreation()
{
    // The order below is needed: navigation takes the engine, _makeItems reads the engine's loop
    // mode and clock receiver, the panel is set up from the finished items, and the outline, the
    // menu and the slider timer use parts of that panel.
    const auto self = std::static_pointer_cast<CuesPlugin>(shared_from_this());
    engine_ = CuesEngine::create(pluginName(), std::static_pointer_cast<CuesEngineHost>(self));
    navigation_ = CueListNavigation::create(engine_);
    optionsHost_ = std::make_shared<CuesPluginOptionsHost>(self);
    options_ = std::make_shared<CuesPluginOptions>(optionsHost_);
    _makeItems();
    setContentView(panel_.setUp(items_));
    _makeOutline();
    _buildCuesMenu();
    _observeEngine();
    _reloadButtonImages();
    _showSliderSpan();
    // From here on the control tick reaches the list.
    engine_->joinRegistry();
    // Comes after the items, the engine and the navigation exist, since the description is handed
    // to each of them and isn't picked up later.
    pushUIItemDescriptionToItems(uiItemDescription());
    updateLabelText();
}

void CuesPlugin::_makeItems()
{
    const std::weak_ptr<CuesPlugin> weak = std::static_pointer_cast<CuesPlugin>(shared_from_this());
    // Wraps a member function as an item action. The plugin owns the items, so the closure holds
    // it weakly to avoid a cycle, and an action arriving after deletion does nothing.
    const auto act = [weak](void (CuesPlugin::*fn)()) {
        return PLUIAction([weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                ((*p).*fn)();
        });
    };
    // Type 1 is given to Pause and Loop, whose boolValue() is read back as a state; the buttons
    // that only trigger something get type 0.
    const auto button = [](const QString& title, qint64 type) {
        auto b = ButtonUIObject::create();
        b->setButtonType(type);
        b->setTitle(title);
        return b;
    };
    items_.timeSlider = SliderUIObject::create();
    items_.timeSlider->setSliderName(QStringLiteral("Time"));
    // SMPTE at 30 is only the starting display; _showSettings replaces both with the engine's time
    // mode and frame rate.
    items_.timeSlider->setSMPTEMode(true);
    items_.timeSlider->setSMPTEFPS(30);
    items_.timeSlider->setAction(act(&CuesPlugin::timeSliderUsed));
    items_.pauseButton = button(QStringLiteral("Pause"), 1);
    items_.pauseButton->setTitle2(QStringLiteral("Play"));
    items_.pauseButton->setAction(act(&CuesPlugin::pauseButtonUsed));
    items_.syncButton = button(QStringLiteral("<<"), 0);
    items_.syncButton->setAction(act(&CuesPlugin::syncButtonUsed));
    items_.prevCueButton = button(QStringLiteral("Prev"), 0);
    items_.prevCueButton->setAction(act(&CuesPlugin::prevCueButtonUsed));
    items_.nextCueButton = button(QStringLiteral("Next"), 0);
    items_.nextCueButton->setAction(act(&CuesPlugin::nextCueButtonUsed));
    items_.randCueButton = button(QStringLiteral("Rand"), 0);
    items_.randCueButton->setAction(act(&CuesPlugin::randCueButtonUsed));
    items_.loopButton = button(QStringLiteral("Loop"), 1);
    // Loop mode 2 shows as on and any other mode as off; loopButtonUsed writes back 2 or 1.
    items_.loopButton->setBoolValue(engine_->loopMode() == 2, false);
    items_.loopButton->setAction(act(&CuesPlugin::loopButtonUsed));

    items_.timeSyncPicker = PopUpButtonUIObject::create();
    items_.timeSyncPicker->setAction(act(&CuesPlugin::timeSyncPickerUsed));
    _showTimeSyncMenu();

    items_.localPreset = LocalPresetUIObject::create();
    items_.localPreset->setTriggerOnMain(true);
    // The preset item belongs to the plugin and reaches it through a weak target. The key it is
    // added under must be the one prepareToBeDeleted removes.
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<CuesPlugin>>(std::static_pointer_cast<CuesPlugin>(shared_from_this()));
    items_.localPreset->addPresetTarget(localPresetTarget_, kPresetKey);
    items_.localPreset->setPresetTypeString(QStringLiteral("CUE"));
}

void CuesPlugin::_makeOutline()
{
    // The host comes before the controller, which takes a reference to it and must not outlive it.
    // attach() then gives the host its way back to the controller, and prepareToBeDeleted cuts
    // that link again.
    outlineHost_ = std::make_unique<CuesPluginOutlineHost>(engine_, std::static_pointer_cast<CuesPlugin>(shared_from_this()));
    outline_ = std::make_unique<CuesOutlineController>(*outlineHost_, panel_.outlineSlot);
    outlineHost_->attach(outline_.get());
    panel_.setOutlineView(outline_->view());
    outline_->reloadOutline();
}

void CuesPlugin::_buildCuesMenu()
{
    QMenu* menu = panel_.cuesMenu;
    if (!menu)
        return;
    const std::weak_ptr<CuesPlugin> weak = std::static_pointer_cast<CuesPlugin>(shared_from_this());
    QAction* exportAction = menu->addAction(QStringLiteral("Export CSV..."));
    exportAction->setObjectName(QStringLiteral("exportCSV"));
    // With the menu as context object the connection ends when the menu is destroyed, and the weak
    // pointer covers a menu that is still there after the plugin has gone.
    QObject::connect(exportAction, &QAction::triggered, menu, [weak] {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->exportCSVUsed();
    });
    QAction* importAction = menu->addAction(QStringLiteral("Import CSV..."));
    importAction->setObjectName(QStringLiteral("importCSV"));
    QObject::connect(importAction, &QAction::triggered, menu, [weak] {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->importCSVUsed();
    });
}

void CuesPlugin::_reloadButtonImages()
{
    // The buttons draw their titles in the theme's button colours: a theme change redraws them.
    for (PLUIObjectControl* c : panel_.controls())
        if (c)
            c->setSpritesNeedUpdate(true);
}

void CuesPlugin::_observeEngine()
{
    const std::weak_ptr<CuesPlugin> weak = std::static_pointer_cast<CuesPlugin>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    // Registers one observer and keeps its token in engineTokens_ until prepareToBeDeleted clears
    // the list. The bare `this` is used only while registering; the stored callback holds the weak
    // pointer alone.
    const auto onMain = [&center, weak, this](const QString& name, const void* object, void (CuesPlugin::*fn)()) {
        engineTokens_.emplace_back(PLObserverToken(center.addMainThreadObserver(name, object, [weak, fn](const PLNotification&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                ((*p).*fn)();
        })));
    };
    // These four name this engine as sender, so other cue lists' changes don't refresh this panel.
    // The three after them pass null, because clocks, timecode sources and button images concern
    // all lists.
    onMain(CuesEngineNotifications::UpdateLabels, engine_.get(), &CuesPlugin::updateLabelText);
    onMain(CuesEngineNotifications::PauseChanged, engine_.get(), &CuesPlugin::_showPausedState);
    onMain(CuesEngineNotifications::SettingsChanged, engine_.get(), &CuesPlugin::_showSettings);
    onMain(CuesEngineNotifications::SliderChanged, engine_.get(), &CuesPlugin::_showSliderSpan);
    onMain(QString::fromLatin1(kReloadCuesButtonImagesNotification), nullptr, &CuesPlugin::_reloadButtonImages);
    onMain(PLClockPluginsChangedNotificationName, nullptr, &CuesPlugin::_showTimeSyncMenu);
    onMain(PLTimecodePluginsChangedNotification, nullptr, &CuesPlugin::_showTimeSyncMenu);

    // The slider follows the time line at the panel's own pace, not the tick's; never while the
    // performer holds it.
    auto* timer = new QTimer(panel_.timeSlider);
    // 33 ms is about 30 updates a second. The timer is a child of the slider widget and goes with
    // it.
    timer->setInterval(33);
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        if (const auto p = weak.lock(); p && !p->deleted() && p->engine_)
            p->_showTime(p->engine_->currentTime());
    });
    timer->start();
}

void CuesPlugin::_showTime(double t)
{
    const auto slider = items_.timeSlider;
    // An unchanged time is skipped, so a paused list doesn't set its slider 30 times a second.
    if (slider && !slider->skipReceivedValBecauseMouseDown() && slider->rangedValue() != t)
        slider->setValueWithRangedValue(t, false);
}

void CuesPlugin::_showPausedState()
{
    if (items_.pauseButton && engine_)
        items_.pauseButton->setBoolValue(engine_->paused(), false);
}

void CuesPlugin::_showSettings()
{
    if (!engine_)
        return;
    if (items_.loopButton)
        items_.loopButton->setBoolValue(engine_->loopMode() == 2, false);
    if (const auto slider = items_.timeSlider) {
        // Only the SMPTE mode switches the slider to timecode; the frame rate is passed on in the
        // other modes too, ready for a switch.
        const std::int64_t mode = engine_->timeSignatureMode();
        slider->setSMPTEMode(mode == CuesEngine::TimeModeSMPTE);
        slider->setSMPTEFPS(engine_->displayFPS());
    }
    if (items_.syncButton)
        items_.syncButton->setTitle(engine_->timeCodeClockReceiverMode() == 0 ? QStringLiteral("<<") : QStringLiteral("Sync"));
    // Both the span and the labels depend on the settings just applied, so they are refreshed here
    // and callers need only this one method.
    _showSliderSpan();
    updateLabelText();
}

// The slider spans the list (its start time to its end) with a mark at every cue time when the
// engine asks for marks.
void CuesPlugin::_showSliderSpan()
{
    const auto slider = items_.timeSlider;
    if (!slider || !engine_)
        return;
    const double lo = engine_->sliderMinRange();
    // The end is kept at least 0.001 above the start so that the slider never has an empty range:
    // a list from 5 to 5 gives 5 to 5.001.
    const double hi = std::max(engine_->sliderMaxRange(), lo + 1e-3);
    if (slider->minRange() != lo)
        slider->setMinRange(lo);
    if (slider->maxRange() != hi)
        slider->setMaxRange(hi);
    // Marks are rebuilt from nothing on each call; adding without deleting would pile up old
    // marks. With marks turned off the slider is left bare.
    slider->deleteAllMarks();
    if (engine_->autoSliderMarks())
        for (const double t : engine_->sliderMarkValues())
            slider->createMarkWithRangedValue(t);
    // Set after the range, so that the handle is placed for the current time within the new span.
    slider->setValueWithRangedValue(engine_->currentTime(), false);
}

void CuesPlugin::_showTimeSyncMenu()
{
    const auto picker = items_.timeSyncPicker;
    const auto receiver = engine_ ? engine_->clockReceiver() : nullptr;
    if (!picker || !receiver)
        return;
    // The receiver holds the choice and the picker mirrors it. The menu is rebuilt before it is
    // copied, and the selection is then made by title, since positions shift when clocks or
    // timecode sources come and go.
    receiver->reloadMenu();
    picker->updateButtonMenuRepWithContentsOfMenuRep(receiver->menuRep());
    picker->selectItemWithTitle(receiver->selectedTitle(), false);
}

void CuesPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Observers go first so that no notification runs into a half-dismantled list. The options,
    // outline and navigation follow while the engine they reach still works; the engine and then
    // the items come after the base class.
    engineTokens_.clear();
    if (options_)
        options_->setInspectedAndInspect(false);
    // Changes the engine makes while it is torn down then no longer reach the outline controller
    // through this host.
    if (outlineHost_)
        outlineHost_->attach(nullptr);
    if (navigation_)
        navigation_->prepareToBeDeleted();
    if (items_.localPreset)
        items_.localPreset->removePresetTargetForKey(kPresetKey);
    PLPlugin::prepareToBeDeleted();
    // Leaves the tick's registry, tears down its receivers, targets and cues, and removes
    // "/<name>".
    if (engine_)
        engine_->prepareToBeDeleted();
    for (const auto& item : std::initializer_list<std::shared_ptr<PLUIObject>>{
             items_.timeSlider, items_.pauseButton, items_.syncButton, items_.prevCueButton, items_.nextCueButton,
             items_.randCueButton, items_.loopButton, items_.timeSyncPicker, items_.localPreset})
        if (item)
            item->prepareToBeDeleted();
}

// ---------------------------------------------------------------- names, inspection

void CuesPlugin::setPluginName(const QString& name)
{
    setPluginNameMovingAddresses(name);
}

void CuesPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    for (const auto& item : std::initializer_list<std::shared_ptr<PLUIObject>>{
             items_.timeSlider, items_.pauseButton, items_.syncButton, items_.prevCueButton, items_.nextCueButton,
             items_.randCueButton, items_.loopButton, items_.timeSyncPicker, items_.localPreset})
        if (item)
            item->setUIItemDescription(description);
    // The engine's clock receiver and cues aren't among the panel's items, so they are told
    // separately, as are the navigation receivers below.
    if (engine_) {
        if (const auto receiver = engine_->clockReceiver())
            receiver->setUIItemDescription(description);
        for (const auto& cue : engine_->cues())
            cue->setUIItemDescription(description);
    }
    for (const auto& [key, receiver] : _navigationReceivers())
        if (receiver)
            receiver->setReceiverDescription(description);
}

void CuesPlugin::cuesPluginRefreshInspector()
{
    refreshInspectorIfInspected();
    // The options inspector exists while the options are inspected.
    if (options_ && options_->inspected())
        if (const auto insp = CuesPluginOptions::optionsInspector())
            insp->setTablesNeedRefresh(true);
}

void CuesPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    // A late call after deletion must not inspect the options again, which prepareToBeDeleted has
    // closed.
    if (options_ && !deleted())
        options_->setInspectedAndInspect(inspected);
}

// ---------------------------------------------------------------- snapshots

namespace {
// Keys under which item states are stored in presets; renaming one makes existing presets lose
// that entry. The loop button and the sync picker have no key, because they are shown from the
// engine's state after a load.
const char* const kItemKeys[] = {"timeSlider", "syncButton", "pauseButton", "nextCueButton", "prevCueButton", "randCueButton"};
} // namespace

QList<std::pair<QString, std::shared_ptr<PLUIObject>>> CuesPlugin::_snapshotItems() const
{
    // Must keep the order and length of kItemKeys: the loop pairs the two by position, and a key
    // without an item would read past the end of this array.
    const std::shared_ptr<PLUIObject> items[] = {items_.timeSlider, items_.syncButton, items_.pauseButton,
                                                 items_.nextCueButton, items_.prevCueButton, items_.randCueButton};
    QList<std::pair<QString, std::shared_ptr<PLUIObject>>> out;
    for (size_t i = 0; i < std::size(kItemKeys); ++i)
        out.append({QString::fromLatin1(kItemKeys[i]), items[i]});
    return out;
}

QList<std::pair<QString, std::shared_ptr<PLNodeReceiver>>> CuesPlugin::_navigationReceivers() const
{
    if (!navigation_)
        return {};
    // The strings serve as snapshot keys too, so they have to stay as they are for stored presets
    // to load.
    return {{QStringLiteral("setByFloatReceiver"), navigation_->setByFloatReceiver()},
            {QStringLiteral("setByIndexReceiver"), navigation_->setByIndexReceiver()},
            {QStringLiteral("setByNameReceiver"), navigation_->setByNameReceiver()}};
}

QVariantMap CuesPlugin::createLocalPresetSnapshot() const
{
    if (deleted() || !engine_)
        return {};
    // The engine's entries form the base; an item or receiver stored under the same key would
    // replace the engine's value.
    QVariantMap s = engine_->createLocalPresetSnapshot();
    for (const auto& [key, item] : _snapshotItems())
        if (item)
            s.insert(key, item->createSnapshot());
    for (const auto& [key, receiver] : _navigationReceivers())
        if (receiver)
            s.insert(key, receiver->createSnapshot());
    return s;
}

void CuesPlugin::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || !engine_)
        return;
    // The earlier value is put back at the end instead of false, because loadSnapshot calls this
    // with the flag already on and needs it to stay on.
    const bool wasLoading = engine_->loadingPreset();
    engine_->setLoadingPreset(true);
    // The items first, without output; the previous-cue button with it, as stored lists expect.
    for (const auto& [key, item] : _snapshotItems())
        if (item && snapshot.value(key).typeId() == QMetaType::QVariantMap)
            item->loadSnapshot(snapshot.value(key).toMap(), key == QLatin1String("prevCueButton"));
    // The engine loads between the items and the navigation receivers. An entry that is missing or
    // isn't a map is skipped, leaving that item or receiver as it was.
    engine_->loadLocalPresetSnapshot(snapshot);
    for (const auto& [key, receiver] : _navigationReceivers())
        if (receiver && snapshot.value(key).typeId() == QMetaType::QVariantMap)
            receiver->loadSnapshot(snapshot.value(key).toMap());
    // Follows the engine's load, when the clock receiver holds the restored choice for the picker
    // to show.
    _showTimeSyncMenu();
    engine_->setLoadingPreset(wasLoading);
    // The restored pause button's state applies.
    if (items_.pauseButton)
        engine_->setPaused(items_.pauseButton->boolValue());
    // The loop button, time mode, sync title, slider span and labels all take the restored engine
    // state here.
    _showSettings();
}

QVariantMap CuesPlugin::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !engine_)
        return s;
    const QVariantMap local = createLocalPresetSnapshot();
    // The entries are merged at the top level, not nested, so loadSnapshot can hand the whole map
    // to loadLocalPresetSnapshot.
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        s.insert(it.key(), it.value());
    // Stored only here and left out of createLocalPresetSnapshot; otherwise each preset would
    // carry a copy of all the presets.
    if (items_.localPreset)
        s.insert(QStringLiteral("lclPrsts"), items_.localPreset->createSnapshot());
    return s;
}

void CuesPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted() || !engine_)
        return;
    engine_->setLoadingPreset(true);
    // Present data sources are removed before anything is loaded, and only if the snapshot brings
    // content. The flag is read from the map because restoreContent() is asked only after the base
    // class has loaded.
    if (snapshot.value(QStringLiteral("RestContent")).toBool())
        for (const auto& ds : engine_->dataSources())
            engine_->removeDataSource(ds);
    PLPlugin::loadSnapshot(snapshot);
    // A snapshot that keeps the content (a window-only restore) leaves the cues as they are.
    if (restoreContent()) {
        // The stored presets come back before the list's own content, so the content in the
        // snapshot is what remains in effect.
        if (items_.localPreset && snapshot.value(QStringLiteral("lclPrsts")).typeId() == QMetaType::QVariantMap)
            items_.localPreset->loadSnapshot(snapshot.value(QStringLiteral("lclPrsts")).toMap(), false);
        loadLocalPresetSnapshot(snapshot);
    }
    engine_->setLoadingPreset(false);
}

// ---------------------------------------------------------------- the panel's actions

double CuesPlugin::currentTime() const { return engine_ ? engine_->currentTime() : 0.0; }

bool CuesPlugin::paused() const { return engine_ && engine_->paused(); }

void CuesPlugin::timeSliderUsed()
{
    if (engine_ && items_.timeSlider)
        engine_->timeSliderUsed(items_.timeSlider->rangedValue());
}

void CuesPlugin::pauseButtonUsed()
{
    if (engine_ && items_.pauseButton)
        engine_->setPaused(items_.pauseButton->boolValue());
}

void CuesPlugin::syncButtonUsed()
{
    if (engine_)
        engine_->syncButtonUsed();
}

void CuesPlugin::prevCueButtonUsed()
{
    if (navigation_)
        navigation_->jumpToPreviousCue();
}

void CuesPlugin::nextCueButtonUsed()
{
    if (navigation_)
        navigation_->jumpToNextCue();
}

void CuesPlugin::randCueButtonUsed()
{
    if (navigation_)
        navigation_->jumpToRandomCue();
}

void CuesPlugin::loopButtonUsed()
{
    if (engine_ && items_.loopButton)
        engine_->setLoopMode(items_.loopButton->boolValue() ? 2 : 1);
}

void CuesPlugin::timeSyncPickerUsed()
{
    const auto picker = items_.timeSyncPicker;
    const auto receiver = engine_ ? engine_->clockReceiver() : nullptr;
    if (!picker || !receiver)
        return;
    // Here the user's pick goes from the picker to the receiver, the reverse of _showTimeSyncMenu.
    // The settings are shown again because the sync button's title depends on the receiver's mode.
    receiver->selectItemWithTitle(picker->titleOfSelectedItem(), true);
    _showSettings();
}

void CuesPlugin::updateLabelText()
{
    if (!engine_)
        return;
    if (!isMainThread()) {
        // Callers on other threads share one queued update: exchange() returns the earlier value,
        // so the first caller queues the call and the others leave until it has run.
        if (labelUpdateQueued_.exchange(true))
            return;
        const std::weak_ptr<CuesPlugin> weak = std::static_pointer_cast<CuesPlugin>(shared_from_this());
        runOnMain([weak] {
            if (const auto p = weak.lock()) {
                // Cleared before the labels are read, so a change arriving during the update
                // queues another one and isn't lost.
                p->labelUpdateQueued_.store(false);
                if (!p->deleted())
                    p->updateLabelText();
            }
        });
        return;
    }
    const CuesEngine& e = *engine_;
    // The label text is computed from plain copies of the engine's values, so cueTimeLabelText
    // needs no engine.
    CueTimeSettings settings;
    settings.timeSignatureMode = int(e.timeSignatureMode());
    settings.displayFPS = e.displayFPS();
    settings.beatsPerMeasure = e.clockBeatsPerMeasure();
    settings.divisions = e.clockDivisions();
    settings.syncSourceMode = int(e.timeCodeClockReceiverMode());
    CueTimeLabelState state;
    state.timeDisplayMode = int(e.timeDisplayMode());
    state.sliderValue = e.currentTime();
    state.sliderMaxRange = e.sliderMaxRange();
    state.envelopeUpperEnd = e.envelopeMax();
    state.pauseOn = e.paused();
    state.slaveToSync = e.slaveToSync();
    state.sourceSyncTime = e.sourceSyncTime();
    state.syncOffset = e.syncOffset();
    state.syncTime = e.syncTime();
    state.loopMode = int(e.loopMode());
    state.currentCueStartTime = e.currentCueStartTime();
    state.nextCueStartTime = e.nextCueStartTime();
    panel_.showLabels(e.descriptionTextString(), cueTimeLabelText(settings, state).text);
}


// ---------------------------------------------------------------- the engine's host

QStringList CuesPlugin::cuesLayerNames() const
{
    QStringList names;
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas)
        return names;
    // Entries of the array that aren't a Layer fail the cast and are left out.
    for (const auto& item : canvas->flatLayerArray())
        if (const auto layer = std::dynamic_pointer_cast<Layer>(item))
            names.append(layer->layerName());
    return names;
}

bool CuesPlugin::cuesLayerExists(const QString& layerName) const
{
    Canvas* canvas = Canvas::mainCanvas();
    return canvas && std::dynamic_pointer_cast<Layer>(canvas->findNonGroupNamed(layerName)) != nullptr;
}

void CuesPlugin::cuesLoadFileOnLayer(const QString& layerName, const QString& filePath)
{
    // The layer is looked up when the closure runs, so one renamed or removed in between is passed
    // over quietly. Names are captured by value and the plugin isn't captured, so it may be gone
    // by then.
    runOnMain([layerName, filePath] {
        Canvas* canvas = Canvas::mainCanvas();
        const auto layer = canvas ? std::dynamic_pointer_cast<Layer>(canvas->findNonGroupNamed(layerName)) : nullptr;
        if (!layer)
            return;
        const auto file = PLFile::fileAtPath(filePath);
        if (!file) {
            PLLog("err: cue list couldn't open %s for layer %s", qPrintable(filePath), qPrintable(layerName));
            return;
        }
        layer->loadFile(file, true);
    }, true);
}

void CuesPlugin::cuesEjectLayer(const QString& layerName)
{
    runOnMain([layerName] {
        Canvas* canvas = Canvas::mainCanvas();
        // Canvas, layer, source controller and player are checked in turn; if one is missing there
        // is nothing to eject.
        const auto layer = canvas ? std::dynamic_pointer_cast<Layer>(canvas->findNonGroupNamed(layerName)) : nullptr;
        const auto src = layer ? layer->srcController() : nullptr;
        if (const auto player = src ? src->filePlayer() : nullptr)
            player->ejectButtonUsed();
    }, true);
}

QString CuesPlugin::cuesSettledFilePathOnLayer(const QString& layerName) const
{
    Canvas* canvas = Canvas::mainCanvas();
    const auto layer = canvas ? std::dynamic_pointer_cast<Layer>(canvas->findNonGroupNamed(layerName)) : nullptr;
    const auto src = layer ? layer->srcController() : nullptr;
    const auto player = src ? src->filePlayer() : nullptr;
    const auto file = player ? player->settledFile() : nullptr;
    // An empty string stands for each way of having no file: no canvas, no such layer, no player
    // or nothing settled.
    return file ? file->filePath() : QString();
}

std::optional<CuesEngineHost::ClockTempo> CuesPlugin::cuesClockTempoNamed(const QString& clockName) const
{
    const auto clock = ClockPlugin::findClockNamed(clockName);
    const auto ds = clock ? clock->clockDS() : nullptr;
    // An unknown clock and a clock without a data source both give no tempo, so the engine never
    // sees a half-filled one.
    if (!ds)
        return std::nullopt;
    ClockTempo tempo;
    tempo.beatsPerMeasure = int(ds->beatsPerMeasure());
    tempo.divisions = int(ds->divisions());
    tempo.measureDuration = ds->measureDuration();
    return tempo;
}

// ---------------------------------------------------------------- CSV

void CuesPlugin::exportCSVUsed()
{
    // Without a menu button the dialog gets no parent window and still runs.
    if (!deleted())
        CuesPluginOptionsInspector::runExportDialog(panel_.cuesMenuButton ? panel_.cuesMenuButton->window() : nullptr, optionsHost_);
}

void CuesPlugin::importCSVUsed()
{
    if (!deleted())
        CuesPluginOptionsInspector::runImportDialog(panel_.cuesMenuButton ? panel_.cuesMenuButton->window() : nullptr, optionsHost_);
}

void CuesPlugin::importCuesFromTextFileAtPath(const QString& path)
{
    if (deleted() || !engine_ || path.isEmpty())
        return;
    PLError error;
    // Reading the file and changing the list are separate steps: cues stay untouched until the
    // user agrees.
    auto read = CueListCSV::importCuesFromTextFileAtPath(*engine_, path, &error);
    if (!read) {
        if (!PLWillFullscreenHideAModal())
            PLRunAlertPanel(CueListCSV::errorAlertTitle(), error.localizedDescription().isEmpty() ? CueListCSV::noCuesMessage()
                                                                                                : error.localizedDescription());
        return;
    }
    // Shared because std::function needs a copyable closure, and because the answer may come long
    // after this method has returned; the read cues live as long as the question.
    auto import = std::make_shared<CueListCSVImport>(std::move(*read));
    const std::weak_ptr<CuesPlugin> weak = std::static_pointer_cast<CuesPlugin>(shared_from_this());
    askToReplaceCues(import->cueCount(), [weak, import](bool replace) {
        const auto p = weak.lock();
        // Refusal, displacement by a newer import and a plugin deleted meanwhile all end in
        // cancelImport, so an import that was read is either cancelled or applied.
        if (!replace || !p || p->deleted() || !p->engine_) {
            CueListCSV::cancelImport(*import);
            return;
        }
        CueListCSV::applyImport(*p->engine_, *import);
        // Brings the slider's span, its marks and the labels in line with the replaced list.
        p->_showSettings();
    });
}
