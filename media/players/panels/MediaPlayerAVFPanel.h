#pragma once
// The movie player's transport panel: time slider (with the movie's waveform behind it), scratch
// and rate sliders, in and out buttons, play, reverse, loop mode, jumps, quantize, the sync
// source, the clock sync button and the measure-count field. Each control shows the player's own
// item, so the panel may go at any time while the player keeps playing. Main thread.
#include "media/players/panels/MovieTimeSliderWaveformView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/ScratchSliderControl.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class MediaPlayerAVF;

class MediaPlayerAVFPanel : public QWidget {
public:
    explicit MediaPlayerAVFPanel(const std::shared_ptr<MediaPlayerAVF>& player, QWidget* parent = nullptr);
    ~MediaPlayerAVFPanel() override;

    PLSliderControl* timeSlider() const { return timeSlider_.data(); }
    PLSliderControl* rateSlider() const { return rateSlider_.data(); }
    PLButton* playPauseButton() const { return playPauseButton_.data(); }
    PLPopUpButton* loopModePopUpButton() const { return loopModePopUpButton_.data(); }
    ScratchSliderControl* scratchSlider() const { return scratchSlider_.data(); }
    PLNSTextField* durationInMeasuresTextField() const { return durationField_.data(); }
    PLNSTextLabel* syncUnitsLabel() const { return syncUnitsLabel_.data(); }
    MovieTimeSliderWaveformView* waveformView() const { return waveformView_.data(); }

private:
    void showSyncField();

    std::weak_ptr<MediaPlayerAVF> player_;
    QPointer<PLSliderControl> timeSlider_, rateSlider_;
    QPointer<ScratchSliderControl> scratchSlider_;
    QPointer<PLButton> playPauseButton_;
    QPointer<PLPopUpButton> loopModePopUpButton_;
    QPointer<PLNSTextField> durationField_;
    QPointer<PLNSTextLabel> syncUnitsLabel_;
    QPointer<MovieTimeSliderWaveformView> waveformView_;
    uint64_t syncFieldObserver_ = 0;
};
