#include "ui/items/slider/SliderUIObjectMark.h"

#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

SliderUIObjectMark::SliderUIObjectMark(const std::shared_ptr<SliderUIObject>& slider, double markValue)
    : markValue_(std::isfinite(markValue) ? markValue : 0.0), slider_(slider)
{
}

void SliderUIObjectMark::setMarkValue(double value)
{
    if (deleted() || !std::isfinite(value))
        return;
    markValue_.store(value);
    if (auto s = slider_.lock())
        s->sortMarks();
}

QVariantMap SliderUIObjectMark::createSnapshot() const
{
    return {{QStringLiteral("mval"), markValue()}};
}

void SliderUIObjectMark::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    slider_.reset();
}
