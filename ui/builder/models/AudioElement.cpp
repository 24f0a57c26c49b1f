/*
 * Builds the element in two steps, since generalInit() chooses the first tap with the mask and
 * "%1-Wave" format the constructor stored.
 */
#include "ui/builder/models/AudioElement.h"

std::shared_ptr<AudioElement> AudioElement::create(const QRectF& frame)
{
    std::shared_ptr<AudioElement> element(new AudioElement(frame, kTapTypeMask, QStringLiteral("%1-Wave")));
    element->generalInit();
    return element;
}

QString AudioElement::description() const
{
    return QStringLiteral("<AudioElement %1>").arg(key());
}
