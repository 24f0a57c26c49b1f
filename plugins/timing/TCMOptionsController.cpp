/*
 * Turns moves of a slider into the fade time of a two-channel mixer and saves these settings as
 * snapshots. Slider moves, a new maximum and a loaded snapshot reach the mixer through
 * fadeTimeSliderUsed, which does nothing while no live mixer is set. The static functions pass
 * inspection calls on to one shared inspector and have no effect until classSetUp has made it. The
 * options themselves put their slider into that inspector's panel, and take it out again, in
 * setInspected.
 */
#include "plugins/timing/TCMOptionsController.h"

#include "plugins/timing/TCMOptionsInsp.h"
#include "plugins/timing/TwoChannelMixer.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
// Lives for the process: options may outlive main().
std::shared_ptr<TCMOptionsInspector>& inspectorSlot()
{
    static auto* inspector = new std::shared_ptr<TCMOptionsInspector>();
    return *inspector;
}
// Guards the slot, not the inspector in it: sharedInspector copies the pointer out under the lock
// and callers use the copy after its release.
std::mutex& inspectorLock()
{
    static auto* m = new std::mutex;
    return *m;
}
// These keys are the saved format: under a changed name, loadSnapshot would no longer find the
// values in existing snapshots.
const QString kSliderKey = QStringLiteral("fadeTimeSlider");
const QString kAudioKey = QStringLiteral("audio");
const QString kMaxKey = QStringLiteral("mxFdDrtn");
} // namespace

TCMOptionsController::TCMOptionsController()
{
    auto* slider = new PLSliderControl;
    slider->resize(200, 30);
    slider->setSliderName(QStringLiteral("Fade Duration"));
    slider->setMaxRange(10.0);
    fadeTimeSlider_ = slider;
}

std::shared_ptr<TCMOptionsController> TCMOptionsController::create()
{
    // The slider's action needs a weak pointer to the finished object, which the constructor
    // cannot supply, so it is set here. A strong pointer would keep the options alive for as long
    // as their slider is.
    auto made = std::make_shared<TCMOptionsController>();
    const std::weak_ptr<TCMOptionsController> weak = made;
    made->fadeTimeSlider_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto self = weak.lock())
            self->fadeTimeSliderUsed();
    });
    made->fadeTimeSlider_->setValueWithRangedValue(1.0, true);
    return made;
}

TCMOptionsController::~TCMOptionsController()
{
    if (!deleted())
        prepareToBeDeleted();
}

void TCMOptionsController::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Leaving the panel comes first, while the slider is still there to be taken out and the mixer
    // can be told to detach its curves.
    if (inspected())
        setInspected(false);
    if (PLSliderControl* s = fadeTimeSlider_.data()) {
        s->prepareToBeDeleted();
        if (s->parent())
            s->setParent(nullptr);
        // The slider lives on until the event loop deletes it, so fadeTimeSlider_ can be non-null
        // after deletion; that is why the methods test deleted() as well as the pointer.
        s->deleteLater();
    }
    deleted_.store(true);
}

void TCMOptionsController::fadeTimeSliderUsed()
{
    const auto mixer = tcm();
    if (deleted() || !mixer || !fadeTimeSlider_)
        return;
    mixer->setFadeDuration(fadeTimeSlider_->rangedValue());
}

void TCMOptionsController::setMaxFadeDuration(double seconds)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
    // infinity needs the second test.
    if (deleted() || !(seconds > 0.0) || !std::isfinite(seconds) || !fadeTimeSlider_)
        return;
    fadeTimeSlider_->setMaxRange(seconds);
    fadeTimeSlider_->bang();
}

double TCMOptionsController::maxFadeDuration() const
{
    if (deleted() || !fadeTimeSlider_)
        return 1.0;
    return fadeTimeSlider_->maxRange();
}

QVariantMap TCMOptionsController::createSnapshot() const
{
    QVariantMap s;
    if (deleted())
        return s;
    if (fadeTimeSlider_)
        s.insert(kSliderKey, fadeTimeSlider_->createSnapshot());
    if (!audioFlag())
        s.insert(kAudioKey, false);
    // Narrowed to 32 bits and widened again: 2.5 is stored exactly, 0.1 becomes about
    // 0.10000000149.
    s.insert(kMaxKey, double(float(maxFadeDuration())));
    return s;
}

void TCMOptionsController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    bool ok = false;
    // The maximum is set before the slider is loaded, because the slider's value is read against
    // it. A number such as 0 counts as present, is refused by setMaxFadeDuration and leaves the
    // current maximum in place.
    const double max = snapshot.value(kMaxKey).toDouble(&ok);
    setMaxFadeDuration(ok ? max : 10.0);
    if (fadeTimeSlider_ && snapshot.value(kSliderKey).typeId() == QMetaType::QVariantMap)
        fadeTimeSlider_->loadSnapshot(snapshot.value(kSliderKey).toMap(), true);
    const QVariant audio = snapshot.value(kAudioKey);
    setAudioFlag(audio.isValid() ? audio.toBool() : true);
    if (inspected())
        if (const auto insp = sharedInspector())
            insp->setNeedsRefresh(true);
}

// ---------------------------------------------------------------- inspection

void TCMOptionsController::setInspected(bool inspected)
{
    if (inspected == inspected_.load())
        return;
    PLSliderControl* slider = fadeTimeSlider_.data();
    if (slider) {
        const auto insp = sharedInspector();
        QWidget* view = insp ? insp->sliderHost() : nullptr;
        if (inspected && view) {
            // Qt hides a widget when its parent changes, so show() has to follow. The slider keeps
            // 20 pixels free on each side but is at least 40 wide: a host of 240 gives 200, one of
            // 60 gives 40.
            slider->setParent(view);
            slider->setGeometry(20, 0, std::max(40, view->width() - 40), 30);
            slider->show();
        } else if (!inspected) {
            slider->hide();
            // Without a parent the slider is no longer destroyed along with the panel.
            slider->setParent(nullptr);
        }
    }
    if (!inspected)
        if (const auto mixer = tcm())
            mixer->detachCurvesFromViews();
    inspected_.store(inspected);
}

std::shared_ptr<InspectorPaneProtocol> TCMOptionsController::inspectorInstance() const { return sharedInspector(); }

void TCMOptionsController::classSetUp()
{
    std::shared_ptr<TCMOptionsInspector> made;
    {
        std::lock_guard g(inspectorLock());
        if (inspectorSlot())
            return;
        // The slot is filled under the same lock as the test above, so two callers cannot each
        // make an inspector.
        made = inspectorSlot() = std::make_shared<TCMOptionsInspector>();
    }
    // Runs with the lock released: the mutex is not recursive, and a call to sharedInspector from
    // here would otherwise deadlock.
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<TCMOptionsInspector> TCMOptionsController::sharedInspector()
{
    std::lock_guard g(inspectorLock());
    return inspectorSlot();
}

void TCMOptionsController::inspectThisObject(const std::shared_ptr<TCMOptionsController>& object)
{
    if (const auto i = sharedInspector(); i && object)
        i->inspectThisObject(object);
}

void TCMOptionsController::inspectThisObjectToo(const std::shared_ptr<TCMOptionsController>& object)
{
    if (const auto i = sharedInspector(); i && object)
        i->inspectThisObjectToo(object);
}

void TCMOptionsController::uninspectThisObject(const std::shared_ptr<TCMOptionsController>& object)
{
    if (const auto i = sharedInspector(); i && object)
        i->uninspectThisObject(object);
}

void TCMOptionsController::uninspectAll()
{
    if (const auto i = sharedInspector())
        i->uninspectAll();
}

std::shared_ptr<TCMOptionsController> TCMOptionsController::firstInspectedObject()
{
    const auto i = sharedInspector();
    return i ? std::dynamic_pointer_cast<TCMOptionsController>(i->firstInspectedObject()) : nullptr;
}
