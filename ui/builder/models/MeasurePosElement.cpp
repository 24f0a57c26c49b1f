/*
 * Sets up a clock follower for the measure position by giving it the address pattern to read, and
 * passes its use on to the delegate.
 */
#include "ui/builder/models/MeasurePosElement.h"

std::shared_ptr<MeasurePosElement> MeasurePosElement::create(const QRectF& frame)
{
    std::shared_ptr<MeasurePosElement> element(
        new MeasurePosElement(frame, QStringLiteral("%1 -> Measure Pos. UI '%2'"), QStringLiteral("/%1/MeasurePosition"), false));
    element->generalInit();
    return element;
}

QString MeasurePosElement::description() const
{
    return QStringLiteral("<MeasurePosElement %1>").arg(key());
}

void MeasurePosElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<MeasurePosElementDelegate>(delegate);
}

void MeasurePosElement::_tellDelegate()
{
    // The delegate is looked up at each use, so with none stored the call does nothing.
    if (const auto d = delegateAs<MeasurePosElementDelegate>())
        d->measurePosElementUsed(this);
}
