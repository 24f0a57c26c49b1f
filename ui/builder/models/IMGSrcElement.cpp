/*
 * Builds an image-source element on the shared composition-source base, and passes its use on to a
 * delegate that answers imgSrcElementUsed.
 */
#include "ui/builder/models/IMGSrcElement.h"

std::shared_ptr<IMGSrcElement> IMGSrcElement::create(const QRectF& frame)
{
    std::shared_ptr<IMGSrcElement> element(new IMGSrcElement(frame, QStringLiteral("%1 -> Img. Source UI '%2'"), true, 1));
    element->generalInit();
    return element;
}

QString IMGSrcElement::description() const
{
    return QStringLiteral("<IMGSrcElement %1>").arg(key());
}

void IMGSrcElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<IMGSrcElementDelegate>(delegate);
}

void IMGSrcElement::_tellDelegate()
{
    if (const auto d = delegateAs<IMGSrcElementDelegate>())
        d->imgSrcElementUsed(this);
}

std::optional<QVariantMap> IMGSrcElement::_convertB7MenuItemName(const QString& name)
{
    // Only a null name means "no old choice"; an empty but non-null one still goes through the
    // conversion.
    if (name.isNull())
        return std::nullopt;
    return convertOldMenuTitle(name);
}
