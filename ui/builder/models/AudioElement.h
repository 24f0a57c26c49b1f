#pragma once
// The tap element of the audio devices' waveform taps (type 0x2000, "<device>-Wave"). See AudioTapElement.
// Threads: as TapElement.
#include "ui/builder/models/AudioTapElement.h"

class AudioElement : public AudioTapElement {
public:
    static constexpr qint64 kTapTypeMask = 0x2000;

    static std::shared_ptr<AudioElement> create(const QRectF& frame = QRectF());
    QString description() const override;

protected:
    using AudioTapElement::AudioTapElement;
};
