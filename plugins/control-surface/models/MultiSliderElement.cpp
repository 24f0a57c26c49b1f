/*
 * Passes use and change reports on to the delegate when it answers MultiSliderElementDelegate, and
 * otherwise drops them.
 */
#include "plugins/control-surface/models/MultiSliderElement.h"

std::shared_ptr<MultiSliderElement> MultiSliderElement::create(const QRectF& frame)
{
    std::shared_ptr<MultiSliderElement> e(new MultiSliderElement(frame));
    // Runs once the shared_ptr owns the finished object; inside the constructor neither shared
    // ownership nor subclass overrides would be available.
    e->generalInit();
    return e;
}

MultiSliderElement::MultiSliderElement(const QRectF& frame) : MultiGroupElement(frame, "MultiSliderElement", "Multi-Slider", "msg") {}

void MultiSliderElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<MultiSliderElementDelegate>(delegate);
}

void MultiSliderElement::tellDelegateUsed()
{
    if (const auto d = delegateAs<MultiSliderElementDelegate>())
        d->multiSliderElementUsed(this);
}

void MultiSliderElement::tellDelegateChanged()
{
    if (const auto d = delegateAs<MultiSliderElementDelegate>())
        d->multiSliderElementChanged(this);
}
