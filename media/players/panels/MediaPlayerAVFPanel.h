#pragma once
// The movie player's transport panel: time, scratch and rate sliders, in and out buttons, play,
// reverse, loop mode, jumps, quantize and the sync source. Each control shows the player's own
// item, so the panel may go at any time while the player keeps playing. Main thread.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class MediaPlayerAVF;

class MediaPlayerAVFPanel : public QWidget {
public:
    explicit MediaPlayerAVFPanel(const std::shared_ptr<MediaPlayerAVF>& player, QWidget* parent = nullptr);

    PLSliderControl* timeSlider() const { return timeSlider_.data(); }
    PLSliderControl* rateSlider() const { return rateSlider_.data(); }
    PLButton* playPauseButton() const { return playPauseButton_.data(); }
    PLPopUpButton* loopModePopUpButton() const { return loopModePopUpButton_.data(); }

private:
    QPointer<PLSliderControl> timeSlider_, rateSlider_;
    QPointer<PLButton> playPauseButton_;
    QPointer<PLPopUpButton> loopModePopUpButton_;
};
