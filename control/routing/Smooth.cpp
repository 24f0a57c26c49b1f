#include "control/routing/Smooth.h"

#include <cmath>

Smooth::Smooth() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Smooth::awakeFromNib()
{
    smoothSlider_ = _addSlider({QStringLiteral("smoothSlider"), 0.0, 1.0, 0.5});
    sliderUsed(smoothSlider_.get());
}

void Smooth::sliderUsed(NumFXSlider* sender)
{
    if (const auto v = sender ? sender->doubleValue() : std::nullopt)
        smoothFactor_.store(*v);
    NumFXObject::sliderUsed(sender);
}

void Smooth::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    if (!std::isfinite(x))
        return;
    if (lastVal_ == -1.0) {
        lastVal_ = x;
        return;
    }
    double step = (1.0 - smoothFactor_.load()) * (x - lastVal_);
    if (std::abs(step) < 0.00001)
        step = x - lastVal_;
    const double out = lastVal_ + step;
    if (!std::isfinite(out))
        return;
    lastVal_ = out;
    _write(*c, out);
}
