/*
 * Builds the element that shows one button group and passes the group's use and change on to a
 * delegate that is a MultiButtonElementDelegate.
 */
#include "plugins/control-surface/models/MultiButtonElement.h"

std::shared_ptr<MultiButtonElement> MultiButtonElement::create(const QRectF& frame)
{
    std::shared_ptr<MultiButtonElement> e(new MultiButtonElement(frame));
    // The protected constructor rules out make_shared; generalInit runs once the shared pointer
    // exists.
    e->generalInit();
    return e;
}

MultiButtonElement::MultiButtonElement(const QRectF& frame) : MultiGroupElement(frame, "MultiButtonElement", "Multi-Button", "mbg") {}

void MultiButtonElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<MultiButtonElementDelegate>(delegate);
}

void MultiButtonElement::tellDelegateUsed()
{
    if (const auto d = delegateAs<MultiButtonElementDelegate>())
        d->multiButtonElementUsed(this);
}

void MultiButtonElement::tellDelegateChanged()
{
    if (const auto d = delegateAs<MultiButtonElementDelegate>())
        d->multiButtonElementChanged(this);
}
