#include "media/players/panels/MovieTimeSliderWaveformView.h"

#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/PLSliderControl.h"

#include <QPointer>

MovieTimeSliderWaveformView* MovieTimeSliderWaveformView::attach(PLSliderControl* slider,
                                                                 const std::shared_ptr<MovieTimeSliderWaveform>& waveform)
{
    if (!slider || !waveform)
        return nullptr;
    return new MovieTimeSliderWaveformView(slider, waveform);
}

MovieTimeSliderWaveformView::MovieTimeSliderWaveformView(PLSliderControl* slider,
                                                         const std::shared_ptr<MovieTimeSliderWaveform>& waveform)
    : QObject(slider), slider_(slider), waveform_(waveform)
{
    setObjectName(QStringLiteral("MovieTimeSliderWaveformView"));
    QPointer<MovieTimeSliderWaveformView> self(this);
    // Each change is shown on main, where the pointer test and the slider are safe; it shows the
    // newest image, so changes that overtake each other end on the right one.
    token_ = waveform->addImageObserver([self] {
        runOnMain([self] {
            if (self)
                self->showCurrentImage();
        });
    });
    // The slider runs this off main when the theme colour no longer matches the image's.
    std::weak_ptr<MovieTimeSliderWaveform> weak = waveform;
    slider->setWaveformTintChangedHandler([weak] {
        if (auto w = weak.lock())
            w->redrawSlidersNotification();
    });
    showCurrentImage();
}

MovieTimeSliderWaveformView::~MovieTimeSliderWaveformView()
{
    // The slider may already be half gone (this is its child): only the observer is removed.
    if (auto waveform = waveform_.lock())
        waveform->removeImageObserver(token_);
}

void MovieTimeSliderWaveformView::showCurrentImage()
{
    auto waveform = waveform_.lock();
    if (!waveform)
        return;
    const auto image = waveform->waveformImage();
    slider_->setWaveformImage(image.image, image.tint);
}
