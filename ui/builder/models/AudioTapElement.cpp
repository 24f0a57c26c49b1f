/*
 * Keeps a tap type's mask and name format, applies the mask to the receiver's pop-up, and picks a
 * first tap with both.
 */
#include "ui/builder/models/AudioTapElement.h"

#include "control/routing/PLTapReceive.h"

AudioTapElement::AudioTapElement(const QRectF& frame, qint64 mask, const QString& tapNameFormat)
    : TapElement(frame, QStringLiteral("%1 -> Video Input '%2'"))
    , mask_(mask)
    , tapNameFormat_(tapNameFormat)
{
}

void AudioTapElement::configureReceiver()
{
    receiver()->setPopUpButtonMode(mask_);
    receiver()->setAllowSubmenus(true);
}

// With the format "%1-Wave" the name asked for is "<System Input>-Wave".
void AudioTapElement::generalInit()
{
    TapElement::generalInit();
    // The audio engine lists the system's default input under this name.
    chooseFirstTap(mask_, tapNameFormat_.arg(QStringLiteral("<System Input>")));
}
