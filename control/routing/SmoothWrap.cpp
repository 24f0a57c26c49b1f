#include "control/routing/SmoothWrap.h"

#include <cmath>

SmoothWrap::SmoothWrap() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void SmoothWrap::awakeFromNib()
{
    smoothSlider_ = _addSlider({QStringLiteral("smoothSlider"), 0.0, 1.0, 0.5});
    sliderUsed(smoothSlider_.get());
}

void SmoothWrap::sliderUsed(NumFXSlider* sender)
{
    if (const auto v = sender ? sender->doubleValue() : std::nullopt)
        smoothFactor_.store(*v);
    NumFXObject::sliderUsed(sender);
}

void SmoothWrap::processPassedPtr(ObjectChainMessage* message)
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
    if (x == lastVal_)
        return;
    const double f = smoothFactor_.load();
    const double direct = std::abs(x - lastVal_);
    const double around = 1.0 - direct;
    double out;
    if (around > direct) {
        out = lastVal_ + (x - lastVal_) * (1.0 - f);
    } else {
        const double s = around * (1.0 - f);
        if (x > lastVal_) {
            out = lastVal_ - s;
            if (out < 0.0)
                out += 1.0;
        } else {
            out = lastVal_ + s;
            if (out > 1.0)
                out -= 1.0;
        }
    }
    if (!std::isfinite(out) || std::abs(out - lastVal_) <= 0.00001)
        return;
    lastVal_ = out;
    _write(*c, out);
}
