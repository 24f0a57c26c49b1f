/*
 * Holds one rectangle under a mutex and converts it to and from text in a snapshot map. Both
 * conversions go through frame() and setFrame(), so no text is built or parsed under the lock.
 */
#include "ui/controls/UIItemGridFrame.h"

#include <QStringList>

#include <cmath>

namespace {

QString rectToString(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRectF rectFromString(const QString& text)
{
    QString t = text;
    // Without the braces "{{1, 2}, {3, 4}}" is "1, 2, 3, 4", which splits into four parts; missing
    // parts stay 0.
    t.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QStringList parts = t.split(QLatin1Char(','));
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const double d = parts.at(i).trimmed().toDouble(&ok);
        v[i] = ok && std::isfinite(d) ? d : 0;
    }
    return {v[0], v[1], v[2], v[3]};
}

} // namespace

QRectF UIItemGridFrame::frame() const
{
    std::lock_guard g(lock_);
    return frame_;
}

void UIItemGridFrame::setFrame(const QRectF& frame)
{
    std::lock_guard g(lock_);
    frame_ = frame;
}

void UIItemGridFrame::writeTo(QVariantMap& snapshot) const
{
    const QRectF grid = frame();
    // Fields are compared singly because isNull() looks only at the size: a frame at (2, 0)
    // without size is still written.
    if (grid.x() != 0 || grid.y() != 0 || grid.width() != 0 || grid.height() != 0)
        snapshot.insert(QStringLiteral("grdFrm"), rectToString(grid));
}

void UIItemGridFrame::readFrom(const QVariantMap& snapshot)
{
    const QVariant g = snapshot.value(QStringLiteral("grdFrm"));
    setFrame(g.typeId() == QMetaType::QString ? rectFromString(g.toString()) : QRectF());
}
