#include "ui/builder/models/AudioElement.h"

#include "control/routing/PLTapReceive.h"

std::shared_ptr<AudioElement> AudioElement::create(const QRectF& frame)
{
    std::shared_ptr<AudioElement> element(new AudioElement(frame, QStringLiteral("%1 -> Video Input '%2'")));
    element->generalInit();
    return element;
}

QString AudioElement::description() const
{
    return QStringLiteral("<AudioElement %1>").arg(key());
}

void AudioElement::configureReceiver()
{
    receiver()->setPopUpButtonMode(kTapTypeMask);
    receiver()->setAllowSubmenus(true);
}

void AudioElement::generalInit()
{
    TapElement::generalInit();
    // The audio engine lists the system's default input under this name.
    chooseFirstTap(kTapTypeMask, QStringLiteral("%1-Wave").arg(QStringLiteral("<System Input>")));
}
