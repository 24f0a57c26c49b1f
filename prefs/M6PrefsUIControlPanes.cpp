/*
 * Builds three preference panes in code and ties their controls to static model classes. Loading
 * runs from the model's load(force), which returns a set of values to show, into the widgets;
 * editing runs from a widget signal through a handler that checks which control was used and calls
 * the matching model setter. The constructors only build and connect, so the controls hold no
 * stored values until a load has run. The Sliders pane needs a guard while loading because its
 * spin box and sliders also signal changes made by code, whereas the other two panes listen to
 * signals that only user action raises.
 */
#include "prefs/M6PrefsUIControlPanes.h"

#include "prefs/models/PrefsDefaults.h"
#include "prefs/models/PrefsUIControlModels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A one-column radio group of soft-takeover modes in a titled box.
QButtonGroup* radioGroup(QWidget* parent, QVBoxLayout* into, const QString& title, const QString& name, int rows)
{
    // The position in this table is the button id and also the mode number handed to the model, so
    // reordering the titles would change what a stored mode means. rows may be at most 4; the
    // Buttons pane passes 3 and so does not offer the glide mode.
    static const char* const kTitles[] = {"No soft takeover", "Jump to the last received value",
                                          "Pick up when the received value matches", "Glide towards the received value"};
    auto* box = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(box);
    // The group is exclusive by default and is a child of the box, so it is deleted together with
    // the radios it manages.
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    for (int i = 0; i < rows; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(kTitles[i]), box);
        // Gives each radio a findable name, for example "radioMatrixDS.2" for the third one.
        radio->setObjectName(QStringLiteral("%1.%2").arg(name).arg(i));
        group->addButton(radio, i);
        column->addWidget(radio);
    }
    into->addWidget(box);
    return group;
}

void selectRow(QButtonGroup* group, int row)
{
    // button() returns null for an id the group does not have, in which case the current choice
    // stays as it is. setChecked does not raise idClicked, so selecting a row here writes nothing
    // back to the model.
    if (QAbstractButton* b = group->button(row))
        b->setChecked(true);
}

QSlider* unitSlider(QWidget* parent, const QString& name)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, M6SliderPrefsController::kSliderSteps);
    return s;
}

double unitValue(const QSlider* s)
{
    // The cast comes before the division to keep the fraction: position 250 gives 0.25, where
    // integer division would give 0.
    return double(s->value()) / M6SliderPrefsController::kSliderSteps;
}

void setUnitValue(QSlider* s, double v)
{
    // Without the block, valueChanged would send the rounded position back to the model as if the
    // user had moved the slider.
    const QSignalBlocker block(s);
    // Rounds to the nearest step: 0.1236 becomes 123.6 and then 124, where plain truncation would
    // give 123. Values outside 0 to 1 end up at the nearer end of the slider, since QSlider clamps
    // to its range.
    s->setValue(int(std::lround(v * M6SliderPrefsController::kSliderSteps)));
}

} // namespace

// ---------------------------------------------------------------- Buttons

M6ButtonPrefsController::M6ButtonPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("Buttons"), QStringLiteral("Buttons"), QStringLiteral("buttons-prefs"));
    auto* layout = new QVBoxLayout(this);
    radioMatrixMIDIOSC_ = radioGroup(this, layout, QStringLiteral("MIDI and OSC soft takeover"),
                                     QStringLiteral("radioMatrixMIDIOSC"), 3);
    radioMatrixDS_ = radioGroup(this, layout, QStringLiteral("Data source soft takeover"),
                                QStringLiteral("radioMatrixDS"), 3);
    auto* form = new QFormLayout;
    defaultEchoNoteOnField_ = new QLineEdit(this);
    defaultEchoNoteOnField_->setObjectName(QStringLiteral("defaultEchoNoteOnField"));
    defaultEchoNoteOffField_ = new QLineEdit(this);
    defaultEchoNoteOffField_->setObjectName(QStringLiteral("defaultEchoNoteOffField"));
    form->addRow(QStringLiteral("Echo MIDI note-on velocity:"), defaultEchoNoteOnField_);
    form->addRow(QStringLiteral("Echo MIDI note-off velocity:"), defaultEchoNoteOffField_);
    layout->addLayout(form);
    layout->addStretch(1);
    // idClicked is raised by user clicks and not by setChecked, which is why this pane can load
    // without a guard flag.
    connect(radioMatrixMIDIOSC_, &QButtonGroup::idClicked, this, [this] { uiElementMIDIOSCUsed(radioMatrixMIDIOSC_); });
    connect(radioMatrixDS_, &QButtonGroup::idClicked, this, [this] { uiElementDSUsed(radioMatrixDS_); });
    // editingFinished comes on Return or when focus leaves, so half-typed text does not reach the
    // model; setText does not raise it.
    connect(defaultEchoNoteOnField_, &QLineEdit::editingFinished, this, [this] { echoFieldUsed(defaultEchoNoteOnField_); });
    connect(defaultEchoNoteOffField_, &QLineEdit::editingFinished, this, [this] { echoFieldUsed(defaultEchoNoteOffField_); });
}

void M6ButtonPrefsController::awakeFromNib()
{
    loadPreferences();
}

QStringList M6ButtonPrefsController::paneKeys() const
{
    return PrefsButtons::keys();
}

// Removes the stored values but leaves the widgets alone; they go on showing the old settings
// until the next load.
void M6ButtonPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsButtons::keys());
}

void M6ButtonPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    // force is handed straight to the model, which decides the values; this method only displays
    // the result.
    const PrefsButtons::Shown s = PrefsButtons::load(force);
    selectRow(radioMatrixMIDIOSC_, s.mode);
    selectRow(radioMatrixDS_, s.dsMode);
    defaultEchoNoteOnField_->setText(s.noteOnText);
    defaultEchoNoteOffField_->setText(s.noteOffText);
}

void M6ButtonPrefsController::uiElementMIDIOSCUsed(QObject* sender)
{
    // checkedId() is -1 when no radio is checked, and max turns that into mode 0. Any other sender
    // is ignored.
    if (sender == radioMatrixMIDIOSC_)
        PrefsButtons::setMode(std::max(0, radioMatrixMIDIOSC_->checkedId()));
}

void M6ButtonPrefsController::uiElementDSUsed(QObject* sender)
{
    if (sender == radioMatrixDS_)
        PrefsButtons::setDSMode(std::max(0, radioMatrixDS_->checkedId()));
}

void M6ButtonPrefsController::echoFieldUsed(QObject* sender)
{
    // The model takes the raw text and returns the text to display, so the field ends up showing
    // the model's answer rather than what was typed.
    if (sender == defaultEchoNoteOnField_)
        defaultEchoNoteOnField_->setText(PrefsButtons::echoNoteOnFieldUsed(defaultEchoNoteOnField_->text()));
    else if (sender == defaultEchoNoteOffField_)
        defaultEchoNoteOffField_->setText(PrefsButtons::echoNoteOffFieldUsed(defaultEchoNoteOffField_->text()));
}

// ---------------------------------------------------------------- Sliders

M6SliderPrefsController::M6SliderPrefsController(QWidget* parent) : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("Sliders"), QStringLiteral("Sliders"), QStringLiteral("sliders-prefs"));
    auto* layout = new QVBoxLayout(this);
    auto* smoothRow = new QHBoxLayout;
    smoothRow->addWidget(new QLabel(QStringLiteral("Global smoothing (seconds):"), this));
    smoothField_ = new QDoubleSpinBox(this);
    smoothField_->setObjectName(QStringLiteral("smoothField"));
    // Field and slider cover the same 0 to 10 seconds at the same resolution: three decimals in
    // the field match the slider's 10 * 1000 steps, so 2.5 s is position 2500. Changing the range
    // or the decimals of one means changing the other.
    smoothField_->setRange(0, 10);
    smoothField_->setDecimals(3);
    smoothField_->setSingleStep(0.05);
    smoothSlider_ = new QSlider(Qt::Horizontal, this);
    smoothSlider_->setObjectName(QStringLiteral("smoothSlider"));
    smoothSlider_->setRange(0, 10 * kSliderSteps);
    smoothRow->addWidget(smoothField_);
    smoothRow->addWidget(smoothSlider_, 1);
    layout->addLayout(smoothRow);

    radioMatrixMIDIOSC_ = radioGroup(this, layout, QStringLiteral("MIDI and OSC soft takeover"),
                                     QStringLiteral("radioMatrixMIDIOSC"), 4);
    auto* hw = new QFormLayout;
    toleranceSliderMIDIOSC_ = unitSlider(this, QStringLiteral("toleranceSliderMIDIOSC"));
    speedSliderMIDIOSC_ = unitSlider(this, QStringLiteral("speedSliderMIDIOSC"));
    hw->addRow(QStringLiteral("Pick-up tolerance:"), toleranceSliderMIDIOSC_);
    hw->addRow(QStringLiteral("Glide speed:"), speedSliderMIDIOSC_);
    layout->addLayout(hw);
    radioMatrixDS_ = radioGroup(this, layout, QStringLiteral("Data source soft takeover"),
                                QStringLiteral("radioMatrixDS"), 4);
    auto* ds = new QFormLayout;
    toleranceSliderDS_ = unitSlider(this, QStringLiteral("toleranceSliderDS"));
    speedSliderDS_ = unitSlider(this, QStringLiteral("speedSliderDS"));
    ds->addRow(QStringLiteral("Pick-up tolerance:"), toleranceSliderDS_);
    ds->addRow(QStringLiteral("Glide speed:"), speedSliderDS_);
    layout->addLayout(ds);
    layout->addStretch(1);

    // These connections come after the ranges are set, so building the pane can not trigger a
    // handler. valueChanged is raised for changes by code as well as by the user.
    connect(smoothField_, &QDoubleSpinBox::valueChanged, this, [this] { smoothUIItemUsed(smoothField_); });
    connect(smoothSlider_, &QSlider::valueChanged, this, [this] { smoothUIItemUsed(smoothSlider_); });
    connect(radioMatrixMIDIOSC_, &QButtonGroup::idClicked, this, [this] { uiElementMIDIOSCUsed(radioMatrixMIDIOSC_); });
    connect(radioMatrixDS_, &QButtonGroup::idClicked, this, [this] { uiElementDSUsed(radioMatrixDS_); });
    // s is captured by value, so each connection keeps its own slider after the loop variable is
    // gone.
    for (QSlider* s : {toleranceSliderMIDIOSC_, speedSliderMIDIOSC_})
        connect(s, &QSlider::valueChanged, this, [this, s] { uiElementMIDIOSCUsed(s); });
    for (QSlider* s : {toleranceSliderDS_, speedSliderDS_})
        connect(s, &QSlider::valueChanged, this, [this, s] { uiElementDSUsed(s); });
}

void M6SliderPrefsController::awakeFromNib()
{
    loadPreferences();
}

QStringList M6SliderPrefsController::paneKeys() const
{
    return PrefsSliders::keys();
}

void M6SliderPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsSliders::keys());
}

void M6SliderPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    const PrefsSliders::Shown s = PrefsSliders::load(force);
    // setValue on the smoothing field and slider raises valueChanged; while this flag is set the
    // handlers return at once, so showing a value does not store it again. That matters when the
    // widget clamps or rounds: a stored 12 s would show as 10 without being overwritten.
    loading_ = true;
    smoothField_->setValue(s.smoothing);
    smoothSlider_->setValue(int(std::lround(s.smoothing * kSliderSteps)));
    selectRow(radioMatrixMIDIOSC_, s.mode);
    selectRow(radioMatrixDS_, s.dsMode);
    setUnitValue(toleranceSliderMIDIOSC_, s.tolerance);
    setUnitValue(speedSliderMIDIOSC_, s.speed);
    setUnitValue(toleranceSliderDS_, s.dsTolerance);
    setUnitValue(speedSliderDS_, s.dsSpeed);
    // Has to be reached on every path; an early return added above would leave the pane ignoring
    // all later edits.
    loading_ = false;
}

// Two widgets edit one value: the one used supplies the seconds and the other is moved to match.
// With the slider at 1234, seconds is 1.234 and the field shows 1.234.
void M6SliderPrefsController::smoothUIItemUsed(QObject* sender)
{
    if (loading_)
        return;
    double seconds = 0;
    if (sender == smoothField_) {
        seconds = smoothField_->value();
        // Stops the partner's valueChanged from entering this method again and storing the value a
        // second time. The block ends with the branch.
        const QSignalBlocker block(smoothSlider_);
        smoothSlider_->setValue(int(std::lround(seconds * kSliderSteps)));
    } else if (sender == smoothSlider_) {
        seconds = double(smoothSlider_->value()) / kSliderSteps;
        const QSignalBlocker block(smoothField_);
        smoothField_->setValue(seconds);
    } else {
        return;
    }
    // Runs for each change, so dragging the slider stores intermediate values too.
    PrefsSliders::setSmoothing(seconds);
}

void M6SliderPrefsController::uiElementMIDIOSCUsed(QObject* sender)
{
    // The radio group does not signal during a load and the two sliders are blocked then, so here
    // the flag is a second barrier against storing loaded values.
    if (loading_)
        return;
    if (sender == radioMatrixMIDIOSC_)
        PrefsSliders::setMode(std::max(0, radioMatrixMIDIOSC_->checkedId()));
    else if (sender == toleranceSliderMIDIOSC_)
        PrefsSliders::setTolerance(unitValue(toleranceSliderMIDIOSC_));
    else if (sender == speedSliderMIDIOSC_)
        PrefsSliders::setSpeed(unitValue(speedSliderMIDIOSC_));
}

void M6SliderPrefsController::uiElementDSUsed(QObject* sender)
{
    if (loading_)
        return;
    // Same pattern as the MIDI and OSC handler, but with the separate data source settings; the
    // two sets do not affect each other here.
    if (sender == radioMatrixDS_)
        PrefsSliders::setDSMode(std::max(0, radioMatrixDS_->checkedId()));
    else if (sender == toleranceSliderDS_)
        PrefsSliders::setDSTolerance(unitValue(toleranceSliderDS_));
    else if (sender == speedSliderDS_)
        PrefsSliders::setDSSpeed(unitValue(speedSliderDS_));
}

// ---------------------------------------------------------------- Section Presets

M6SectionPresetsPrefsController::M6SectionPresetsPrefsController(QWidget* parent)
    : M6PrefsPaneController(QString(), parent)
{
    setIdentity(QStringLiteral("Section Presets"), QStringLiteral("Presets"), QStringLiteral("section-presets-prefs"));
    disableAfterWriteToggle_ = new QCheckBox(QStringLiteral("Leave write mode after writing a preset"), this);
    disableAfterWriteToggle_->setObjectName(QStringLiteral("disableAfterWriteToggle"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(disableAfterWriteToggle_);
    layout->addStretch(1);
    // clicked, unlike toggled, is not raised by setChecked, so loading the box does not store its
    // value again.
    connect(disableAfterWriteToggle_, &QCheckBox::clicked, this,
            [this] { disableAfterWriteToggleUsed(disableAfterWriteToggle_); });
}

void M6SectionPresetsPrefsController::awakeFromNib()
{
    loadPreferences();
}

QStringList M6SectionPresetsPrefsController::paneKeys() const
{
    return PrefsSectionPresets::keys();
}

void M6SectionPresetsPrefsController::clearPreferences()
{
    PrefsDefaults::clearKeys(PrefsSectionPresets::keys());
}

void M6SectionPresetsPrefsController::loadPreferencesForceRestoreDefaults(bool force)
{
    disableAfterWriteToggle_->setChecked(PrefsSectionPresets::load(force));
}

void M6SectionPresetsPrefsController::disableAfterWriteToggleUsed(QObject* sender)
{
    // Reads the state after the click, since Qt has already flipped the box when clicked is
    // raised.
    if (sender == disableAfterWriteToggle_)
        PrefsSectionPresets::setDisableAfterWrite(disableAfterWriteToggle_->isChecked());
}
