#pragma once
// The controls of a layer audio stage: the volume slider and the mute button on one row, the
// output-device and channel-mapping pop-ups under them. Each widget is a view of the stage's UI
// item, so a second panel on the same stage shows and sets the same values.
// Threads: made, shown and torn down on the main thread.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class MediaPlayerAudioController;

class MediaPlayerAudioControllerPanel : public QWidget {
public:
    explicit MediaPlayerAudioControllerPanel(const std::shared_ptr<MediaPlayerAudioController>& stage, QWidget* parent = nullptr);

    PLSliderControl* volumeSlider() const { return volumeSlider_.data(); }
    PLButton* muteButton() const { return muteButton_.data(); }
    PLPopUpButton* audioOutputsPopUpButton() const { return outputsPopUp_.data(); }
    PLPopUpButton* audioChannelsPopUpButton() const { return channelsPopUp_.data(); }

private:
    QPointer<PLSliderControl> volumeSlider_;
    QPointer<PLButton> muteButton_;
    QPointer<PLPopUpButton> outputsPopUp_;
    QPointer<PLPopUpButton> channelsPopUp_;
};
