#pragma once
// The widgets of one Timecode plugin's panel: the current timecode in a large timecode field
// (typed into only while the source is Generated), the generator's play/pause and reset buttons
// and the pop-up of reference times beside them, and the local presets below. Every control but
// the field shows an item of the plugin; the panel keeps guarded pointers, since a widget may go
// with its view first.
//
// Threads: main only.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLTimecodeField.h"

#include <QList>
#include <QPointer>

#include <memory>

class ButtonUIObject;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;
class PopUpButtonUIObject;
class QWidget;

class TimecodePluginPanel {
public:
    struct Items {
        std::shared_ptr<ButtonUIObject> playPauseButton;
        std::shared_ptr<ButtonUIObject> resetButton;
        std::shared_ptr<PopUpButtonUIObject> refTimesPUB;
        std::shared_ptr<LocalPresetUIObject> localPreset;
    };

    // Builds the widgets; answers the view that holds them (the plugin's content view).
    QWidget* setUp(const Items& items);
    // The field's text unless the performer is typing into it.
    void showTimecode(const QString& text, double fps);
    void setFieldEditable(bool editable);

    QList<PLUIObjectControl*> controls() const;

    QPointer<PLTimecodeField> smpteField;
    QPointer<PLButton> playPauseButton;
    QPointer<PLButton> resetButton;
    QPointer<PLPopUpButton> refTimesPUB;
    QPointer<LocalPresetUIObjectControl> localPresetControl;

private:
    // From the field taking the keyboard until editing ends (Return, leaving it): the performer's
    // text is not replaced, also before the first key changes it.
    std::shared_ptr<bool> holdingField_ = std::make_shared<bool>(false);
};
