/*
 * Builds the clock panel's widget tree in one call and afterwards only changes how its buttons and
 * fields look. setUp fills the public guarded pointers; the list methods hand out their current
 * values, and the two button-state methods push mode and rate into the same buttons. Before setUp,
 * and for the panel's own widgets once the view is gone, those pointers are null: the show...
 * methods test for that, while the lists pass the nulls on, so their callers must test.
 */
#include "plugins/timing/ClockPluginPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>

namespace {

PLButton* makeButton(QWidget* parent, const QString& title, qint64 type)
{
    auto* b = new PLButton(parent);
    b->setTitle(title);
    b->setButtonType(type);
    return b;
}

// Answers a slider without a parent, so no view deletes it, and the QPointer that setUp stores it
// in does not own it either. Whoever puts it into a layout or deletes it takes over its lifetime.
PLSliderControl* makeSlider(const QString& name, double lo, double hi, double initial)
{
    auto* s = new PLSliderControl;
    s->resize(200, 30);
    if (auto item = s->myObject()) {
        item->setSliderName(name);
        item->setMinRange(lo);
        item->setMaxRange(hi);
    }
    // Set after the range, because the initial value is given in units of lo...hi.
    s->setValueWithRangedValue(initial, false);
    return s;
}

} // namespace

// The answered view has no parent and belongs to the caller. Deleting it deletes the children and
// clears their guarded pointers, while the three sliders live on. A second call overwrites the
// pointers without deleting the earlier widgets.
QWidget* ClockPluginPanel::setUp()
{
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(6, 6, 6, 6);

    // The grid has four columns: the dial spans all of them in row 0, the tabs and the
    // next-measure time take two each in row 1, the twelve buttons fill rows 2 to 4, and the
    // preset control spans row 5.
    measureDial = new ClockPluginMeasureDial(view);
    measureDial->setMinimumSize(180, 48);
    grid->addWidget(measureDial, 0, 0, 1, 4);

    displayTimeModeTabView = new QTabWidget(view);
    auto* bpmTab = new QWidget;
    auto* bpmRow = new QHBoxLayout(bpmTab);
    bpmTextField = new PLNSTextField(bpmTab);
    bpmRow->addWidget(bpmTextField);
    auto* secTab = new QWidget;
    auto* secRow = new QHBoxLayout(secTab);
    secTextField = new PLNSTextField(secTab);
    secRow->addWidget(secTextField);
    // The order of the addTab calls fixes the tab indices: BPM is 0 and Seconds is 1. addTab also
    // makes the tab widget the owner of both pages.
    displayTimeModeTabView->addTab(bpmTab, QStringLiteral("BPM"));
    displayTimeModeTabView->addTab(secTab, QStringLiteral("Seconds"));
    grid->addWidget(displayTimeModeTabView, 1, 0, 1, 2);

    // A flat push button despite its name: it looks like plain text but can still be clicked.
    nextMeasureSMPTETextField = new QPushButton(view);
    nextMeasureSMPTETextField->setFlat(true);
    grid->addWidget(nextMeasureSMPTETextField, 1, 2, 1, 2);

    playPauseButton = makeButton(view, QStringLiteral("Play"), 1);
    playPauseButton->setTitle2(QStringLiteral("Pause"));
    playPauseButton->setObjectName(QStringLiteral("playPauseButton"));
    tapTempoButton = makeButton(view, QStringLiteral("Tap"), 0);
    nudgeTempoSlowerButton = makeButton(view, QStringLiteral("-"), 0);
    nudgeTempoFasterButton = makeButton(view, QStringLiteral("+"), 0);
    downbeatButton = makeButton(view, QStringLiteral("Downbeat"), 0);
    resetButton = makeButton(view, QStringLiteral("Reset"), 0);
    doubleSpeedButton = makeButton(view, QStringLiteral("x2"), 0);
    halfSpeedButton = makeButton(view, QStringLiteral("/2"), 0);
    vadevavedSlowRateButton = makeButton(view, QStringLiteral("Slow"), 1);
    vadevavedNormalRateButton = makeButton(view, QStringLiteral("Normal"), 1);
    vadevavedFastRateButton = makeButton(view, QStringLiteral("Fast"), 1);
    vadevavedActiveButton = makeButton(view, QStringLiteral("BPM Detect"), 1);
    grid->addWidget(playPauseButton, 2, 0);
    grid->addWidget(tapTempoButton, 2, 1);
    grid->addWidget(nudgeTempoSlowerButton, 2, 2);
    grid->addWidget(nudgeTempoFasterButton, 2, 3);
    grid->addWidget(downbeatButton, 3, 0);
    grid->addWidget(resetButton, 3, 1);
    grid->addWidget(doubleSpeedButton, 3, 2);
    grid->addWidget(halfSpeedButton, 3, 3);
    grid->addWidget(vadevavedSlowRateButton, 4, 0);
    grid->addWidget(vadevavedNormalRateButton, 4, 1);
    grid->addWidget(vadevavedFastRateButton, 4, 2);
    grid->addWidget(vadevavedActiveButton, 4, 3);
    localPresetView = new LocalPresetUIObjectControl(view);
    localPresetView->setObjectName(QStringLiteral("localPresetControl"));
    localPresetView->setFixedHeight(20);
    grid->addWidget(localPresetView, 5, 0, 1, 4);
    vadevavedActiveButton->setPreventClickInspect(true);

    // Shown by the clock settings inspector, so not in this panel.
    vadevavedGainSlider = makeSlider(QStringLiteral("Audio Gain"), 0.25, 4.0, 1.0);
    if (auto item = vadevavedGainSlider->myObject()) {
        item->setSliderMode(1);
        item->createMarkWithRangedValue(1.0);
    }
    // The range reaches equally far either side of the mark as a ratio, a quarter at 0.25 and four
    // times at 4.0. The value is applied again here so that 1.0 is set with the slider mode
    // already in place.
    vadevavedGainSlider->setValueWithRangedValue(1.0, false);
    vadevavedAntiDelaySlider = makeSlider(QStringLiteral("Anti Delay (ms)"), 0.0, 500.0, 0.0);
    vadevavedThresholdSlider = makeSlider(QStringLiteral("Silence Threshold"), 0.0, 1.0, 0.0);
    return view;
}

// The list has ten entries whatever has been deleted; a button that is gone leaves a null in its
// place.
QList<PLButton*> ClockPluginPanel::actionButtons() const
{
    return {tapTempoButton.data(),          nudgeTempoSlowerButton.data(),  nudgeTempoFasterButton.data(),
            downbeatButton.data(),          resetButton.data(),             doubleSpeedButton.data(),
            halfSpeedButton.data(),         vadevavedSlowRateButton.data(), vadevavedNormalRateButton.data(),
            vadevavedFastRateButton.data()};
}

// The order is gain, threshold, anti delay, which is not the order setUp makes them in, so callers
// that index the list must go by this one.
QList<PLSliderControl*> ClockPluginPanel::sliders() const
{
    return {vadevavedGainSlider.data(), vadevavedThresholdSlider.data(), vadevavedAntiDelaySlider.data()};
}

// The anti-delay slider and the two text fields are not in this list, so a local preset does not
// store them. A deleted control keeps its key and position with a null pointer. Changing a key
// here changes the key a stored preset is matched by.
QList<std::pair<const char*, PLUIObjectControl*>> ClockPluginPanel::presetControls() const
{
    return {
        {"playPauseButton", playPauseButton.data()},
        {"tapTempoButton", tapTempoButton.data()},
        {"nudgeTempoSlowerButton", nudgeTempoSlowerButton.data()},
        {"nudgeTempoFasterButton", nudgeTempoFasterButton.data()},
        {"downbeatButton", downbeatButton.data()},
        {"resetButton", resetButton.data()},
        {"doubleSpeedButton", doubleSpeedButton.data()},
        {"halfSpeedButton", halfSpeedButton.data()},
        {"vadevavedSlowRateButton", vadevavedSlowRateButton.data()},
        {"vadevavedNormalRateButton", vadevavedNormalRateButton.data()},
        {"vadevavedFastRateButton", vadevavedFastRateButton.data()},
        {"vadevavedActiveButton", vadevavedActiveButton.data()},
        {"vadevavedGainSlider", vadevavedGainSlider.data()},
        {"vadevavedThresholdSlider", vadevavedThresholdSlider.data()},
    };
}

// In mode 3 the tap, double, half and nudge buttons are hidden and the rate buttons take their
// place. In mode 1 those five stay visible but disabled. In other modes they are visible and
// enabled. The audio-tempo switch stays visible throughout and is lit only in mode 3.
void ClockPluginPanel::showTempoButtonsForMode(std::int64_t mode, int rate)
{
    const bool audio = mode == 3;
    const bool midi = mode == 1;
    for (PLButton* b : {tapTempoButton.data(), doubleSpeedButton.data(), halfSpeedButton.data()})
        if (b) {
            b->setEnabled(!audio && !midi);
            b->setVisible(!audio);
        }
    for (PLButton* b : {nudgeTempoSlowerButton.data(), nudgeTempoFasterButton.data()})
        if (b) {
            b->setEnabled(!midi);
            b->setVisible(!audio);
        }
    const std::pair<int, PLButton*> rates[] = {
        {1, vadevavedSlowRateButton.data()}, {2, vadevavedNormalRateButton.data()}, {3, vadevavedFastRateButton.data()}};
    for (const auto& [r, b] : rates)
        if (b) {
            // Outside audio mode the rate buttons are only hidden, and keep the lit state they
            // had. In audio mode a rate other than 1 or 3 lights Normal, so rate 0 gives r == 2.
            b->setVisible(audio);
            if (audio)
                b->setBoolValue(r == (rate == 1 || rate == 3 ? rate : 2), false);
        }
    if (vadevavedActiveButton)
        vadevavedActiveButton->setBoolValue(audio, false);
}

// Compares the rate as it stands, without the fallback to Normal: 3 lights Fast and clears the
// other two, while 0 clears all three. Visibility is left alone.
void ClockPluginPanel::showRate(int rate)
{
    const std::pair<int, PLButton*> buttons[] = {
        {1, vadevavedSlowRateButton.data()}, {2, vadevavedNormalRateButton.data()}, {3, vadevavedFastRateButton.data()}};
    for (const auto& [r, b] : buttons)
        if (b)
            b->setBoolValue(r == rate, false);
}

// A value that arrives during an edit is dropped here, not queued. A null field is accepted, since
// the guarded pointers may have been cleared.
void ClockPluginPanel::showValueUnlessEdited(PLNSTextField* field, double value)
{
    // A tempo coming from Link, MIDI or the audio while the performer types one leaves the text
    // alone: the edit's end sets the tempo and shows the kept one.
    if (field && !field->editing())
        field->setDoubleValue(value);
}
