/*
 * Turns the text of a size or rate field into a usable number, with a fallback for text that can't
 * be read. evaluate is the strict reader that gives up on anything doubtful; sizeSide then falls
 * back on integerValue, and rate, which tries the user's locale first, on a constant.
 */
#include "render/layers/LayerFieldText.h"

#include "libs/expression/ExprtkExpression.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace LayerFieldText {

std::optional<double> evaluate(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const auto expr = ExprtkExpression::createWithString(text);
    if (!expr)
        return std::nullopt;
    double value = 0;
    if (!expr->evaluateTo(&value))
        return std::nullopt;
    // A free symbol becomes a variable of 1.0 in the parser; a typed word is not a size.
    const auto vars = expr->dependentVariables();
    if (!vars || !vars->isEmpty())
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

qint64 integerValue(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch())
        return 0;
    // The pattern lets through only a sign and digits, so the conversion can fail only because the
    // number doesn't fit.
    bool ok = false;
    const qint64 v = m.captured(1).toLongLong(&ok);
    if (ok)
        return v;
    // Too many digits: the nearest end of the range.
    return m.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                      : std::numeric_limits<qint64>::max();
}

double sizeSide(const QString& text, double maxSide)
{
    double v;
    // "12abc" is no expression and gives its leading 12; "1e400" isn't finite and gives 1.
    if (const auto e = evaluate(text))
        v = std::round(*e);   // halves away from zero
    else
        v = double(integerValue(text));
    // std::clamp needs its lower bound not above the upper one, so a maximum that is NaN, infinite
    // or below 1 becomes 1.
    const double hi = (std::isfinite(maxSide) && maxSide >= 1.0) ? maxSide : 1.0;
    return std::clamp(v, 1.0, hi);
}

double rate(const QString& text)
{
    bool ok = false;
    const double n = QLocale().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(n))
        return n;
    if (const auto e = evaluate(text))
        return *e;
    return 30.0;
}

double rateForInterval(double interval)
{
    if (interval == 0.0)
        return 0.0;
    const double r = 1.0 / interval;
    return std::isfinite(r) ? r : 0.0;
}

} // namespace LayerFieldText
