/*
 * Supplies the shared clock follower with the tempo address and its own delegate call; the final
 * true asks for redelivery on enabling.
 */
#include "ui/builder/models/BPMElement.h"

std::shared_ptr<BPMElement> BPMElement::create(const QRectF& frame)
{
    std::shared_ptr<BPMElement> element(
        new BPMElement(frame, QStringLiteral("%1 -> BPM UI '%2'"), QStringLiteral("/%1/BPM"), true));
    element->generalInit();
    return element;
}

QString BPMElement::description() const
{
    return QStringLiteral("<BPMElement %1>").arg(key());
}

void BPMElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<BPMElementDelegate>(delegate);
}

void BPMElement::_tellDelegate()
{
    // Without a BPMElementDelegate the value goes unreported, though the receiver still holds it.
    if (const auto d = delegateAs<BPMElementDelegate>())
        d->bpmElementUsed(this);
}
