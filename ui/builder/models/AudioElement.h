#pragma once
// A tap element for the audio-waveform taps (type 0x2000) the audio devices publish, grouped in
// submenus. A new one follows the system input's tap when there is one, else the first such tap,
// else nothing until the user chooses. See TapElement.
//
// Threads: as TapElement.
#include "ui/builder/models/TapElement.h"

class AudioElement : public TapElement {
public:
    static constexpr qint64 kTapTypeMask = 0x2000;

    static std::shared_ptr<AudioElement> create(const QRectF& frame = QRectF());

    QString description() const override;

protected:
    using TapElement::TapElement;
    void generalInit() override;
    void configureReceiver() override;
};
