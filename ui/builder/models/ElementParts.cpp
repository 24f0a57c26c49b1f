/*
 * Rounds and flips layout rectangles, and runs one step over all the sliders of an element. The
 * description, deletion and uninspect loops pass over null slots; the snapshot loops pair sliders
 * and keys by index, stop at the shorter span and need a slider in every slot they use.
 * convertOldForm turns an old-form dictionary into one under the new keys, the shape loadSnapshots
 * reads.
 */
#include "ui/builder/models/ElementParts.h"

#include "platform/foundation/PLLog.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace ElementParts {

QRectF integral(const QRectF& r)
{
    // Normalizing first makes a negative width or height positive. For (1.2, 2.5) sized 3 by 1 the
    // far corner (4.2, 3.5) ceils to (5, 4), so the result is (1, 2) sized 4 by 2.
    const QRectF n = r.normalized();
    if (n.width() <= 0 || n.height() <= 0)
        return QRectF(std::floor(n.x()), std::floor(n.y()), 0, 0);
    const double x0 = std::floor(n.x()), y0 = std::floor(n.y());
    return QRectF(x0, y0, std::ceil(n.x() + n.width()) - x0, std::ceil(n.y() + n.height()) - y0);
}

QRectF flipped(const QRectF& r, double height)
{
    // In an area 100 high, y 10 with height 20 becomes 70; flipping again gives 10 back.
    return QRectF(r.x(), height - (r.y() + r.height()), r.width(), r.height());
}

QString itemDescription(const QString& description, const QString& key, const QString& kind)
{
    // Passing all strings in one arg call keeps a "%1" inside a description or key from being
    // replaced.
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

void addSnapshots(QVariantMap& snapshot, Sliders sliders, Keys keys)
{
    for (size_t i = 0; i < sliders.size() && i < keys.size(); ++i) {
        const QVariantMap sub = sliders[i]->createSnapshot();
        if (!sub.isEmpty())
            snapshot.insert(keys[i], sub);
    }
}

void loadSnapshots(const QVariantMap& snapshot, Sliders sliders, Keys keys, const char* who)
{
    for (size_t i = 0; i < sliders.size() && i < keys.size(); ++i) {
        // A missing key gives an invalid value, which leaves that slider alone without a log line.
        const QVariant v = snapshot.value(keys[i]);
        if (v.typeId() == QMetaType::QVariantMap)
            sliders[i]->loadSnapshot(v.toMap(), false);
        else if (v.isValid())
            PLLog("ERR: %s - \"%s\" is not a dictionary, skipped", who, qPrintable(keys[i]));
    }
}

bool isOldForm(const QVariantMap& dict, qsizetype entries, Keys oldKeys)
{
    if (dict.size() != entries)
        return false;
    for (const QString& k : oldKeys)
        if (!dict.contains(k))
            return false;
    return true;
}

std::optional<QVariantMap> convertOldForm(const QVariantMap& dict, qsizetype entries, Keys oldKeys, Keys keys)
{
    if (!isOldForm(dict, entries, oldKeys))
        return std::nullopt;
    QVariantMap out;
    for (size_t i = 0; i < oldKeys.size() && i < keys.size(); ++i)
        if (const auto c = SliderUIObject::_convertB7SnapDict(dict.value(oldKeys[i]).toMap()))
            out.insert(keys[i], *c);
    // May be empty when no slider converted, which still differs from nullopt for another form.
    return out;
}

} // namespace ElementParts
