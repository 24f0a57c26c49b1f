/*
 * Reads the carried value, finds the outer marks of its slider and writes the rescaled value back;
 * each early return leaves the value alone.
 */
#include "control/routing/Crop.h"

Crop::Crop() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Crop::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    std::shared_ptr<void> keep;
    const NumFXSlider* s = _markSlider(*c, keep);
    if (!s || s->markCount() < 2)
        return;
    const auto first = s->markValueAtIndex(0);
    const auto last = s->lastMarkValue();
    const double lo = first ? s->convertRangedToVal(*first).value_or(0.0) : 0.0;
    const double hi = last ? s->convertRangedToVal(*last).value_or(1.0) : 1.0;
    // Marks at one position give no span to scale onto: the value stays.
    if (!(hi - lo > 0.0))
        return;
    // With marks at 0.25 and 0.75, 0.6 becomes 0.7 and 1.0 becomes 1.5.
    _write(*c, (x - lo) / (hi - lo));
}
