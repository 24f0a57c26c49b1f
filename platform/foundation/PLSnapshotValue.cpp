/*
 * Converts a QVariant by its stored type id first, since QVariant's own conversions would also
 * turn text into numbers and failures into 0. The number reading is the base: the bool reading
 * builds on it, and the integer reading uses it for bools and signed integers. Sizes and rects
 * take the matching Qt types directly and pass other values to a small text scanner. Nothing is
 * kept between calls.
 */
#include "platform/foundation/PLSnapshotValue.h"

#include <QList>

#include <cmath>

namespace {

// Exactly `count` finite numbers separated by braces, commas or spaces, as in "{{0, 0}, {1280, 720}}".
std::optional<QList<double>> numbersIn(const QVariant& v, qsizetype count)
{
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = v.toString();
    if (text.size() > 256)
        return std::nullopt;
    QList<double> out;
    qsizetype start = -1;
    // Runs one step past the end, so that a number with no separator after it is still closed. The
    // end test comes first in the condition, which keeps text[i] within bounds.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || text[i] == u'{' || text[i] == u'}' || text[i] == u','
                               || text[i].isSpace();
        if (!separator) {
            if (start < 0)
                start = i;
            continue;
        }
        // Two separators in a row, such as the comma and space in "{1280, 720}", close nothing.
        // Braces need not match either: "1280 720" reads as the same two numbers.
        if (start < 0)
            continue;
        bool ok = false;
        const double d = QStringView(text).mid(start, i - start).toDouble(&ok);
        if (!ok || !std::isfinite(d) || out.size() == count)
            return std::nullopt;
        out.append(d);
        start = -1;
    }
    if (out.size() != count)
        return std::nullopt;
    return out;
}

bool finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

} // namespace

std::optional<double> PLSnapshotValue::number(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Above 2^53 this can round, which is why integer() does not take its result from here.
        return v.toDouble();
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return d;
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> PLSnapshotValue::integer(const QVariant& v, qint64 min, qint64 max)
{
    qint64 n = 0;
    switch (v.typeId()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        // 2^63 and above would turn negative in the cast below.
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        n = qint64(u);
        break;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        // -2^63 and 2^63 are exact doubles: inside them the cut cannot overflow.
        const double d = std::trunc(v.toDouble());
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return std::nullopt;
        n = qint64(d);
        break;
    }
    default: {
        const std::optional<double> d = number(v);   // bools and signed integers
        if (!d)
            return std::nullopt;
        // number() only vouches for the type here; the value is read again as an integer, so large
        // ones keep their last digits.
        n = v.typeId() == QMetaType::Bool ? qint64(*d) : v.toLongLong();
        break;
    }
    }
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

std::optional<bool> PLSnapshotValue::boolean(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const std::optional<double> d = number(v);
    if (!d)
        return std::nullopt;
    return *d != 0.0;
}

std::optional<QString> PLSnapshotValue::string(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QSizeF> PLSnapshotValue::size(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QSize:
        return QSizeF(v.toSize());
    case QMetaType::QSizeF: {
        const QSizeF s = v.toSizeF();
        // Only finiteness is checked; negative widths and heights pass.
        if (!finite(s.width(), s.height()))
            return std::nullopt;
        return s;
    }
    default:
        if (const auto n = numbersIn(v, 2))
            return QSizeF((*n)[0], (*n)[1]);
        return std::nullopt;
    }
}

std::optional<QRectF> PLSnapshotValue::rect(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QRect:
        return QRectF(v.toRect());
    case QMetaType::QRectF: {
        const QRectF r = v.toRectF();
        if (!finite(r.x(), r.y()) || !finite(r.width(), r.height()))
            return std::nullopt;
        return r;
    }
    default:
        if (const auto n = numbersIn(v, 4))
            return QRectF((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
        return std::nullopt;
    }
}
