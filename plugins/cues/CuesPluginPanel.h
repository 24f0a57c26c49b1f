#pragma once
// The widgets of one Cue List's panel: the time slider across the top; the transport row (play /
// pause, back to the start or the sync source, previous, next, random, loop) with the time-base
// picker; the current cue's name and the time; the local presets; the list itself below them (the
// outline view, placed into outlineSlot by whoever makes it), with the "Cues" menu of the CSV
// import and export. Every control shows an item of the plugin's engine; the panel keeps guarded
// pointers, since a widget may go with its view first.
//
// Threads: main only.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QList>
#include <QPointer>

#include <memory>

class ButtonUIObject;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;
class PopUpButtonUIObject;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QWidget;
class SliderUIObject;

class CuesPluginPanel {
public:
    // The items the panel's controls show; a missing one leaves its control unbound.
    struct Items {
        std::shared_ptr<SliderUIObject> timeSlider;
        std::shared_ptr<ButtonUIObject> pauseButton;
        std::shared_ptr<ButtonUIObject> syncButton;
        std::shared_ptr<ButtonUIObject> prevCueButton;
        std::shared_ptr<ButtonUIObject> nextCueButton;
        std::shared_ptr<ButtonUIObject> randCueButton;
        std::shared_ptr<ButtonUIObject> loopButton;
        std::shared_ptr<PopUpButtonUIObject> timeSyncPicker;
        std::shared_ptr<LocalPresetUIObject> localPreset;
    };

    // Builds the widgets; answers the view that holds them (the plugin's content view).
    QWidget* setUp(const Items& items);

    // The outline (or any list view) goes into the slot below the labels; the slot's placeholder
    // goes. Null clears the slot.
    void setOutlineView(QWidget* view);

    // The two labels, unless the text is the same.
    void showLabels(const QString& cueName, const QString& time);

    QList<PLUIObjectControl*> controls() const;

    QPointer<PLSliderControl> timeSlider;
    QPointer<PLButton> pauseButton;
    QPointer<PLButton> syncButton;
    QPointer<PLButton> prevCueButton;
    QPointer<PLButton> nextCueButton;
    QPointer<PLButton> randCueButton;
    QPointer<PLButton> loopButton;
    QPointer<PLPopUpButton> timeSyncPickerPUB;
    QPointer<PLNSTextLabel> cueNameLabel;
    QPointer<PLNSTextLabel> timeLabel;
    QPointer<LocalPresetUIObjectControl> localPresetControl;
    QPointer<QToolButton> cuesMenuButton;
    QPointer<QMenu> cuesMenu;
    QPointer<QWidget> outlineSlot;
    QPointer<QWidget> outlineView;
};
