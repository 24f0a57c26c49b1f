/*
 * Builds the inspector panel for sliders, with a header of controls and a set of tabs, and adds
 * the slider's own context menu entries. refreshHeader carries the slider's values to the header
 * controls, and the handlers carry user input back, using editSlider for the slider's own settings
 * so that the change goes through CellInsp::editWithUndo. The handlers work on the first inspected
 * object, while refreshHeader shows values only when exactly one slider is inspected. Since a
 * refresh sets the same controls the user does, it must not set off their handlers. Callbacks
 * connected to the header's widgets test life_ before they touch the inspector.
 */
#include "ui/items/views/SliderInsp.h"

// The tab controllers' headers use these widgets without including them.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"
#include <QSpinBox>

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "control/routing/panels/CellInspSenderController.h"
#include "control/routing/panels/CellInspReceiverController.h"
#include "control/routing/panels/CellInspSupport.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/views/ItemInspControls.h"
#include "ui/items/views/SliderInspMarksController.h"
#include "ui/items/views/SliderInspNudgesController.h"
#include "ui/workspace/InspObjectView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

// The smoothing slider's scale: hundredths of a second up to ten seconds.
constexpr int kSmoothSteps = 1000;
// refreshHeader and smoothElementUsed both scale with this pair and must stay inverse to each
// other: 2.5 s is position 250, and position 250 is 2.5 s again.
constexpr double kSmoothMax = 10.0;

QString rangedString(const SliderUIObject& s, double ranged)
{
    if (s.SMPTEMode())
        return smpteStringForTimeInSeconds(ranged, s.SMPTEFPS());
    return QString::number(ranged, 'g', 8);
}

// A field with the keyboard focus is skipped, so a refresh that arrives while the user types does
// not overwrite the text. A null field is accepted.
void showText(PLNSTextField* field, const QString& text)
{
    if (field && !field->hasFocus())
        field->setStringValue(text);
}

// Wraps one slider in the list that editWithUndo takes. read and write receive the slider as an
// argument, so callers need not capture it. Callers spell out Value because it cannot be deduced
// from a lambda passed as std::function. read and write must use the same unit, since what read
// returns is the counterpart of what write sets.
template <class Value>
void editSlider(const QString& name, const std::shared_ptr<SliderUIObject>& slider, std::function<Value(SliderUIObject&)> read,
                std::function<void(SliderUIObject&, const Value&)> write, const Value& value)
{
    CellInsp::editWithUndo<SliderUIObject, Value>(name, {slider}, std::move(read), std::move(write), value);
}

} // namespace

SliderInspector::SliderInspector() : ItemInspectorBase(QString::fromLatin1(SliderUIObject::kInspectorName))
{
    setName(QStringLiteral("Slider Inspector"));
}

SliderInspector::~SliderInspector() = default;

// Null when nothing is inspected or when the first object is not a slider, so each handler tests
// it before use. The returned pointer keeps the slider alive while the handler runs. With several
// sliders inspected, an edit reaches the first one only.
std::shared_ptr<SliderUIObject> SliderInspector::_slider() const
{
    return std::dynamic_pointer_cast<SliderUIObject>(firstInspectedObject());
}

// The base class stores the text first and the names below are built from what it then reports,
// not from the argument. The controls may not exist yet, hence the null tests. With the
// description "A", the tab view becomes "A, Tab View".
void SliderInspector::setUIItemDescription(const QString& description)
{
    ItemInspectorBase::setUIItemDescription(description);
    const QString d = uiItemDescription();
    if (sliderModePopUpButton_)
        sliderModePopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Slider Mode").arg(d));
    if (PLNSTabView* tabs = tabView())
        tabs->setUIItemDescription(QStringLiteral("%1, Tab View").arg(d));
}

// ---------------------------------------------------------------- view

QWidget* SliderInspector::makeHeader()
{
    auto* header = new QWidget;
    auto* form = new QFormLayout(header);
    form->setContentsMargins(2, 2, 2, 2);
    // Each callback holds this weak copy next to this. Once life_ is gone, expired() is true and
    // the callback returns without using the inspector; a shared copy would keep life_ going and
    // defeat the test.
    const std::weak_ptr<void> life = life_;
    const auto field = [&](const QString& name) {
        auto* f = new PLNSTextField(header);
        f->setObjectName(name);
        // All three fields share one handler, which tells them apart by comparing the sender with
        // the member pointers.
        f->setAction([this, life](PLNSTextField* sender) {
            if (!life.expired())
                sliderValFieldUsed(sender);
        });
        return f;
    };
    valueField_ = field(QStringLiteral("valueField"));
    minEnvField_ = field(QStringLiteral("minEnvField"));
    maxEnvField_ = field(QStringLiteral("maxEnvField"));
    form->addRow(QStringLiteral("Value"), valueField_);
    auto* env = new QWidget(header);
    auto* envRow = new QHBoxLayout(env);
    envRow->setContentsMargins(0, 0, 0, 0);
    envRow->addWidget(minEnvField_);
    envRow->addWidget(maxEnvField_);
    form->addRow(QStringLiteral("Envelope"), env);

    sliderModePopUpButton_ = new PLPopUpButton(header);
    // The order matters: the index is the slider mode itself, 0 for linear and 1 for logarithmic,
    // both when refreshHeader selects an item and when the handler reads it.
    sliderModePopUpButton_->addItemsWithTitles({QStringLiteral("Linear"), QStringLiteral("Logarithmic")});
    sliderModePopUpButton_->setPreventClickInspect(true);
    sliderModePopUpButton_->setAction(CellInsp::mainAction(life, [this] { sliderModePopUpButtonUsed(); }));
    lockUIButton_ = new PLButton(header);
    lockUIButton_->setTitle(QStringLiteral("Lock"));
    lockUIButton_->setButtonType(1);
    lockUIButton_->setAction(CellInsp::mainAction(life, [this] { lockUIUsed(); }));
    auto* mode = new QWidget(header);
    auto* modeRow = new QHBoxLayout(mode);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->addWidget(sliderModePopUpButton_, 1);
    modeRow->addWidget(lockUIButton_);
    form->addRow(QStringLiteral("Mode"), mode);

    smoothGlobalToggle_ = new PLNSButton(QStringLiteral("Global"), header);
    smoothSlider_ = new QSlider(Qt::Horizontal, header);
    smoothSlider_->setRange(0, kSmoothSteps);
    smoothField_ = new PLNSTextField(header);
    smoothField_->setMaximumWidth(60);
    // clicked is emitted for a user's click but not for setChecked, so refreshHeader can set this
    // box without starting an edit. toggled would fire in both cases.
    QObject::connect(smoothGlobalToggle_.data(), &QCheckBox::clicked, header, [this, life] {
        if (!life.expired())
            smoothElementUsed(smoothGlobalToggle_);
    });
    // Acting on release makes one edit of a whole drag; valueChanged would make one for every step
    // passed.
    QObject::connect(smoothSlider_.data(), &QSlider::sliderReleased, header, [this, life] {
        if (!life.expired())
            smoothElementUsed(smoothSlider_);
    });
    smoothField_->setAction([this, life](PLNSTextField* sender) {
        if (!life.expired())
            smoothElementUsed(sender);
    });
    auto* smooth = new QWidget(header);
    auto* smoothRow = new QHBoxLayout(smooth);
    smoothRow->setContentsMargins(0, 0, 0, 0);
    smoothRow->addWidget(smoothGlobalToggle_);
    smoothRow->addWidget(smoothSlider_, 1);
    smoothRow->addWidget(smoothField_);
    form->addRow(QStringLiteral("Smoothing"), smooth);

    echoReceiversButton_ = new MixedStateButton(QStringLiteral("Echo receivers"), header);
    QObject::connect(echoReceiversButton_.data(), &QCheckBox::clicked, header, [this, life] {
        if (!life.expired())
            echoReceiverUIItemUsed();
    });
    // Makes one text field and spin box pair for a velocity and stores both in the members passed
    // by reference. valueChanged also fires when code sets the box, so whoever shows a value in it
    // has to block its signals, as refreshHeader does.
    const auto velocity = [&](QPointer<PLNSTextField>& f, QPointer<QSpinBox>& stepper) {
        f = new PLNSTextField(header);
        f->setMaximumWidth(40);
        stepper = new QSpinBox(header);
        stepper->setRange(0, 127);
        f->setAction([this, life](PLNSTextField* sender) {
            if (!life.expired())
                echoVelocityUIItemUsed(sender);
        });
        QSpinBox* s = stepper;
        QObject::connect(s, &QSpinBox::valueChanged, s, [this, life, s] {
            if (!life.expired())
                echoVelocityUIItemUsed(s);
        });
    };
    velocity(noteOnField_, noteOnStepper_);
    velocity(noteOffField_, noteOffStepper_);
    auto* echo = new QWidget(header);
    auto* echoRow = new QHBoxLayout(echo);
    echoRow->setContentsMargins(0, 0, 0, 0);
    echoRow->addWidget(echoReceiversButton_);
    echoRow->addWidget(new QLabel(QStringLiteral("Mark on"), echo));
    echoRow->addWidget(noteOnField_);
    echoRow->addWidget(noteOnStepper_);
    echoRow->addWidget(new QLabel(QStringLiteral("off"), echo));
    echoRow->addWidget(noteOffField_);
    echoRow->addWidget(noteOffStepper_);
    form->addRow(QStringLiteral("Echo"), echo);
    return header;
}

// The marks controller is kept in a member because menuAddMark later asks it to show a new mark.
// The Sending and Presets controllers are only handed to addTab, and "Other" has no controller at
// all.
void SliderInspector::makeTabs()
{
    valueController_ = std::make_shared<SliderCellInspectorReceiverController>(*this);
    marksController_ = std::make_shared<SliderInspectorMarksController>(*this);
    nudgesController_ = std::make_shared<SliderInspectorNudgesController>(*this);
    addTab(QStringLiteral("Receiving"), valueController_);
    addTab(QStringLiteral("Sending"), std::make_shared<CellInspectorSenderController>(*this));
    addTab(QStringLiteral("Marks"), marksController_);
    addTab(QStringLiteral("Nudges"), nudgesController_);
    addTab(QStringLiteral("Presets"), std::make_shared<CellInspectorPresetsController>(*this));
    addTab(QStringLiteral("Other"), nullptr);
    if (PLNSTabView* tabs = tabView()) {
        tabs->setPreventClickInspect(true);
        // setUIItemDescription names the tab view only if it already exists, so a description set
        // earlier is applied here.
        tabs->setUIItemDescription(QStringLiteral("%1, Tab View").arg(uiItemDescription()));
    }
}

// ---------------------------------------------------------------- refresh

QString SliderInspector::inspectorMinString(const SliderUIObject& slider) { return rangedString(slider, slider.rangedMinEnv()); }
// These strings show ranged figures, the units the user sees. sliderValFieldUsed reads typed text
// in the same units and converts it where the slider stores something else.
QString SliderInspector::inspectorMaxString(const SliderUIObject& slider) { return rangedString(slider, slider.rangedMaxEnv()); }
QString SliderInspector::inspectorValueString(const SliderUIObject& slider) { return rangedString(slider, slider.rangedValue()); }

// With nothing inspected the header keeps its last contents. One slider fills every control; any
// other selection updates the title and puts only the echo controls into a neutral state, leaving
// the rest as they were.
void SliderInspector::refreshHeader()
{
    const auto objects = inspectedObjects();
    if (objects.isEmpty())
        return;
    // Null for two or more objects, even if all are sliders, and for a single object of another
    // kind. Both lead to the neutral branch below.
    const auto slider = objects.size() == 1 ? std::dynamic_pointer_cast<SliderUIObject>(objects.constFirst()) : nullptr;
    if (InspObjectView* view = objectView()) {
        QStringList names;
        for (const auto& o : objects)
            if (const auto s = std::dynamic_pointer_cast<SliderUIObject>(o))
                names << s->sliderName();
        view->setRightJustifiedTitle(names.join(QStringLiteral(", ")));
    }
    if (!slider) {
        PLLog("\tERR: should be updating minenv field for multiple sliders");
        PLLog("\tERR: should be updating maxenv field for multiple sliders");
        PLLog("\tERR: should be updating value field for multiple sliders");
        PLLog("\tERR: should be updating sliderModePopUpButton for multiple sliders");
        for (QSpinBox* s : {noteOnStepper_.data(), noteOffStepper_.data()}) {
            // Without the blocker, showing 0 in a box that held 64 would run
            // echoVelocityUIItemUsed and write 0 into the first inspected slider.
            const QSignalBlocker block(s);
            s->setValue(0);
        }
        showText(noteOnField_, QStringLiteral("0"));
        showText(noteOffField_, QStringLiteral("0"));
        echoReceiversButton_->setIntValue(-1);
        return;
    }
    const bool global = slider->smoothUseGlobalDuration();
    {
        const QSignalBlocker block(smoothSlider_);
        // The clamp affects the handle only: 12 s puts it at the end, position 1000, while the
        // field beside it still reads 12. lround picks the nearest step when the division lands
        // just below a whole number.
        smoothSlider_->setValue(int(std::lround(std::clamp(slider->smoothDuration(), 0.0, kSmoothMax) / kSmoothMax * kSmoothSteps)));
    }
    // The slider's own duration can be edited only while it does not use the global one, but it
    // stays visible.
    smoothSlider_->setEnabled(!global);
    smoothField_->setEnabled(!global);
    smoothGlobalToggle_->setChecked(global);
    showText(smoothField_, QString::number(slider->smoothDuration(), 'g', 6));
    showText(minEnvField_, inspectorMinString(*slider));
    showText(maxEnvField_, inspectorMaxString(*slider));
    showText(valueField_, inspectorValueString(*slider));
    sliderModePopUpButton_->selectItemAtIndex(slider->sliderMode(), false);
    lockUIButton_->setIntValue(slider->lockUIFlag() ? 1 : 0, false);
    // Field and spin box show the same velocity, so after an edit in one of them the refresh
    // brings the other into line. The blocker keeps that from coming back as a second edit.
    for (auto [field, stepper, value] : {std::tuple{noteOnField_.data(), noteOnStepper_.data(), slider->marks().echoNoteOnVel()},
                                         std::tuple{noteOffField_.data(), noteOffStepper_.data(), slider->marks().echoNoteOffVel()}}) {
        showText(field, QString::number(value));
        const QSignalBlocker block(stepper);
        stepper->setValue(value);
    }
    // Echo belongs to the receivers, not to the slider, so the box sums up their common state.
    echoReceiversButton_->setIntValue(ItemInsp::commonEchoState(slider->receivers()));
}

// ---------------------------------------------------------------- own controls

void SliderInspector::sliderModePopUpButtonUsed()
{
    const auto slider = _slider();
    if (!slider || !sliderModePopUpButton_)
        return;
    // Only index 1 gives the logarithmic mode; any other index is written as 0, linear.
    editSlider<qint64>(QStringLiteral("Slider Mode"), slider, [](SliderUIObject& s) { return s.sliderMode(); },
                       [](SliderUIObject& s, const qint64& m) { s.setSliderMode(m); }, sliderModePopUpButton_->indexOfSelectedItem() == 1 ? 1 : 0);
}

// Works in two steps: the text is read as timecode or as a plain number, depending on the slider's
// mode, and the result then goes to the setting that belongs to the field. Text that cannot be
// read changes nothing.
void SliderInspector::sliderValFieldUsed(PLNSTextField* field)
{
    const auto slider = _slider();
    if (!field || !slider)
        return;
    const QString text = field->stringValue();
    // An emptied field is not taken as zero; the refresh is there to bring the current figure
    // back.
    if (text.trimmed().isEmpty()) {
        setNeedsRefresh(true);
        return;
    }
    std::optional<double> ranged;
    if (slider->SMPTEMode()) {
        // Timecode frames count at a whole frame rate (29.97 reads as 30).
        const double fps = std::round(slider->SMPTEFPS());
        const double seconds = timeInSecondsForSMPTEString(text, fps);
        // A NaN or infinite result counts as unreadable: ranged stays empty and the method returns
        // before any edit.
        if (std::isfinite(seconds))
            ranged = seconds;
    } else {
        ranged = CellInsp::numberForTypedText(text);
    }
    if (!ranged)
        return;
    // The envelope ends are read and written in the slider's internal units, so the typed figure
    // is converted first. The value field below uses the ranged getter and setter and passes the
    // figure as typed. Mixing the two within one edit would make undo restore a wrong number.
    if (field == minEnvField_) {
        editSlider<double>(QStringLiteral("Slider Envelope"), slider, [](SliderUIObject& s) { return s.minEnv(); },
                           [](SliderUIObject& s, const double& v) { s.setMinEnv(v); }, slider->convertRangedToVal(*ranged));
    } else if (field == maxEnvField_) {
        editSlider<double>(QStringLiteral("Slider Envelope"), slider, [](SliderUIObject& s) { return s.maxEnv(); },
                           [](SliderUIObject& s, const double& v) { s.setMaxEnv(v); }, slider->convertRangedToVal(*ranged));
    } else if (field == valueField_) {
        editSlider<double>(QStringLiteral("Slider Value"), slider, [](SliderUIObject& s) { return s.rangedValue(); },
                           [](SliderUIObject& s, const double& v) { s.setValueWithRangedValue(v); }, *ranged);
        setNeedsRefresh(true);
    }
}

// Serves the toggle, the slider and the field, told apart by pointer. The toggle returns early
// because it changes which duration applies, not the duration itself; its refresh then enables or
// disables the other two.
void SliderInspector::smoothElementUsed(QObject* control)
{
    const auto slider = _slider();
    if (!slider || !control)
        return;
    if (control == smoothGlobalToggle_) {
        editSlider<bool>(QStringLiteral("Slider Smoothing"), slider, [](SliderUIObject& s) { return s.smoothUseGlobalDuration(); },
                         [](SliderUIObject& s, const bool& on) { s.setSmoothUseGlobalDuration(on); }, smoothGlobalToggle_->isChecked());
        setNeedsRefresh(true);
        return;
    }
    std::optional<double> seconds;
    if (control == smoothSlider_)
        seconds = double(smoothSlider_->value()) / kSmoothSteps * kSmoothMax;
    else if (control == smoothField_)
        seconds = CellInsp::numberForTypedText(smoothField_->stringValue());
    // Unreadable or negative input makes no edit, and the refresh below is asked for all the same
    // so that the controls show the stored duration. There is no upper limit here: a typed 12 is
    // stored as 12, although the slider reaches only 10.
    if (seconds && *seconds >= 0)
        editSlider<double>(QStringLiteral("Slider Smoothing"), slider, [](SliderUIObject& s) { return s.smoothDuration(); },
                           [](SliderUIObject& s, const double& v) { s.setSmoothDuration(v); }, *seconds);
    setNeedsRefresh(true);
}

// Takes the state the button has after the click as the new flag, while menuLockSlider has no
// button state to read and inverts the slider's flag.
void SliderInspector::lockUIUsed()
{
    const auto slider = _slider();
    if (!slider || !lockUIButton_)
        return;
    editSlider<bool>(QStringLiteral("Slider Lock"), slider, [](SliderUIObject& s) { return s.lockUIFlag(); },
                     [](SliderUIObject& s, const bool& on) { s.setLockUIFlag(on); }, lockUIButton_->intValue() == 1);
}

void SliderInspector::echoReceiverUIItemUsed()
{
    const auto slider = _slider();
    if (!slider || !echoReceiversButton_)
        return;
    const auto receivers = slider->receivers();
    // Any state but 0 switches echo on for every receiver, so the -1 that refreshHeader sets for
    // several objects counts as on. Without receivers nothing is set, and the refresh corrects the
    // box that the click has changed.
    if (!receivers.isEmpty())
        ItemInsp::setEchoOfAll(receivers, echoReceiversButton_->intValue() != 0);
    setNeedsRefresh(true);
}

// The control decides two things: whether the on or the off velocity is meant, and whether the
// number comes from text or from the spin box. A control that is none of the four is ignored.
void SliderInspector::echoVelocityUIItemUsed(QObject* control)
{
    const auto slider = _slider();
    if (!slider || !control)
        return;
    const bool on = control == noteOnField_ || control == noteOnStepper_;
    const bool off = control == noteOffField_ || control == noteOffStepper_;
    if (!on && !off)
        return;
    std::optional<double> typed;
    if (auto* field = qobject_cast<PLNSTextField*>(control))
        typed = CellInsp::numberForTypedText(field->stringValue());
    else if (auto* stepper = qobject_cast<QSpinBox*>(control))
        typed = stepper->value();
    if (!typed) {
        setNeedsRefresh(true);
        return;
    }
    // Clamping comes before the conversion because a double outside the integer's range has no
    // defined result when cast. The fraction is dropped: 200 gives 127, -3 gives 0 and 64.9 gives
    // 64.
    const qint32 v = qint32(std::clamp(*typed, 0.0, 127.0));
    // on is captured by value, as the functions may be run again after this call has returned,
    // when a reference to the local would dangle.
    editSlider<qint32>(on ? QStringLiteral("Echo Note-On Velocity") : QStringLiteral("Echo Note-Off Velocity"), slider,
                       [on](SliderUIObject& s) { return on ? s.marks().echoNoteOnVel() : s.marks().echoNoteOffVel(); },
                       [on](SliderUIObject& s, const qint32& x) { on ? s.marks().setEchoNoteOnVel(x) : s.marks().setEchoNoteOffVel(x); }, v);
    setNeedsRefresh(true);
}

// ---------------------------------------------------------------- context menu

void SliderInspector::addKindMenuItems(QMenu* menu, const MenuAdder& add)
{
    // The views hang the value-effect assets under it.
    menu->addAction(QStringLiteral("Use Num FX Asset"));
    // The handlers look up the slider when they run, not when the menu is built, so they act on
    // whatever is inspected at that moment.
    add(menu, QStringLiteral("Add or Remove Mark"), [this] { menuAddMark(); });
    add(menu, QStringLiteral("Lock Slider"), [this] { menuLockSlider(); });
    add(menu, QStringLiteral("Disable All Value Effects"), [this] { menuDisableAllNumFXChains(); });
}

// Works as a toggle: a mark found for the slider's current value is removed, and only if there is
// none is a new one created. createNewMark may return null, in which case nothing is selected. The
// tables are refreshed in every case, since either path can change the list of marks.
void SliderInspector::menuAddMark()
{
    const auto slider = _slider();
    if (!slider)
        return;
    if (const auto existing = slider->findMarkClosestToVal(slider->value(), 0)) {
        slider->marks().remove(existing);
    } else if (const auto mark = slider->createNewMark()) {
        if (marksController_)
            marksController_->selectAndScrollToNewMark(mark);
    }
    setTablesNeedRefresh(true);
}

// Inverts the flag the slider has now. The header's lock button was not involved, so a refresh is
// needed for it to follow.
void SliderInspector::menuLockSlider()
{
    const auto slider = _slider();
    if (!slider)
        return;
    editSlider<bool>(QStringLiteral("Slider Lock"), slider, [](SliderUIObject& s) { return s.lockUIFlag(); },
                     [](SliderUIObject& s, const bool& on) { s.setLockUIFlag(on); }, !slider->lockUIFlag());
    setNeedsRefresh(true);
}

// Replaces the contents of the first receiver's effect chain with the objects of the asset. All
// three preconditions are tested before anything changes, so a missing asset, a receiver of
// another type or a missing manager leaves the receiver as it was.
void SliderInspector::menuNumFXAssetPicked(const NumFXAssetRefProtocol* asset)
{
    const auto rxr = std::dynamic_pointer_cast<FloatNodeReceiver>(receiverZero(false));
    const auto& manager = NumFXChainManager::mainManager();
    if (!asset || !rxr || !manager)
        return;
    if (!rxr->useNumFX())
        rxr->setUseNumFX(true);
    if (!rxr->numFXChain())
        rxr->setNumFXChain(manager->createChain());
    // Read back from the receiver, so an existing chain and one just created take the same path. A
    // chain of another type ends the method here, with the effects already switched on.
    const auto chain = std::dynamic_pointer_cast<NumFXChain>(rxr->numFXChain());
    if (!chain)
        return;
    // Emptied first, so that picking a second asset replaces the first instead of adding to it. An
    // asset that yields no objects leaves the chain empty.
    chain->prepAndRemoveAllObjects();
    if (const auto objects = manager->createObjectArrayFromAssetRef(asset))
        for (const auto& object : *objects)
            chain->addObject(object);
    setTablesNeedRefresh(true);
}

// Only clears the use flag on every float receiver of the slider; the chains and their objects
// stay. Receivers of other types are passed over. Picking an asset later sets the flag again, but
// for the first receiver only.
void SliderInspector::menuDisableAllNumFXChains()
{
    if (const auto slider = _slider())
        for (const auto& r : slider->receivers())
            if (const auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(r))
                f->setUseNumFX(false);
    setTablesNeedRefresh(true);
}
