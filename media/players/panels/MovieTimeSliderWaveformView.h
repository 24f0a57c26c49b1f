#pragma once
// Shows a movie player's time-slider waveform on a slider view: the current image at once, every
// new one as it comes, and asks for a redraw when the slider's theme colour for the waveform
// changes. A child object of the slider, so it goes with it. Main thread; the waveform's changes
// arrive on its threads and are carried to the main thread before the slider is touched.
#include <QObject>

#include <cstdint>
#include <memory>

class MovieTimeSliderWaveform;
class PLSliderControl;

class MovieTimeSliderWaveformView : public QObject {
public:
    // Null for a null slider or waveform.
    static MovieTimeSliderWaveformView* attach(PLSliderControl* slider, const std::shared_ptr<MovieTimeSliderWaveform>& waveform);
    ~MovieTimeSliderWaveformView() override;

    // Hands the slider the waveform's current image.
    void showCurrentImage();

private:
    MovieTimeSliderWaveformView(PLSliderControl* slider, const std::shared_ptr<MovieTimeSliderWaveform>& waveform);

    PLSliderControl* slider_;   // the parent
    std::weak_ptr<MovieTimeSliderWaveform> waveform_;
    uint64_t token_ = 0;
};
