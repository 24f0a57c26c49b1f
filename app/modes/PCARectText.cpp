/*
 * Turns a rectangle into text with four whole numbers, and reads such text back with one regular
 * expression and a finite check on each number. Reading keeps fractions, writing cuts them, so a
 * round trip can lose them.
 */
#include "app/modes/PCARectText.h"

#include "platform/basics/PLCSVParser.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

int PCARectText::cutToInt(double value)
{
    // NaN passes through clamp unchanged, and converting it to int is undefined.
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Clamping first keeps the conversion in range: 3e9 gives 2147483647, and -2.9 gives -2.
    return int(std::trunc(std::clamp(value, lo, hi)));
}

QString PCARectText::textForRect(const QRectF& r)
{
    return QStringLiteral("(%1, %2) : %3 x %4")
        .arg(cutToInt(r.x()))
        .arg(cutToInt(r.y()))
        .arg(cutToInt(r.width()))
        .arg(cutToInt(r.height()));
}

std::optional<QRectF> PCARectText::rectForText(const QString& text)
{
    // Unbounded runs: a run of at most nine characters would cut a tenth digit off the front.
    static const QRegularExpression re(QStringLiteral(
        "[^-.0-9]*([-.0-9]+)[^-.0-9]+([-.0-9]+)[^-.0-9]+([-.0-9]+)[^-.0-9]+([-.0-9]+)[^-.0-9]*"));
    if (text.size() < 2)
        return std::nullopt;
    // The match need not reach the end of the text, so "1 2 3 4 5" gives the first four numbers.
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = PLStringDoubleValue(m.captured(i + 1));
        if (!std::isfinite(v[i]))
            return std::nullopt;
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

QRectF PCARectText::roundedRect(const QRectF& r)
{
    return QRectF(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
}
