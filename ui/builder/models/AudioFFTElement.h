#pragma once
// A tap element for the audio-spectrum taps (type 0x4000) the audio devices publish, grouped in
// submenus. A new one follows the system input's tap when there is one, else the first such tap,
// else nothing until the user chooses. See TapElement.
//
// Threads: as TapElement.
#include "ui/builder/models/TapElement.h"

class AudioFFTElement : public TapElement {
public:
    static constexpr qint64 kTapTypeMask = 0x4000;

    static std::shared_ptr<AudioFFTElement> create(const QRectF& frame = QRectF());

    QString description() const override;

protected:
    using TapElement::TapElement;
    void generalInit() override;
    void configureReceiver() override;
};
