/*
 * Turns each passed value into 1.0 or 0.0 against a cached threshold, which sliderUsed refreshes
 * from the slider.
 */
#include "control/routing/Threshold.h"

Threshold::Threshold() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Threshold::awakeFromNib()
{
    threshSlider_ = _addSlider({QStringLiteral("threshSlider"), 0.0, 1.0, 0.5});
    sliderUsed(threshSlider_.get());
}

void Threshold::sliderUsed(NumFXSlider* sender)
{
    if (const auto v = sender ? sender->doubleValue() : std::nullopt)
        threshVal_.store(*v);
    NumFXObject::sliderUsed(sender);
}

void Threshold::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    // With a threshold of 0.5, 0.51 gives 1.0; a NaN would fail the comparison and give 0.0.
    _write(*c, threshVal_.load() < x ? 1.0 : 0.0);
}
