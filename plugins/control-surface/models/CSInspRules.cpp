/*
 * Decides what the control-surface inspectors show and accept, as free functions from values to
 * values; the only state kept is a pair of constant tables built on first use. A refusal comes
 * back as an empty string, false or an empty optional, so callers test the result. The colour
 * functions build on each other: withDefaults fills a caller's map from defaultColorDict, and the
 * word styles name their colours by the same keys.
 */
#include "plugins/control-surface/models/CSInspRules.h"

#include "libs/expression/ExprtkExpression.h"

#include <QFont>
#include <QFontDatabase>

#include <cmath>

namespace CSInspRules {

QString readoutText(const Readout& v, int inspectedCount, bool hasErrors)
{
    if (inspectedCount != 1 || hasErrors)
        return QString();
    switch (v.type) {
    case 0: return QString::asprintf("%0.4f", v.floatVal);
    case 1: return v.boolVal ? QStringLiteral("1") : QStringLiteral("0");
    case 2: return QString::asprintf("%0.4f, %0.4f", v.pointVal.x(), v.pointVal.y());
    case 3: {
        // Converted first because the colour may be held in another model: HSV (0, 1, 1) with
        // alpha 0.5 reads "1.0000, 0.0000, 0.0000, 0.5000". An invalid colour stays invalid
        // through the conversion.
        const QColor c = v.colorVal.toRgb();
        if (!c.isValid())
            return QString();
        return QString::asprintf("%0.4f, %0.4f, %0.4f, %0.4f", c.redF(), c.greenF(), c.blueF(), c.alphaF());
    }
    default: return QString();
    }
}

bool isAscii(const QString& text)
{
    // The test is per UTF-16 unit; both halves of a surrogate pair lie above 0x7f, so characters
    // beyond 16 bits fail too. Empty text passes.
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

bool acceptsEdit(const QString& oldText, const QString& newText)
{
    return isAscii(newText) || !isAscii(oldText);
}

std::optional<Marker> markerFor(const ExprBridgeError& error)
{
    const QVariantMap& info = error.userInfo;
    const QVariant line = info.value(kExprtkExpressionError_LineNumber);
    const QVariant index = info.value(kExprtkExpressionError_CharStartIdx);
    const QVariant symbol = info.value(kExprtkExpressionError_Symbol);
    const QVariant description = info.value(QStringLiteral("NSLocalizedDescription"));
    if (!line.isValid() || !index.isValid() || !symbol.isValid() || !description.isValid())
        return std::nullopt;
    // Presence is not enough: a line or index that does not convert to a number clears its flag,
    // and the error gets no marker.
    bool okLine = false, okIndex = false;
    const qint64 l = line.toLongLong(&okLine);
    const qint64 i = index.toLongLong(&okIndex);
    const QString s = symbol.toString(), d = description.toString();
    // The editor refuses an empty symbol or description: no marker for those.
    if (!okLine || !okIndex || s.isEmpty() || d.isEmpty())
        return std::nullopt;
    return Marker{l, i, s, d};
}

const QList<StyleRow>& styleRows()
{
    // The words are split at single blanks, so the blank that ends a literal continued on the next
    // line keeps "logn" and "max" apart, and a doubled blank would add an empty word.
    static const QList<StyleRow> rows{
        {"Functions", "funcColor",
         QStringLiteral("abs avg ceil clamp erf erfc exp expm1 floor frac hypot iclamp inrange log log10 log1p log2 logn "
                        "max min mod mul ncdf pow root round roundn sgn sqrt sum swap trunc equal not_equal")
             .split(QLatin1Char(' '))},
        {"Trigonometry", "trigColor",
         QStringLiteral("acos acosh asin asinh atan atan2 atanh cos cosh cot csc sec sin sinc sinh tan tanh deg2rad "
                        "rad2deg deg2grad grad2deg")
             .split(QLatin1Char(' '))},
        {"ControlStructures", "controlColor", QStringLiteral("if then else switch case default return").split(QLatin1Char(' '))},
        {"LoopStructures", "loopColor", QStringLiteral("while for repeat until break continue").split(QLatin1Char(' '))},
    };
    return rows;
}

const QStringList& colorKeys()
{
    static const QStringList keys{QStringLiteral("textBGColor"),    QStringLiteral("textColor"),
                                  QStringLiteral("gutterBGColor"),  QStringLiteral("gutterTextColor"),
                                  QStringLiteral("funcColor"),      QStringLiteral("trigColor"),
                                  QStringLiteral("controlColor"),   QStringLiteral("loopColor")};
    return keys;
}

QVariantMap defaultColorDict()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    return {
        {QString::fromLatin1(kFontKey), font},
        {QStringLiteral("textBGColor"), QColor(30, 30, 32)},
        {QStringLiteral("textColor"), QColor(222, 222, 222)},
        {QStringLiteral("gutterBGColor"), QColor(48, 48, 52)},
        {QStringLiteral("gutterTextColor"), QColor(150, 150, 156)},
        {QStringLiteral("funcColor"), QColor(110, 180, 255)},
        {QStringLiteral("trigColor"), QColor(120, 220, 140)},
        {QStringLiteral("controlColor"), QColor(240, 120, 200)},
        {QStringLiteral("loopColor"), QColor(250, 190, 90)},
    };
}

QVariantMap withDefaults(const QVariantMap& dict)
{
    QVariantMap out = dict;
    const QVariantMap defaults = defaultColorDict();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const QVariant have = out.value(it.key());
        // A missing key reads as an invalid QVariant, whose type differs from that of the
        // defaults, so one test covers missing and wrong kind. A font entry holding the number 7
        // is replaced; keys unknown to the defaults stay.
        if (have.typeId() != it.value().typeId())
            out.insert(it.key(), it.value());
    }
    return out;
}

std::optional<std::pair<double, double>> rangeEdit(double min, double max, bool editingMin, double value)
{
    // Past this check the comparisons are strict, so an edit cannot make the bounds equal: from
    // (0, 1), a minimum of 1 is refused and -5 gives (-5, 1).
    if (!std::isfinite(value))
        return std::nullopt;
    if (editingMin)
        return value < max ? std::optional(std::pair(value, max)) : std::nullopt;
    return value > min ? std::optional(std::pair(min, value)) : std::nullopt;
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace CSInspRules
