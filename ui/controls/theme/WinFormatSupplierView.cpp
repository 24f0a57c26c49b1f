/*
 * Looks every answer up anew in the window colour dictionary's "unlocked" entry, so no theme value
 * is cached here.
 */
#include "ui/controls/theme/WinFormatSupplierView.h"

#include "ui/controls/models/ThemeColorStore.h"

#include "platform/foundation/PLLog.h"

WinFormatSupplierView::WinFormatSupplierView(QWidget* parent) : QWidget(parent) {}

QVariantMap WinFormatSupplierView::getRelevantColorDict() const
{
    return ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap();
}

QVariantMap WinFormatSupplierView::textLabelAttribs() const
{
    const QVariant v = getRelevantColorDict().value(QStringLiteral("ModWindowColorLabelAttribs"));
    // A missing entry gives an invalid variant, which fails this type test as a wrong type does;
    // both end in the logged empty map.
    if (v.typeId() != QMetaType::QVariantMap) {
        PLLog("\terr: returning nil fontAttribs! 4");
        return {};
    }
    return v.toMap();
}

QColor WinFormatSupplierView::bgColor() const
{
    const QVariant v = getRelevantColorDict().value(QStringLiteral("ModWindowColorBG"));
    // No conversion is tried: a colour stored as the string "#ff0000" answers an invalid QColor.
    return v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor();
}

QColor WinFormatSupplierView::bgColorAtPoint(const QPointF&)
{
    return bgColor();
}

QVariantMap WinFormatSupplierView::tableAttribs() const
{
    return getRelevantColorDict().value(QStringLiteral("tableAttribs")).toMap();
}
