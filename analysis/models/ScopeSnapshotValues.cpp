/*
 * Converts sizes and colours to and from their stored form, and reads typed values out of a
 * snapshot map. Each reader checks the variant's type before converting it, so a missing key,
 * which yields an invalid variant, takes the same path as a wrong type. The size and colour
 * readers rest on the parsers here, which return nullopt for anything malformed, and replace that
 * with a default.
 */
#include "analysis/models/ScopeSnapshotValues.h"

#include <QDataStream>
#include <QIODevice>
#include <QRegularExpression>

#include <cmath>

namespace ScopeSnapshotValues {
namespace {
constexpr double kMaxSide = 16384.0;
const char kColorMagic[] = "MirxColor1";
}

QString stringFromSize(const QSizeF& size)
{
    // 17 significant digits are enough for a double to be read back exactly.
    return QStringLiteral("{%1, %2}").arg(size.width(), 0, 'g', 17).arg(size.height(), 0, 'g', 17);
}

std::optional<QSizeF> sizeFromString(const QString& text)
{
    // Anchored at both ends, so text before or after the braces is refused; blanks around the
    // parts are allowed.
    static const QRegularExpression re(QStringLiteral(R"(^\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool okW = false, okH = false;
    const double w = m.captured(1).toDouble(&okW);
    const double h = m.captured(2).toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0 || w > kMaxSide || h > kMaxSide)
        return std::nullopt;
    return QSizeF(w, h);
}

QByteArray archiveColor(const QColor& color)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Writer and reader must use the same stream version and the same order and types, or the
    // bytes are read differently.
    s.setVersion(QDataStream::Qt_6_0);
    s << QByteArray(kColorMagic) << color.redF() << color.greenF() << color.blueF() << color.alphaF();
    return out;
}

std::optional<QColor> unarchiveColor(const QByteArray& data)
{
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_6_0);
    QByteArray magic;
    float c[4] = {};
    s >> magic >> c[0] >> c[1] >> c[2] >> c[3];
    // Data that ends too early sets the status, and other data fails on the leading marker.
    if (s.status() != QDataStream::Ok || magic != kColorMagic)
        return std::nullopt;
    for (float v : c)
        if (!std::isfinite(v) || v < 0.f || v > 1.f)
            return std::nullopt;
    return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

// The same colour as the initial gratColor of PLMTLVectorScopeState; a change to one needs the
// other.
QColor defaultGratColor()
{
    return QColor::fromRgbF(1.f, 1.f, 1.f, 0.4f);
}

bool readBool(const QVariantMap& map, const QString& key, bool fallback)
{
    const auto v = map.value(key);
    const auto t = v.typeId();
    if (t == QMetaType::Bool || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
        || t == QMetaType::ULongLong)
        return v.toBool();
    // Any finite non-zero number is true, so 0.5 reads as true.
    if (t == QMetaType::Double && std::isfinite(v.toDouble()))
        return v.toDouble() != 0.0;
    return fallback;
}

double readDouble(const QVariantMap& map, const QString& key, double fallback)
{
    const auto v = map.value(key);
    const auto t = v.typeId();
    // QVariant would also convert strings and bools to a number; the type list keeps those out,
    // and they give the fallback.
    if (t != QMetaType::Double && t != QMetaType::Float && t != QMetaType::Int && t != QMetaType::LongLong
        && t != QMetaType::UInt && t != QMetaType::ULongLong)
        return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) ? d : fallback;
}

// The fallback is returned as given, without a check against lo and hi.
qint64 readInt(const QVariantMap& map, const QString& key, qint64 fallback, qint64 lo, qint64 hi)
{
    const auto v = map.value(key);
    const auto t = v.typeId();
    qint64 n = 0;
    if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::Bool)
        n = v.toLongLong();
    else if (t == QMetaType::ULongLong) {
        // Compared while still unsigned: a value above the signed range would turn negative in the
        // cast.
        if (v.toULongLong() > static_cast<quint64>(hi))
            return fallback;
        n = static_cast<qint64>(v.toULongLong());
    } else if (t == QMetaType::Double) {
        const double d = v.toDouble();
        // The range is tested before the cast, because converting a double that does not fit is
        // undefined. With lo = 1, 0.5 is refused instead of becoming 0; 3.9 becomes 3.
        if (!std::isfinite(d) || d < double(lo) || d > double(hi))
            return fallback;
        n = static_cast<qint64>(d);
    } else
        return fallback;
    return (n < lo || n > hi) ? fallback : n;
}

QSizeF readSize(const QVariantMap& map, const QString& key, const QSizeF& fallback)
{
    const auto v = map.value(key);
    if (v.typeId() != QMetaType::QString)
        return fallback;
    return sizeFromString(v.toString()).value_or(fallback);
}

QColor readColor(const QVariantMap& map, const QString& key)
{
    const auto v = map.value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return defaultGratColor();
    return unarchiveColor(v.toByteArray()).value_or(defaultGratColor());
}

// A null string stands for a missing or wrongly typed entry, which lets loadSnapshot tell it from
// an unknown name.
QString readString(const QVariantMap& map, const QString& key)
{
    const auto v = map.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}
}
