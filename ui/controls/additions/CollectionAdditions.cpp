/*
 * Works on nested QVariant lists and maps: removing by type, copying, merging and filling them,
 * plus matching point input keys and building colours. Nested containers come out of a QVariant as
 * copies, so the recursive functions change the copy and then store it back in the parent. The
 * theme merge converts incoming colours itself and hands dictionaries to the plain merge. Nothing
 * is shared between calls, so callers only have to guard the containers they pass in.
 */
#include "ui/controls/additions/CollectionAdditions.h"

#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/additions/StringAdditions.h"

namespace {

// Matches the exact type only: a QStringList or QVariantHash is not entered by the recursive
// functions but treated as a single value.
bool isList(const QVariant& v) { return v.metaType().id() == QMetaType::QVariantList; }
bool isMap(const QVariant& v) { return v.metaType().id() == QMetaType::QVariantMap; }

using Denotes = bool (*)(const QString&);
using Deleting = QString (*)(const QString&);

// Strips the axis ending from the key and looks for the base with the wanted letter in either
// case. For "pos_X" and twin 'Y' the base is "pos", and "pos_Y" or "pos_y" matches; 'Y' - 'A' +
// 'a' gives the small letter. denotes and base must be for the same axis, the one the key belongs
// to.
bool containsTwin(const QStringList& keys, const QString& key, Denotes denotes, Deleting base, char twin)
{
    if (key.isNull() || !denotes(key))
        return false;
    const QString b = base(key);
    return keys.contains(b + QLatin1Char('_') + QLatin1Char(twin))
        || keys.contains(b + QLatin1Char('_') + QLatin1Char(char(twin - 'A' + 'a')));
}

} // namespace

void addDictIfNotEqualToContents(QVariantList& list, const QVariantMap& dict)
{
    for (const QVariant& v : std::as_const(list))
        if (isMap(v) && v.toMap() == dict)
            return;
    list.append(dict);
}

void recursivelyRemoveObjectsOfClass(QVariantList& list, QMetaType type)
{
    if (!type.isValid())
        return;
    QVariantList kept;
    kept.reserve(list.size());
    for (const QVariant& v : std::as_const(list)) {
        // Tested before the descent, so a container of the removed type is dropped whole. One of
        // another type stays even when emptied: removing ints from [1, [2]] leaves [[]].
        if (v.metaType() == type)
            continue;
        if (isList(v)) {
            QVariantList inner = v.toList();
            recursivelyRemoveObjectsOfClass(inner, type);
            kept.append(QVariant(inner));
        } else if (isMap(v)) {
            QVariantMap inner = v.toMap();
            recursivelyRemoveObjectsOfClass(inner, type);
            kept.append(QVariant(inner));
        } else {
            kept.append(v);
        }
    }
    list = kept;
}

void recursivelyRemoveObjectsOfClass(QVariantMap& dict, QMetaType type)
{
    if (!type.isValid())
        return;
    for (auto it = dict.begin(); it != dict.end();) {
        if (it->metaType() == type) {
            // erase returns the next entry, so the increment at the end of the loop must be
            // skipped or that entry would go unchecked.
            it = dict.erase(it);
            continue;
        }
        if (isList(*it)) {
            QVariantList inner = it->toList();
            recursivelyRemoveObjectsOfClass(inner, type);
            *it = inner;
        } else if (isMap(*it)) {
            QVariantMap inner = it->toMap();
            recursivelyRemoveObjectsOfClass(inner, type);
            *it = inner;
        }
        ++it;
    }
}

// Only lists and maps are copied in depth; a pointer held in a QVariant still refers to the same
// object in the copy.
QVariantList deepMutableCopy(const QVariantList& list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant& v : list)
        out.append(isList(v) ? QVariant(deepMutableCopy(v.toList())) : isMap(v) ? QVariant(deepMutableCopy(v.toMap())) : v);
    return out;
}

QVariantMap deepMutableCopy(const QVariantMap& dict)
{
    QVariantMap out;
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        const QVariant& v = it.value();
        out.insert(it.key(), isList(v) ? QVariant(deepMutableCopy(v.toList())) : isMap(v) ? QVariant(deepMutableCopy(v.toMap())) : v);
    }
    return out;
}

// Merging {a: {y: 2}, c: 3} into {a: {x: 1, y: 1}} gives {a: {x: 1, y: 2}, c: 3}. When just one
// side holds a map, the incoming value replaces the old one whole.
void recursivelyAddThisDict(QVariantMap& into, const QVariantMap& add)
{
    for (auto it = add.cbegin(); it != add.cend(); ++it) {
        const auto mine = into.find(it.key());
        if (mine != into.end() && isMap(*mine) && isMap(it.value())) {
            QVariantMap inner = mine->toMap();
            recursivelyAddThisDict(inner, it.value().toMap());
            *mine = inner;
        } else {
            into.insert(it.key(), it.value());
        }
    }
}

bool containsStringDenotingYInputForXInput(const QStringList& keys, const QString& xKey)
{
    return containsTwin(keys, xKey, denotesXPointInput, stringByDeletingXPointProtocol, 'Y');
}
bool containsStringDenotingXInputForYInput(const QStringList& keys, const QString& yKey)
{
    return containsTwin(keys, yKey, denotesYPointInput, stringByDeletingYPointProtocol, 'X');
}
bool containsStringDenotingZInputForXInput(const QStringList& keys, const QString& xKey)
{
    return containsTwin(keys, xKey, denotesXPointInput, stringByDeletingXPointProtocol, 'Z');
}
bool containsStringDenotingZInputForYInput(const QStringList& keys, const QString& yKey)
{
    return containsTwin(keys, yKey, denotesYPointInput, stringByDeletingYPointProtocol, 'Z');
}

QColor rgbaColorFromContents(const QVariantList& list)
{
    if (list.size() < 3)
        return QColor();
    // Elements after the fourth are ignored, and one that cannot be read as a number counts as 0.
    const float a = list.size() >= 4 ? list.at(3).toFloat() : 1.0f;
    return QColor::fromRgbF(list.at(0).toFloat(), list.at(1).toFloat(), list.at(2).toFloat(), a);
}

void recursivelyFixColorsWhileAddingThisDict(QVariantMap& into, const QVariantMap& add)
{
    for (auto it = add.cbegin(); it != add.cend(); ++it) {
        QVariant value = it.value();
        if (value.metaType().id() == QMetaType::QColor) {
            const QColor c = value.value<QColor>();
            const QColor device = createDeviceColor(c);
            if (device.isValid())   // one that cannot be converted is kept as it came
                value = device;
        }
        const auto mine = into.find(it.key());
        if (mine == into.end()) {
            into.insert(it.key(), value);
        } else if (isMap(value)) {
            // A value that is not a map counts as an empty one, so merging {w: 2} over 1 gives {w:
            // 2}.
            QVariantMap inner = isMap(*mine) ? mine->toMap() : QVariantMap();
            recursivelyAddThisDict(inner, value.toMap());
            *mine = inner;
        } else {
            *mine = value;
        }
    }
}

void safeSetObject(QVariantMap& dict, const QVariant& object, const QString& key)
{
    // isNull is true for a default QString but not for "", so an empty key that is not null is
    // accepted.
    if (!object.isValid() || key.isNull())   // a held null marker is a value
        return;
    dict.insert(key, object);
}

void addObjects(QVariantMap& dict, const QVariantList& objects, const QStringList& keys)
{
    if (objects.isEmpty() || objects.size() != keys.size())
        return;
    // With a repeated key the later object wins, since insert overwrites.
    for (qsizetype i = 0; i < keys.size(); ++i)
        dict.insert(keys.at(i), objects.at(i));
}
