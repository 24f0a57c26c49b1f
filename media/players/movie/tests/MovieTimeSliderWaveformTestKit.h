#pragma once
// What the time-slider waveform's tests share: a holder that only answers whether it has audio,
// and a slider theme with a waveform colour.
#include "media/playback/holder/PLMoviePlayerHolder.h"

#include <QColor>
#include <QVariantMap>

#include <memory>

namespace wavetest {

class AudioHolder : public PLMoviePlayerHolder {
public:
    static std::shared_ptr<AudioHolder> make(bool audio = true)
    {
        auto h = std::make_shared<AudioHolder>();
        h->audio = audio;
        h->generalInit();
        return h;
    }
    bool hasAudio() const override { return audio; }
    bool audio = true;
};

// For SliderUIObject::setSliderColorDict: an item neither inspected nor synced takes this colour.
inline QVariantMap sliderThemeWith(const QColor& waveformColor)
{
    return {{"unselected", QVariantMap{{"unsync", QVariantMap{{"SliderColorWaveform", waveformColor}}}}}};
}

} // namespace wavetest
