/*
 * Blends a passing number with a slider's value; awakeFromNib must have built both sliders before
 * the first message, as processPassedPtr dereferences them.
 */
#include "control/routing/AverageWith.h"

AverageWith::AverageWith() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void AverageWith::awakeFromNib()
{
    valSlider_ = _addSlider({QStringLiteral("valSlider"), 0.0, 1.0, 0.5});
    weightSlider_ = _addSlider({QStringLiteral("weightSlider"), 0.0, 1.0, 0.5});
}

void AverageWith::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    const auto v = valSlider_->doubleValue();
    const auto w = weightSlider_->doubleValue();
    // The test is for presence, so a slider at 0.0 still counts. With v 1.0, w 0.25 and x 0.2 the
    // result is 0.25 + 0.75 * 0.2 = 0.4.
    if (v && w)
        _write(*c, *v * *w + (1.0 - *w) * x);
}
