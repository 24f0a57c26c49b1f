/*
 * Feeds each finite value through the subclass's step and writes the result, which becomes the
 * starting point of the next step.
 */
#include "control/routing/SmoothBase.h"

void SmoothBase::awakeFromNib()
{
    smoothSlider_ = _addSlider({QStringLiteral("smoothSlider"), 0.0, 1.0, 0.5});
    sliderUsed(smoothSlider_.get());
}

void SmoothBase::sliderUsed(NumFXSlider* sender)
{
    if (const auto v = sender ? sender->doubleValue() : std::nullopt)
        smoothFactor_.store(*v);
    NumFXObject::sliderUsed(sender);
}

void SmoothBase::processPassedPtr(ObjectChainMessage* message)
{
    double x = 0.0;
    NumFXValueCarrier* c = _finiteCarrierIfReady(message, x);
    if (!c)
        return;
    // -1.0 stands for an empty memory; nothing is written to the carrier on this pass.
    if (lastVal_ == -1.0) {
        lastVal_ = x;
        return;
    }
    const std::optional<double> out = _smoothStep(lastVal_, x, smoothFactor_.load());
    if (!out)
        return;
    lastVal_ = *out;
    _write(*c, *out);
}
