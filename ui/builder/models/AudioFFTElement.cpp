/*
 * Works like the waveform element but passes mask 0x4000 and "%1-FFT", so a device named Mic gives
 * "Mic-FFT".
 */
#include "ui/builder/models/AudioFFTElement.h"

std::shared_ptr<AudioFFTElement> AudioFFTElement::create(const QRectF& frame)
{
    std::shared_ptr<AudioFFTElement> element(new AudioFFTElement(frame, kTapTypeMask, QStringLiteral("%1-FFT")));
    element->generalInit();
    return element;
}

QString AudioFFTElement::description() const
{
    return QStringLiteral("<AudioFFTElement %1>").arg(key());
}
