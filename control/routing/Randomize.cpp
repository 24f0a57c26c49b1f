/*
 * Blends each passing value with a random one, the slider's share reaching the chain through an
 * atomic.
 */
#include "control/routing/Randomize.h"

Randomize::Randomize() : NumFXObject(QString::fromUtf8(kObjectName))
{
    random_.seed(std::random_device{}());
}

void Randomize::awakeFromNib()
{
    randomSlider_ = _addSlider({QStringLiteral("randomSlider"), 0.0, 1.0, 0.5});
    // Takes over the slider's initial value, as if it had been moved.
    sliderUsed(randomSlider_.get());
}

void Randomize::sliderUsed(NumFXSlider* sender)
{
    if (const auto v = sender ? sender->doubleValue() : std::nullopt)
        randomFactor_.store(*v);
    NumFXObject::sliderUsed(sender);
}

void Randomize::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    const double f = randomFactor_.load();
    // minstd_rand gives 1 to 2147483646, so r never reaches 0 or 1.
    const double r = double(random_()) / 2147483647.0;
    _write(*c, (1.0 - f) * x + f * r);
}
