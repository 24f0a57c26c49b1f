/*
 * Turns colours into keyed-archive bytes and reads them back, along with the older forms found in
 * snapshots. Reading goes from snapshot to archive to colour object to number list, and a step
 * that cannot read its input gives no value, so a caller can keep the colour it has. No state is
 * held between calls.
 */
#include "ui/items/colour/ColorItemArchive.h"

#include "platform/foundation/PLKeyedArchive.h"

#include <QColor>
#include <QList>

#include <cmath>

namespace ColorItemArchive {

namespace {

const QString kColorClass = QStringLiteral("NSColor");

std::optional<QList<double>> components(const QVariant& field)
{
    if (field.typeId() != QMetaType::QByteArray && field.typeId() != QMetaType::QString)
        return std::nullopt;
    QList<double> out;
    const QByteArray text = field.typeId() == QMetaType::QString ? field.toString().toLatin1() : field.toByteArray();
    for (const QByteArray& part : text.simplified().split(' ')) {
        if (part.isEmpty())
            continue;
        bool ok = false;
        const double d = part.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        out.append(d);
    }
    return out;
}

std::optional<RGBA> fromObject(const PLKeyedObject& o)
{
    if (o.className != kColorClass)
        return std::nullopt;
    // Once "NSRGB" is present it decides alone: a malformed one makes the colour unreadable and
    // "NSWhite" is not tried.
    if (o.fields.contains(QStringLiteral("NSRGB"))) {
        const auto c = components(o.fields.value(QStringLiteral("NSRGB")));
        if (!c || c->size() < 3 || c->size() > 4)
            return std::nullopt;
        return RGBA{c->at(0), c->at(1), c->at(2), c->size() > 3 ? c->at(3) : 1.0};
    }
    const auto w = components(o.fields.value(QStringLiteral("NSWhite")));
    if (!w || w->isEmpty() || w->size() > 2)
        return std::nullopt;
    return RGBA{w->at(0), w->at(0), w->at(0), w->size() > 1 ? w->at(1) : 1.0};
}

} // namespace

QByteArray archiveDeviceRGB(const RGBA& rgba)
{
    PLKeyedObject o{kColorClass, {}, {}};
    o.fields.insert(QStringLiteral("NSColorSpace"), qint64(2));
    QByteArray text;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        if (i)
            text += ' ';
        // Seventeen significant digits are enough for any finite double to read back as the same
        // value.
        text += QByteArray::number(rgba[i], 'g', 17);
    }
    o.fields.insert(QStringLiteral("NSRGB"), text);
    return PLKeyedArchive::archivedDataWithRootObject(QVariant::fromValue(o));
}

std::optional<RGBA> unarchiveColor(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    return colorFromValue(PLKeyedArchive::unarchiveObjectWithData(data, nullptr, {kColorClass}));
}

std::optional<RGBA> colorFromValue(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<PLKeyedObject>())
        return fromObject(value.value<PLKeyedObject>());
    if (value.typeId() == QMetaType::QColor) {
        // Converted to RGB first, so a QColor held in another model such as HSV is read the same
        // way.
        const QColor c = value.value<QColor>().toRgb();
        if (!c.isValid())
            return std::nullopt;
        return RGBA{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    }
    return std::nullopt;
}

std::optional<RGBA> colorFromSnapshot(const QVariantMap& snapshot)
{
    const QVariant data = snapshot.value(QStringLiteral("colorData"));
    // Data that is there but cannot be read falls through to the older "color".
    if (data.typeId() == QMetaType::QByteArray)
        if (auto c = unarchiveColor(data.toByteArray()))
            return c;
    return colorFromValue(snapshot.value(QStringLiteral("color")));
}

} // namespace ColorItemArchive
