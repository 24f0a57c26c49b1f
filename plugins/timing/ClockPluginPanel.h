#pragma once
// The widgets of one Clock plugin's panel: the measure dial, the BPM and seconds fields in their
// tabs, the next-measure time, play/pause, tap tempo with nudge, double and half, downbeat and
// reset, and the audio-tempo buttons; the audio-tempo sliders are made here too but shown by the
// clock settings inspector, so they have no parent. setUp builds them into a new view (the
// plugin's content view) and keeps guarded pointers: a widget may go with its view first.
//
// Threads: main only. The plugin hops there before it calls the show... methods.
#include "plugins/timing/ClockPluginMeasureDial.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <QList>
#include <QPointer>

#include <cstdint>
#include <utility>

class PLUIObjectControl;
class QPushButton;
class QTabWidget;
class QWidget;

class ClockPluginPanel {
public:
    // Builds the widgets; answers the view that holds the shown ones.
    QWidget* setUp();

    // The buttons the performer acts with, play/pause and the audio-tempo switch left out.
    QList<PLButton*> actionButtons() const;
    QList<PLSliderControl*> sliders() const;
    // The controls a local preset stores, by key, in the order they are stored.
    QList<std::pair<const char*, PLUIObjectControl*>> presetControls() const;

    // Which tempo buttons show and may be used in the engine's mode (1 MIDI clock, 3 audio tempo),
    // and the audio-tempo rate lit (1 slow, 2 normal, 3 fast).
    void showTempoButtonsForMode(std::int64_t mode, int rate);
    void showRate(int rate);
    // The value unless the performer is typing into the field.
    static void showValueUnlessEdited(PLNSTextField* field, double value);

    QPointer<LocalPresetUIObjectControl> localPresetView;   // bound to the plugin's local-preset item
    QPointer<ClockPluginMeasureDial> measureDial;
    QPointer<PLNSTextField> bpmTextField;
    QPointer<PLNSTextField> secTextField;
    QPointer<QPushButton> nextMeasureSMPTETextField;
    QPointer<QTabWidget> displayTimeModeTabView;
    QPointer<PLButton> playPauseButton;
    QPointer<PLButton> tapTempoButton;
    QPointer<PLButton> nudgeTempoSlowerButton;
    QPointer<PLButton> nudgeTempoFasterButton;
    QPointer<PLButton> downbeatButton;
    QPointer<PLButton> resetButton;
    QPointer<PLButton> doubleSpeedButton;
    QPointer<PLButton> halfSpeedButton;
    QPointer<PLButton> vadevavedSlowRateButton;
    QPointer<PLButton> vadevavedNormalRateButton;
    QPointer<PLButton> vadevavedFastRateButton;
    QPointer<PLButton> vadevavedActiveButton;
    QPointer<PLSliderControl> vadevavedGainSlider;
    QPointer<PLSliderControl> vadevavedThresholdSlider;
    QPointer<PLSliderControl> vadevavedAntiDelaySlider;
};
