/*
 * Builds the text-source element and reports its use to its delegate, which is looked up by type
 * on each report, so a delegate of another kind is simply not called.
 */
#include "ui/builder/models/TXTSrcElement.h"

std::shared_ptr<TXTSrcElement> TXTSrcElement::create(const QRectF& frame)
{
    std::shared_ptr<TXTSrcElement> element(new TXTSrcElement(frame, QStringLiteral("%1 -> TXT Src UI '%2'"), false, 0));
    element->generalInit();
    return element;
}

QString TXTSrcElement::description() const
{
    return QStringLiteral("<TXTSrcElement %1>").arg(key());
}

void TXTSrcElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<TXTSrcElementDelegate>(delegate);
}

void TXTSrcElement::_tellDelegate()
{
    if (const auto d = delegateAs<TXTSrcElementDelegate>())
        d->txtSrcElementUsed(this);
}
