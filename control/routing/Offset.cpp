#include "control/routing/Offset.h"

Offset::Offset() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Offset::awakeFromNib()
{
    offsetSlider_ = _addSlider({QStringLiteral("offsetSlider"), -1.0, 1.0, 0.5});
    if (offsetSlider_) {
        offsetSlider_->createMarkWithRangedValue(0.0);
        offsetSlider_->setFillValue(0.5);
    }
}

void Offset::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    _write(*c, x + offsetSlider_->rangedValue());
}
