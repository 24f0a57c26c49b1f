#pragma once
// The tap element of the audio devices' spectrum taps (type 0x4000, "<device>-FFT"). See AudioTapElement.
// Threads: as TapElement.
#include "ui/builder/models/AudioTapElement.h"

class AudioFFTElement : public AudioTapElement {
public:
    static constexpr qint64 kTapTypeMask = 0x4000;

    static std::shared_ptr<AudioFFTElement> create(const QRectF& frame = QRectF());
    QString description() const override;

protected:
    using AudioTapElement::AudioTapElement;
};
