/*
 * Shifts the carried value by the slider and wraps the sum; awakeFromNib must have created the
 * slider first.
 */
#include "control/routing/Modulus.h"

#include "control/routing/NumFXWrap.h"

Modulus::Modulus() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Modulus::awakeFromNib()
{
    modSlider_ = _addSlider({QStringLiteral("modSlider"), 0.0, 1.0, 0.0});
}

void Modulus::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    // 0.7 plus 0.6 gives 1.3, written as 0.3.
    if (const auto m = modSlider_->doubleValue())
        _write(*c, NumFXWrap::wrapDown(x + *m));
}
