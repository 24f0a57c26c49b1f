/*
 * Writes four numbers into braces and reads them back by scanning for numbers alone, so braces and
 * commas are not checked.
 */
#include "app/outputs/PLRectString.h"

#include <QRegularExpression>

#include <cmath>

namespace {
QString number(double v)
{
    // 15 significant digits keep 0.1 as 0.1, where 17 would print 0.10000000000000001.
    return QString::number(v, 'g', 15);
}
} // namespace

QString PLRectString::fromRect(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
}

std::optional<QRectF> PLRectString::toRect(const QString& text)
{
    if (text.size() > 256)
        return std::nullopt;
    static const QRegularExpression numberRe(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    double v[4] = {0, 0, 0, 0};
    int n = 0;
    for (auto it = numberRe.globalMatch(text); it.hasNext() && n < 4;) {
        bool ok = false;
        v[n] = it.next().captured().toDouble(&ok);
        // Text such as 1e999 matches the pattern but exceeds a double, and fails the whole parse.
        if (!ok || !std::isfinite(v[n]))
            return std::nullopt;
        ++n;
    }
    if (n < 4)
        return std::nullopt;
    return QRectF(v[0], v[1], v[2], v[3]);
}
