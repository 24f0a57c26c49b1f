#include "ui/builder/models/AudioFFTElement.h"

#include "control/routing/PLTapReceive.h"

std::shared_ptr<AudioFFTElement> AudioFFTElement::create(const QRectF& frame)
{
    std::shared_ptr<AudioFFTElement> element(new AudioFFTElement(frame, QStringLiteral("%1 -> Video Input '%2'")));
    element->generalInit();
    return element;
}

QString AudioFFTElement::description() const
{
    return QStringLiteral("<AudioFFTElement %1>").arg(key());
}

void AudioFFTElement::configureReceiver()
{
    receiver()->setPopUpButtonMode(kTapTypeMask);
    receiver()->setAllowSubmenus(true);
}

void AudioFFTElement::generalInit()
{
    TapElement::generalInit();
    // The audio engine lists the system's default input under this name.
    chooseFirstTap(kTapTypeMask, QStringLiteral("%1-FFT").arg(QStringLiteral("<System Input>")));
}
