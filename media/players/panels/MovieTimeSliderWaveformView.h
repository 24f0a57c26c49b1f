#pragma once
// Shows a movie player's time-slider waveform on a slider view: the current image at once, every
// new one as it comes (from any thread), and asks for a redraw when the slider's theme colour for
// the waveform changes. Lives as a child object of the slider and goes with it. Main thread.
#include <QObject>

#include <memory>

class MovieTimeSliderWaveform;
class PLSliderControl;

class MovieTimeSliderWaveformView : public QObject {
public:
    // Null for a null slider or waveform.
    static MovieTimeSliderWaveformView* attach(PLSliderControl* slider, const std::shared_ptr<MovieTimeSliderWaveform>& waveform);
    ~MovieTimeSliderWaveformView() override;

private:
    MovieTimeSliderWaveformView(PLSliderControl* slider, const std::shared_ptr<MovieTimeSliderWaveform>& waveform);

    struct Target;   // the slider while this view lives, shared with calls in flight
    std::shared_ptr<Target> target_;
    std::weak_ptr<MovieTimeSliderWaveform> waveform_;
    uint64_t token_ = 0;
};
