/*
 * Reads the carrier's persistent number, scales it by the slider's ranged value and hands the
 * product to _write(): 0.25 with the slider at 2 gives 0.5.
 */
#include "control/routing/Multiply.h"

Multiply::Multiply() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Multiply::awakeFromNib()
{
    multiplySlider_ = _addSlider({QStringLiteral("multiplySlider"), 0.0, 2.0, 0.5});
    if (multiplySlider_)
        multiplySlider_->createMarkWithRangedValue(1.0);
}

void Multiply::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    _write(*c, x * multiplySlider_->rangedValue());
}
