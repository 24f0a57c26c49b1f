/*
 * Turns snapshot dictionaries into typed structs, judging each value by itself so that a bad one
 * costs only its own field. A rejected value leaves its optional unset or takes a default, except
 * where the mere presence of the key has a meaning. Child snapshots are handed on as they are, for
 * whoever reads them next.
 */
#include "media/library/PLFileSnapshotRead.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLSnapshotValue.h"

PLFileSnapshotRead PLFileSnapshotRead::fromSnapshot(const QVariantMap& snapshot)
{
    PLFileSnapshotRead r;
    r.name = PLSnapshotValue::string(snapshot.value(QStringLiteral("name")));
    r.uniqueID = PLSnapshotValue::integer(snapshot.value(QStringLiteral("uniqueID")), 1);
    // Stays optional, so that a missing lock differs from false; for "rvt" below both come to
    // false.
    r.locked = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("lock")));
    r.revertOnEject = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("rvt"))).value_or(false);
    r.sizingMode = PLSnapshotValue::integer(snapshot.value(QStringLiteral("sizeMode")), -1, 1 << 16);
    // Each side is judged alone: a width of -5 with a height of 9 gives 4 x 9. NaN fails both
    // comparisons and so takes the fallback too.
    const auto side = [&](const char* key, double fallback) {
        const auto v = PLSnapshotValue::number(snapshot.value(QLatin1String(key)));
        return (v && *v >= 0 && *v <= 1e6) ? *v : fallback;
    };
    r.size = QSizeF(side("sizeWidth", 4), side("sizeHeight", 3));
    r.description = PLSnapshotValue::string(snapshot.value(QStringLiteral("description")));

    // Bytes are unpacked as a keyed archive and a map is taken directly. Any other type, or an
    // archive holding something other than a map, leaves the attributes unset.
    const QVariant attribs = snapshot.value(QStringLiteral("attribs"));
    QVariant attribMap;
    if (attribs.typeId() == QMetaType::QByteArray)
        attribMap = PLKeyedArchive::unarchiveObjectWithData(attribs.toByteArray());
    else if (attribs.typeId() == QMetaType::QVariantMap)
        attribMap = attribs;
    if (attribMap.typeId() == QMetaType::QVariantMap) {
        r.attributes = attribMap.toMap();
        // A node writes its attributes as one keyed archive: a value the archive cannot carry (a
        // plain dictionary may hold a property-list UID) would empty it and lose them all.
        if (attribs.typeId() == QMetaType::QVariantMap && PLKeyedArchive::archivedDataWithRootObject(*r.attributes).isEmpty())
            r.attributes->removeIf([](const auto& entry) {
                // Each entry is archived alone to find the culprits: if one of three fails, the
                // other two stay. This runs only after the whole map has failed, so a good map is
                // archived just once here.
                return PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{entry.key(), entry.value()}}).isEmpty();
            });
    }

    // contains() is needed because value() answers an invalid variant for a missing key as well.
    // With the key present but no bytes under it, the optional is set and holds an invalid
    // variant.
    if (snapshot.contains(QStringLiteral("relinkHint"))) {
        const QVariant data = snapshot.value(QStringLiteral("relinkHint"));
        r.relinkHint = data.typeId() == QMetaType::QByteArray ? PLKeyedArchive::unarchiveObjectWithData(data.toByteArray())
                                                              : QVariant();
    }
    if (snapshot.contains(QStringLiteral("icon"))) {
        const QVariant data = snapshot.value(QStringLiteral("icon"));
        r.icon = data.typeId() == QMetaType::QByteArray ? data.toByteArray() : QByteArray();
    }
    // An empty list still sets the field, so a container without children differs from a snapshot
    // without the key. The entries' types are not checked here.
    const QVariant children = snapshot.value(QStringLiteral("contents"));
    if (children.typeId() == QMetaType::QVariantList)
        r.contents = children.toList();
    return r;
}

PLFileClipSnapshotRead PLFileClipSnapshotRead::fromSnapshot(const QVariantMap& snapshot)
{
    PLFileClipSnapshotRead r;
    // A map wins even when it is empty, and the path is then not read; with any other type the
    // path is used.
    const QVariant media = snapshot.value(QStringLiteral("mediaSnap"));
    if (media.typeId() == QMetaType::QVariantMap)
        r.mediaSnapshot = media.toMap();
    else
        r.mediaPath = PLSnapshotValue::string(snapshot.value(QStringLiteral("mediaPath"))).value_or(QString());
    // A missing description and one that is no string both end as a null string.
    r.clipDescription = PLSnapshotValue::string(snapshot.value(QStringLiteral("clipDescription"))).value_or(QString());
    return r;
}
