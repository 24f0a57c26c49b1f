#include "control/routing/OffsetWrap.h"

#include "control/routing/NumFXWrap.h"

OffsetWrap::OffsetWrap() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void OffsetWrap::awakeFromNib()
{
    offsetSlider_ = _addSlider({QStringLiteral("offsetSlider"), -1.0, 1.0, 0.5});
    if (offsetSlider_) {
        offsetSlider_->createMarkWithRangedValue(0.0);
        offsetSlider_->setFillValue(0.5);
    }
}

void OffsetWrap::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    _write(*c, NumFXWrap::wrapUp(NumFXWrap::wrapDown(x + offsetSlider_->rangedValue())));
}
