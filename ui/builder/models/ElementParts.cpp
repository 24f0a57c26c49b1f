#include "ui/builder/models/ElementParts.h"

#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace ElementParts {

QRectF integral(const QRectF& r)
{
    const QRectF n = r.normalized();
    if (n.width() <= 0 || n.height() <= 0)
        return QRectF(std::floor(n.x()), std::floor(n.y()), 0, 0);
    const double x0 = std::floor(n.x()), y0 = std::floor(n.y());
    return QRectF(x0, y0, std::ceil(n.x() + n.width()) - x0, std::ceil(n.y() + n.height()) - y0);
}

QRectF flipped(const QRectF& r, double height)
{
    return QRectF(r.x(), height - (r.y() + r.height()), r.width(), r.height());
}

QString itemDescription(const QString& description, const QString& key, const QString& kind)
{
    return key.isEmpty() ? QStringLiteral("%1 -> %2").arg(description, kind)
                         : QStringLiteral("%1 -> %2 '%3'").arg(description, kind, key);
}

void setDescriptions(Sliders sliders, const QString& text)
{
    for (const auto& s : sliders)
        if (s)
            s->setUIItemDescription(text);
}

void prepareToBeDeleted(Sliders sliders)
{
    for (const auto& s : sliders)
        if (s)
            s->prepareToBeDeleted();
}

void uninspect(Sliders sliders)
{
    for (const auto& s : sliders)
        if (s && s->inspected())
            SliderUIObject::uninspectThisObject(s);
}

} // namespace ElementParts
