#include "media/players/panels/MovieTimeSliderWaveformView.h"

#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "ui/controls/PLSliderControl.h"

#include <mutex>

struct MovieTimeSliderWaveformView::Target {
    std::mutex lock;
    PLSliderControl* slider = nullptr;
};

MovieTimeSliderWaveformView* MovieTimeSliderWaveformView::attach(PLSliderControl* slider,
                                                                 const std::shared_ptr<MovieTimeSliderWaveform>& waveform)
{
    if (!slider || !waveform)
        return nullptr;
    return new MovieTimeSliderWaveformView(slider, waveform);
}

MovieTimeSliderWaveformView::MovieTimeSliderWaveformView(PLSliderControl* slider,
                                                         const std::shared_ptr<MovieTimeSliderWaveform>& waveform)
    : QObject(slider), target_(std::make_shared<Target>()), waveform_(waveform)
{
    target_->slider = slider;
}

MovieTimeSliderWaveformView::~MovieTimeSliderWaveformView()
{
    std::lock_guard<std::mutex> lock(target_->lock);
    target_->slider = nullptr;
}
