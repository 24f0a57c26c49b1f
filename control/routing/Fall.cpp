/*
 * Multiplies the last output by the slider's factor on each pass and lets an input lift it just
 * when that input has changed: 1 held at 0.95 gives 1, 0.95, 0.9025.
 */
#include "control/routing/Fall.h"

#include <cmath>

Fall::Fall() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Fall::awakeFromNib()
{
    speedSlider_ = _addSlider({QStringLiteral("speedSlider"), 0.0, 1.0, 0.95});
}

void Fall::processPassedPtr(ObjectChainMessage* message)
{
    double x = 0.0;
    NumFXValueCarrier* c = _finiteCarrierIfReady(message, x);
    if (!c)
        return;
    // Both at -1 stand for no value yet; this pass seeds the state and leaves the carrier's value
    // alone.
    if (lastOutput_ == -1.0 && lastInput_ == -1.0) {
        const double arrived = c->lastReceivedVal();
        lastOutput_ = x;
        lastInput_ = std::isfinite(arrived) ? arrived : x;
        return;
    }
    double out = lastOutput_ * speedSlider_->rangedValue();
    if (x != lastInput_) {
        lastInput_ = x;
        if (x > out)
            out = x;
    }
    if (!std::isfinite(out))
        return;
    lastOutput_ = out;
    _write(*c, out);
}
