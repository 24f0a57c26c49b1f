/*
 * Builds the slider in awakeFromNib, then adds its ranged value to the carried value and writes
 * the shaped sum.
 */
#include "control/routing/OffsetBase.h"

void OffsetBase::awakeFromNib()
{
    offsetSlider_ = _addSlider({QStringLiteral("offsetSlider"), -1.0, 1.0, 0.5});
    if (offsetSlider_) {
        offsetSlider_->createMarkWithRangedValue(0.0);
        // Normalised: 0.5 is ranged 0 on -1..1.
        offsetSlider_->setFillValue(0.5);
    }
}

void OffsetBase::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    _write(*c, _shapedSum(x + offsetSlider_->rangedValue()));
}
