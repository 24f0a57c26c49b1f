/*
 * Raises the carried value to the lower slider, then caps it at the upper; awakeFromNib must
 * create both sliders before messages arrive.
 */
#include "control/routing/MinMax.h"

#include <cmath>

MinMax::MinMax() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void MinMax::awakeFromNib()
{
    minSlider_ = _addSlider({QStringLiteral("minSlider"), 0.0, 1.0, 0.0});
    maxSlider_ = _addSlider({QStringLiteral("maxSlider"), 0.0, 1.0, 1.0});
}

void MinMax::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    const auto lo = minSlider_->doubleValue();
    const auto hi = maxSlider_->doubleValue();
    if (!lo || !hi)
        return;
    // With min 0.8 and max 0.2, 0.5 first becomes 0.8, then 0.2.
    const double m = (std::isnan(x) || *lo > x) ? *lo : x;
    _write(*c, (std::isnan(m) || *hi < m) ? *hi : m);
}
