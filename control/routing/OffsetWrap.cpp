/*
 * Shapes the offset sum by wrapping: 1.25 gives 0.25, -0.25 gives 0.75.
 */
#include "control/routing/OffsetWrap.h"

#include "control/routing/NumFXWrap.h"

OffsetWrap::OffsetWrap() : OffsetBase(QString::fromUtf8(kObjectName)) {}

double OffsetWrap::_shapedSum(double sum) const
{
    return NumFXWrap::wrapUp(NumFXWrap::wrapDown(sum));
}
