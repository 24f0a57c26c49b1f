/*
 * Drives the opacity, and on request the volume, of two layers from one crossfader. Cut sets the
 * slider directly, while Fade and Auto Fade go through startFadeTo(), whose timer feeds the slider
 * one position per tick. The slider's action, crossfadeSliderUsed(), evaluates both curves at the
 * new position, writes the results to the layers and publishes them. Creation takes two steps,
 * because the callbacks need a weak pointer that exists only once a shared_ptr owns the mixer.
 * While a preset is loading, preventFade_ holds back both the crossfade and Auto Fade.
 */
#include "plugins/timing/TwoChannelMixer.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/timing/TCMOptionsController.h"
#include "plugins/timing/TCMOptionsInsp.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

// Serves as base plugin name, preset type and preset target key; teardown removes the target under
// this same key.
const QString kTarget = QStringLiteral("TCM");
const QString kPresetStart = QStringLiteral("PresetStartNotification");
const QString kPresetDone = QStringLiteral("PresetDoneNotification");

double steadySeconds()
{
    // The timer starts on the first call, so the value means nothing by itself; only differences
    // between two calls do. It doesn't jump when the wall clock is changed.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(started.nsecsElapsed()) / 1e9;
}

QVariantMap mapAt(const QVariantMap& s, const char* key)
{
    const QVariant v = s.value(QLatin1String(key));
    // A missing key or a value of another type gives an empty map, so the loaders below needn't
    // check types themselves.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

PLButton* makeToggle(const QString& title, const char* name, QWidget* parent)
{
    auto* b = new PLButton(parent);
    b->setButtonType(1);
    b->setTitle(title);
    b->setTitle2(title);
    b->setObjectName(QLatin1String(name));
    // The button actions stop and start a QTimer, which Qt allows only on the timer's own thread.
    b->setTriggerOnMain(true);
    b->setMinimumSize(60, 24);
    return b;
}

} // namespace

// ---------------------------------------------------------------- class level

void TwoChannelMixer::classSetUp()
{
    PLPlugin::classSetUp();
    TCMOptionsController::classSetUp();
    // The factory goes through create(), since a bare constructor call would leave out
    // _finishCreation() and give a mixer without actions, taps or a name.
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(TwoChannelMixer::create()); });
}

// ---------------------------------------------------------------- life

TwoChannelMixer::Ptr TwoChannelMixer::create()
{
    // The constructor is protected, which rules out make_shared. The shared_ptr must exist before
    // _finishCreation(), which calls shared_from_this().
    Ptr mixer(new TwoChannelMixer);
    mixer->_finishCreation();
    return mixer;
}

// Builds only what needs no pointer back to the mixer: widgets, options and curves. Callbacks,
// taps and observers wait for _finishCreation().
TwoChannelMixer::TwoChannelMixer()
{
    setInspectButtonVisibility(true);
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(6, 6, 6, 6);
    // The controls are children of the view and are deleted with it; the QPointer members then
    // turn null, which is why later methods test them.
    crossfadeSlider_ = new PLSliderControl(view);
    crossfadeSlider_->setObjectName(QStringLiteral("crossfadeSlider"));
    crossfadeSlider_->setSliderName(QStringLiteral("Crossfader"));
    crossfadeSlider_->setMinimumSize(200, 24);
    grid->addWidget(crossfadeSlider_, 0, 0, 1, 3);
    leftLayerButton_ = new PLPopUpButton(view);
    leftLayerButton_->setObjectName(QStringLiteral("leftLayerButton"));
    leftLayerButton_->setMinimumSize(100, 24);
    rightLayerButton_ = new PLPopUpButton(view);
    rightLayerButton_->setObjectName(QStringLiteral("rightLayerButton"));
    rightLayerButton_->setMinimumSize(100, 24);
    grid->addWidget(leftLayerButton_, 1, 0);
    grid->addWidget(rightLayerButton_, 1, 2);
    cutButton_ = makeToggle(QStringLiteral("Cut"), "cutButton", view);
    fadeButton_ = makeToggle(QStringLiteral("Fade"), "fadeButton", view);
    autoFadeButton_ = makeToggle(QStringLiteral("Auto Fade"), "autoFadeButton", view);
    grid->addWidget(cutButton_, 2, 0);
    grid->addWidget(fadeButton_, 2, 1);
    grid->addWidget(autoFadeButton_, 2, 2);
    localPresetView_ = new LocalPresetUIObjectControl(view);
    localPresetView_->setObjectName(QStringLiteral("localPresetControl"));
    localPresetView_->setFixedHeight(20);
    grid->addWidget(localPresetView_, 3, 0, 1, 3);
    setContentView(view);

    // The mark at the middle, where Cut and Fade change sides.
    crossfadeSlider_->createMarkWithRangedValue(0.5);
    optionsController_ = TCMOptionsController::create();
    // The left layer alone at 0, the right alone at 1; drawn in the system's orange and blue.
    leftFadeCurve_ = PLWaveform::create();
    leftFadeCurve_->addNodeAtPoint(QPointF(0.0, 1.0));
    leftFadeCurve_->addNodeAtPoint(QPointF(1.0, 0.0));
    leftFadeCurve_->setStrokeColor(QColor(255, 149, 0));
    rightFadeCurve_ = PLWaveform::create();
    rightFadeCurve_->addNodeAtPoint(QPointF(0.0, 0.0));
    rightFadeCurve_->addNodeAtPoint(QPointF(1.0, 1.0));
    rightFadeCurve_->setStrokeColor(QColor(0, 122, 255));
}

TwoChannelMixer::~TwoChannelMixer()
{
    // The name is read before teardown, so that removing the folder doesn't depend on what
    // teardown leaves behind.
    const QString name = pluginName();
    // Covers a mixer released without an explicit teardown. Inside a destructor the virtual call
    // reaches this class's version, not one of a subclass.
    if (!deleted())
        prepareToBeDeleted();
    TwoChannelMixerNodes::removeFolder(name);
}

void TwoChannelMixer::_finishCreation()
{
    const auto self = std::static_pointer_cast<TwoChannelMixer>(shared_from_this());
    // Callbacks capture this weak pointer: a strong one would let a control or observer keep the
    // mixer alive, and a late call after its end finds null and does nothing.
    const std::weak_ptr<TwoChannelMixer> weak = self;
    optionsController_->setTcm(self);

    localPresetItem_ = LocalPresetUIObject::create();
    localPresetItem_->setTriggerOnMain(true);
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<TwoChannelMixer>>(self);
    localPresetItem_->addPresetTarget(localPresetTarget_, kTarget);
    localPresetItem_->setPresetTypeString(kTarget);
    if (localPresetView_)
        localPresetItem_->addView(localPresetView_);

    crossfadeSlider_->setDelegate(std::static_pointer_cast<PLSliderDelegateProtocol>(self));
    crossfadeSlider_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->crossfadeSliderUsed();
    });
    // The number is the `which` of cutFadeButtonUsed(): 0 for Cut, 1 for Fade.
    for (auto [button, which] : {std::pair{cutButton_.data(), 0}, {fadeButton_.data(), 1}}) {
        button->setAction([weak, which](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto m = weak.lock())
                m->cutFadeButtonUsed(which);
        });
        // Both buttons share the slider's path rule, so neither can be driven by the crossfader's
        // own output. Once the mixer is gone, any path is accepted.
        if (const auto item = std::dynamic_pointer_cast<ButtonUIObject>(button->buttonUIObject()))
            item->setReceiverPathCheck([weak](const QString& path) {
                const auto m = weak.lock();
                return !m || m->isReceiverPathSafeForButton(path);
            });
    }
    autoFadeButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->autoFadeToggleUsed();
    });

    setBasePluginName(kTarget);
    // Naming also creates the published nodes and the slider's drag sources, through
    // setPluginName() and createDataSources().
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));

    // The pairs hold the addresses of the tap members, so the assignment in the loop fills
    // leftTap_ and rightTap_ themselves.
    for (auto [tap, button] : {std::pair{&leftTap_, leftLayerButton_.data()}, {&rightTap_, rightLayerButton_.data()}}) {
        *tap = PLTapReceive::create(QString());
        (*tap)->setPopUpButtonMode(2 | 8);
        (*tap)->setPopUpButton(button->myObject());
    }

    // Called once by hand so that the layer observer matches the button's initial state.
    autoFadeToggleUsed();
    auto& center = NotificationCenter::defaultCenter();
    presetStartObserver_ = PLObserverToken(center.addObserver(kPresetStart, nullptr, [weak](const PLNotification&) {
        if (const auto m = weak.lock())
            m->presetStartNotification();
    }));
    presetDoneObserver_ = PLObserverToken(center.addObserver(kPresetDone, nullptr, [weak](const PLNotification&) {
        if (const auto m = weak.lock())
            m->presetDoneNotification();
    }));
}

void TwoChannelMixer::prepareToBeDeleted()
{
    // Makes a repeated call do nothing, so an owner's explicit teardown and the destructor can
    // both lead here.
    if (deleted())
        return;
    // The observers go first, so that no notification can start a fade while the parts below are
    // being taken down.
    layerTriggerObserver_.reset();
    presetStartObserver_.reset();
    presetDoneObserver_.reset();
    fade_.stop();
    if (fadeTimer_) {
        fadeTimer_->stop();
        // The timer has no Qt parent, so nothing else deletes it. Setting the pointer to null
        // keeps the tests in the other methods valid.
        delete fadeTimer_;
        fadeTimer_ = nullptr;
    }
    for (const auto& tap : {leftTap_, rightTap_})
        if (tap)
            tap->prepareToBeDeleted();
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{crossfadeSlider_.data(), leftLayerButton_.data(),
                                                                         rightLayerButton_.data(), cutButton_.data(),
                                                                         fadeButton_.data(), autoFadeButton_.data()})
        if (c)
            c->prepareToBeDeleted();
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kTarget);
        localPresetItem_->prepareToBeDeleted();
    }
    if (optionsController_) {
        // The inspector lets go of the options before they are torn down, so it isn't left showing
        // dead ones.
        TCMOptionsController::uninspectThisObject(optionsController_);
        optionsController_->prepareToBeDeleted();
    }
    for (const auto& curve : {leftFadeCurve_, rightFadeCurve_})
        if (curve)
            curve->prepareToBeDeleted();
    // The base class comes last, after the parts this class added.
    PLPlugin::prepareToBeDeleted();
}

void TwoChannelMixer::detachCurvesFromViews()
{
    for (const auto& curve : {leftFadeCurve_, rightFadeCurve_})
        if (curve)
            curve->setSpriteManager(nullptr);
}

// ---------------------------------------------------------------- names, inspection, labels

void TwoChannelMixer::createDataSources()
{
    const QString name = pluginName();
    nodes_.create(name);
    // For a mixer named "TCM" this is "/TCM/crossfader". The name is part of the address, so the
    // drag sources must be rebuilt after each renaming.
    const QString address = QStringLiteral("/%1/crossfader").arg(name);
    QVariantMap floatSnap = FloatNodeReceiver::createGenericSnapshot();
    floatSnap.insert(QStringLiteral("src"), address);
    QVariantMap boolSnap = BoolNodeReceiver::createGenericValFromInputSnapshot();
    boolSnap.insert(QStringLiteral("src"), address);
    if (crossfadeSlider_)
        if (const auto item = std::dynamic_pointer_cast<PLUIObject>(crossfadeSlider_->sliderUIObject())) {
            // The same address is offered in two forms, so that a drag from the slider can make
            // either a float or a bool receiver.
            item->setDSDragSourceSnapshot(floatSnap, QStringLiteral("FloatNodeReceiver"));
            item->setDSDragSourceSnapshot(boolSnap, QStringLiteral("BoolNodeReceiver"));
        }
}

void TwoChannelMixer::setPluginName(const QString& name)
{
    const QString old = pluginName();
    PLPlugin::setPluginName(name);
    // The name is read back rather than taken from the argument, so the folder follows whatever
    // the base class has stored.
    const QString now = pluginName();
    // On the first naming the old name is empty and there is no folder to rename. Otherwise the
    // folder moves before createDataSources() works with the new name.
    if (!old.isEmpty() && old != now)
        TwoChannelMixerNodes::renameFolder(old, now);
    createDataSources();
    OSCAddressSpaceMenu::refreshMenu();
}

void TwoChannelMixer::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (!optionsController_)
        return;
    if (inspected)
        TCMOptionsController::inspectThisObject(optionsController_);
    else
        TCMOptionsController::uninspectThisObject(optionsController_);
}

void TwoChannelMixer::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(description);
    if (crossfadeSlider_)
        crossfadeSlider_->setUIItemDescription(description);
    for (PLButton* b : {cutButton_.data(), fadeButton_.data(), autoFadeButton_.data()})
        if (b)
            b->setUIItemDescription(description);
    // The two pop-ups get a suffix because they would otherwise carry the same text: "Mixer"
    // becomes "Mixer -> Left Layer" here.
    if (leftLayerButton_)
        leftLayerButton_->setUIItemDescription(QStringLiteral("%1 -> Left Layer").arg(description));
    if (rightLayerButton_)
        rightLayerButton_->setUIItemDescription(QStringLiteral("%1 -> Right Layer").arg(description));
}

bool TwoChannelMixer::isReceiverPathSafe(PLNodeReceiver*, const QString& path, SliderUIObjectProtocol*)
{
    return isReceiverPathSafeForButton(path);
}

bool TwoChannelMixer::isReceiverPathSafeForButton(const QString& path) const
{
    // A null path names no source, so there is nothing to refuse.
    if (path.isNull() || deleted())
        return true;
    const QString own = nodes_.crossfadeAddress();
    // A control that followed this address would get back each position it had just caused to be
    // published, closing a loop.
    return own.isNull() || path != own;
}

// ---------------------------------------------------------------- layers

std::shared_ptr<Layer> TwoChannelMixer::_layerOf(const std::shared_ptr<PLTapReceive>& tap) const
{
    const auto send = tap ? tap->sender() : nullptr;
    // Null when there is no tap, no connected sender, or an owner that isn't a Layer; _applySide()
    // then skips that side.
    return send ? std::dynamic_pointer_cast<Layer>(send->layerPtr()) : nullptr;
}

std::shared_ptr<Layer> TwoChannelMixer::leftLayer() const { return _layerOf(leftTap_); }
std::shared_ptr<Layer> TwoChannelMixer::rightLayer() const { return _layerOf(rightTap_); }

double TwoChannelMixer::crossfadeValue() const
{
    return crossfadeSlider_ ? crossfadeSlider_->doubleValue() : 0.0;
}

void TwoChannelMixer::_applySide(const std::shared_ptr<Layer>& layer, double opacity, bool audio) const
{
    if (!layer)
        return;
    const auto comp = layer->compController();
    const auto alpha = comp ? comp->alphaItem() : nullptr;
    if (!alpha)
        return;
    // Opacity is written before the audio checks, so a layer without a player or a volume slider
    // still fades visually.
    alpha->setDoubleValue(opacity, true);
    if (!audio)
        return;
    const auto src = layer->srcController();
    const auto player = src ? src->filePlayer() : nullptr;
    if (!player)
        return;
    const qint64 type = player->currentMediaSourceType();
    // Only these two source types have their volume moved; for the others the fade ends with the
    // opacity.
    if (type != 1 && type != 4)
        return;
    const auto audioCtl = player->audioController();
    const auto volume = audioCtl ? audioCtl->volumeSlider() : nullptr;
    // The slider's own limits are passed along, so the volume is worked out for its range rather
    // than for a fixed 0..1.
    if (volume)
        volume->setDoubleValue(TwoChannelMixerLaw::volumeFor(opacity, volume->minEnv(), volume->maxEnv()), true);
}

// ---------------------------------------------------------------- the crossfade

void TwoChannelMixer::crossfadeSliderUsed()
{
    PLSliderControl* slider = crossfadeSlider_.data();
    // During a preset load the slider may move without touching the layers. Both taps are
    // required, although either may be unconnected.
    if (preventFade_.load() || deleted() || !slider || !leftTap_ || !rightTap_)
        return;
    // The performer has taken the crossfader: the fade lets go of it.
    // (The timer stops at its next tick, finding no fade.)
    if (slider->mouseIsDown())
        fade_.stop();
    const bool audio = optionsController_ && optionsController_->audioFlag();
    const double x = slider->doubleValue();
    // Without curves the fade is linear: x = 0.25 gives 0.75 on the left and 0.25 on the right.
    const double left = leftFadeCurve_ ? leftFadeCurve_->evaluateAtTime(x) : 1.0 - x;
    const double right = rightFadeCurve_ ? rightFadeCurve_->evaluateAtTime(x) : x;
    _applySide(leftLayer(), left, audio);
    _applySide(rightLayer(), right, audio);
    nodes_.publish(x, left, right);
    // The exact middle counts as the right side. At x = 0.7 both buttons show on, so the next
    // press turns one off and sends the crossfader to 0.
    const bool high = x >= 0.5;
    for (PLButton* b : {cutButton_.data(), fadeButton_.data()})
        if (b)
            b->setBoolValue(high, false);
    if (optionsController_ && optionsController_->inspected())
        if (const auto insp = TCMOptionsController::sharedInspector())
            insp->setWaveformViewNeedsRefresh(true);
}

void TwoChannelMixer::cutFadeButtonUsed(int which)
{
    if (deleted() || !crossfadeSlider_)
        return;
    if (which == 0) {
        if (!cutButton_)
            return;
        // The fade ends before the jump, or its next tick would pull the slider back onto the
        // fade's path.
        fade_.stop();
        if (fadeTimer_)
            fadeTimer_->stop();
        // The action runs after the button has changed, so its new state names the side: on is 1,
        // off is 0.
        const double to = cutButton_->boolValue() ? 1.0 : 0.0;
        if (const auto item = std::dynamic_pointer_cast<SliderUIObject>(crossfadeSlider_->sliderUIObject()))
            item->setDoubleValue(to, true, true);
        else
            crossfadeSlider_->setDoubleValue(to, true);
        return;
    }
    if (fadeButton_)
        startFadeTo(fadeButton_->intValue() != 0 ? 1.0 : 0.0);
}

void TwoChannelMixer::autoFadeToggleUsed()
{
    // Dropping the old registration first means that repeated calls never leave two observers. It
    // is also all that switching off needs.
    layerTriggerObserver_.reset();
    if (deleted() || !autoFadeButton_ || autoFadeButton_->intValue() != 1)
        return;
    // Needs an owning shared_ptr, so this method can't be called from the constructor.
    const std::weak_ptr<TwoChannelMixer> weak = std::static_pointer_cast<TwoChannelMixer>(shared_from_this());
    layerTriggerObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        LayerTriggerNotification, nullptr, [weak](const PLNotification& n) {
            if (const auto m = weak.lock())
                m->layerTriggeredNotification(n.object);
        }));
}

void TwoChannelMixer::layerTriggeredNotification(const void* layer)
{
    // The layer pointer is only compared with the two picked layers, never followed, so its type
    // doesn't matter here.
    if (deleted() || preventFade_.load() || !layer)
        return;
    // The same layer on both sides fades to the left.
    if (const auto l = leftLayer(); l && l.get() == layer)
        startFadeTo(0.0);
    else if (const auto r = rightLayer(); r && r.get() == layer)
        startFadeTo(1.0);
}

// ---------------------------------------------------------------- timed fades

void TwoChannelMixer::setFadeDuration(double seconds)
{
    // NaN and infinity are ignored and the earlier duration stays. The timer reads the value at
    // each tick, so a change also affects a fade already running.
    if (std::isfinite(seconds))
        fadeDuration_.store(seconds);
}

double TwoChannelMixer::_now() const
{
    // startFadeTo() and fadeTimerCallback() both take their time from here; mixing two clocks
    // would make the elapsed time meaningless.
    return clock_ ? clock_() : steadySeconds();
}

void TwoChannelMixer::startFadeTo(std::optional<double> target)
{
    // The fade state and the timer are handled on main, so a call from another thread posts itself
    // there and returns before the fade has begun. The target is copied into the posted call.
    if (!isMainThread()) {
        const std::weak_ptr<TwoChannelMixer> weak = std::static_pointer_cast<TwoChannelMixer>(shared_from_this());
        runOnMain([weak, target] {
            if (const auto m = weak.lock())
                m->startFadeTo(target);
        });
        return;
    }
    if (deleted() || !crossfadeSlider_)
        return;
    // The fade sets out from the slider's present position, so one started in the middle of
    // another continues without a jump.
    fade_.start(crossfadeSlider_->doubleValue(), target, _now());
    // Made on first use and then kept. Creating it here, on main, makes its ticks arrive on main
    // too.
    if (!fadeTimer_) {
        fadeTimer_ = new QTimer;
        fadeTimer_->setTimerType(Qt::PreciseTimer);
        // Integer division gives 16 ms, slightly faster than 60 Hz. The fade's length doesn't
        // depend on it, as each step is worked out from the clock.
        fadeTimer_->setInterval(1000 / 60);
        const std::weak_ptr<TwoChannelMixer> weak = std::static_pointer_cast<TwoChannelMixer>(shared_from_this());
        QObject::connect(fadeTimer_, &QTimer::timeout, fadeTimer_, [weak] {
            if (const auto m = weak.lock())
                m->fadeTimerCallback();
        });
    }
    fadeTimer_->start();
}

void TwoChannelMixer::fadeTimerCallback()
{
    PLSliderControl* slider = crossfadeSlider_.data();
    if (deleted() || !slider) {
        if (fadeTimer_)
            fadeTimer_->stop();
        return;
    }
    const auto step = fade_.step(_now(), fadeDuration(), slider->minEnv(), slider->maxEnv());
    // No step means that the fade was stopped elsewhere, for instance by the mouse in
    // crossfadeSliderUsed(); the timer ends here.
    if (!step) {
        if (fadeTimer_)
            fadeTimer_->stop();
        return;
    }
    // The last step still carries a value, so only the timer stops and the slider is set once more
    // below.
    if (step->finished && fadeTimer_)
        fadeTimer_->stop();
    slider->fakeSetValWithMouse(step->value, true);
}

// ---------------------------------------------------------------- snapshots

QVariantMap TwoChannelMixer::createLocalPresetSnapshot()
{
    if (deleted())
        return {};
    // The call names the base class on purpose: this class's createSnapshot() calls this method,
    // and the two would recurse without end.
    QVariantMap s = PLPlugin::createSnapshot();
    if (crossfadeSlider_)
        s.insert(QStringLiteral("x"), crossfadeSlider_->createSnapshot());
    if (cutButton_)
        s.insert(QStringLiteral("cut"), cutButton_->createSnapshot());
    if (fadeButton_)
        s.insert(QStringLiteral("fade"), fadeButton_->createSnapshot());
    if (leftTap_)
        s.insert(QStringLiteral("LT"), leftTap_->createSnapshot());
    if (rightTap_)
        s.insert(QStringLiteral("RT"), rightTap_->createSnapshot());
    if (optionsController_)
        s.insert(QStringLiteral("opts"), optionsController_->createSnapshot());
    if (autoFadeButton_)
        s.insert(QStringLiteral("autoxb"), autoFadeButton_->createSnapshot());
    if (leftFadeCurve_)
        s.insert(QStringLiteral("left"), leftFadeCurve_->createSnapshot());
    if (rightFadeCurve_)
        s.insert(QStringLiteral("right"), rightFadeCurve_->createSnapshot());
    return s;
}

void TwoChannelMixer::loadLocalPresetSnapshot(const QVariantMap& s, bool andOutput)
{
    // An empty map changes nothing; it doesn't reset the mixer to defaults.
    if (s.isEmpty() || deleted())
        return;
    if (autoFadeButton_) {
        if (s.contains(QStringLiteral("autoxb"))) {
            autoFadeButton_->loadSnapshot(mapAt(s, "autoxb"), false);
        } else {
            // Without "autoxb" the button starts from its default, and a plain number under
            // "autox" may replace that, limited to 0..1: a stored 5 becomes 1. If neither key is
            // there, the default stays.
            autoFadeButton_->resetToDefault(false);
            bool ok = false;
            const qint64 old = s.value(QStringLiteral("autox")).toLongLong(&ok);
            if (ok)
                autoFadeButton_->setIntValue(int(std::clamp<qint64>(old, 0, 1)), false);
        }
        // The button was loaded without running its action, so the layer observer has to be
        // brought into line by hand.
        autoFadeToggleUsed();
    }
    if (leftFadeCurve_ && s.contains(QStringLiteral("left")))
        leftFadeCurve_->loadSnapshot(mapAt(s, "left"));
    if (rightFadeCurve_ && s.contains(QStringLiteral("right")))
        rightFadeCurve_->loadSnapshot(mapAt(s, "right"));
    // Loaded without action, since Cut and Fade would otherwise move the crossfader during the
    // load.
    if (cutButton_ && s.contains(QStringLiteral("cut")))
        cutButton_->loadSnapshot(mapAt(s, "cut"), false);
    if (fadeButton_ && s.contains(QStringLiteral("fade")))
        fadeButton_->loadSnapshot(mapAt(s, "fade"), false);
    if (leftTap_ && s.contains(QStringLiteral("LT")))
        leftTap_->loadSnapshot(mapAt(s, "LT"));
    if (rightTap_ && s.contains(QStringLiteral("RT")))
        rightTap_->loadSnapshot(mapAt(s, "RT"));
    // Comes after the curves and taps, so that any output it causes uses the loaded curves and
    // layers. The other way round, the old layers would get the new position.
    if (crossfadeSlider_ && s.contains(QStringLiteral("x")))
        crossfadeSlider_->loadSnapshot(mapAt(s, "x"), andOutput);
    if (optionsController_ && s.contains(QStringLiteral("opts")))
        optionsController_->loadSnapshot(mapAt(s, "opts"));
}

QVariantMap TwoChannelMixer::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted())
        return s;
    // The current state is stored in the same form as a local preset, so loadLocalPresetSnapshot()
    // reads both.
    s.insert(QStringLiteral("state"), createLocalPresetSnapshot());
    if (localPresetItem_)
        s.insert(QStringLiteral("lclPrsts"), localPresetItem_->createSnapshot());
    return s;
}

void TwoChannelMixer::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    // The nodes are dropped before the base class loads; createDataSources() below makes them
    // again under the name in force by then.
    if (snapshot.value(QStringLiteral("RestContent")).toBool())
        nodes_.drop();
    PLPlugin::loadSnapshot(snapshot);
    // When content isn't to be restored, only the base class's part of the snapshot takes effect.
    if (!restoreContent())
        return;
    createDataSources();
    // Loaded without output, unlike the default of loadLocalPresetSnapshot(): the slider gets its
    // position back without being asked to send it on.
    loadLocalPresetSnapshot(mapAt(snapshot, "state"), false);
    if (localPresetItem_ && snapshot.contains(QStringLiteral("lclPrsts")))
        localPresetItem_->loadSnapshot(mapAt(snapshot, "lclPrsts"), false);
}
