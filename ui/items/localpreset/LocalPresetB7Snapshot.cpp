/*
 * Recognises the older local-preset dictionary by its shape and rebuilds it key by key. The edit
 * button and the preset receivers go through the converters of their own classes, while stored
 * preset snapshots are copied across unchanged. Call isOlderFormat first, as convert does not
 * check the shape itself.
 */
#include "ui/items/localpreset/LocalPresetB7Snapshot.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QVariantList>

namespace {
const QString kNoSrc = QStringLiteral("/<No Src Chosen>");
} // namespace

namespace LocalPresetB7Snapshot {

// The size matters as much as the key: a dictionary with "readWriteButton" and two other entries
// is not taken for the older format.
bool isOlderFormat(const QVariantMap& dict)
{
    return dict.size() == 2 && dict.contains(QStringLiteral("readWriteButton"));
}

QVariantMap convert(const QVariantMap& dict)
{
    QVariantMap out;
    const QVariant rw = dict.value(QStringLiteral("readWriteButton"));
    if (rw.metaType().id() == QMetaType::QVariantMap)
        if (const auto edit = ButtonUIObject::convertOldFormatSnapshot(rw.toMap()))
            out.insert(QStringLiteral("edit"), *edit);
    QVariantList prsts;
    for (const QVariant& v : dict.value(QStringLiteral("itemArray")).toList()) {
        const QVariantMap el = v.toMap();
        const QVariantMap superSnap = el.value(QStringLiteral("superSnap")).toMap();
        QVariantMap entry;
        // No result leaves "rcvr" out; the preset can still be kept for its stored snapshot.
        if (const auto r = BoolNodeReceiver::_convertB7ButtonSnapDict(superSnap))
            entry.insert(QStringLiteral("rcvr"), *r);
        // The title is carried over only together with a stored snapshot.
        if (el.contains(QStringLiteral("storedSnapshot"))) {
            entry.insert(QStringLiteral("snap"), el.value(QStringLiteral("storedSnapshot")));
            if (superSnap.contains(QStringLiteral("title")))
                entry.insert(QStringLiteral("nam"), superSnap.value(QStringLiteral("title")));
        }
        // Elements that yield nothing are dropped, so later presets move up.
        if (!entry.isEmpty())
            prsts.append(entry);
    }
    if (!prsts.isEmpty())
        out.insert(QStringLiteral("prsts"), prsts);
    out.insert(QStringLiteral("floatPosReceiver"), QVariantMap{{"scal", false}, {"src", kNoSrc}, {"useNFX", false}});
    out.insert(QStringLiteral("indexReceiver"), QVariantMap{{"norm", false}, {"scal", false}, {"src", kNoSrc}, {"useNFX", false}});
    out.insert(QStringLiteral("itemNameReceiver"), QVariantMap{{"LII", 0}, {"src", kNoSrc}});
    out.insert(QStringLiteral("moveDownReceiver"), QVariantMap{{"src", kNoSrc}});
    out.insert(QStringLiteral("moveUpReceiver"), QVariantMap{{"src", kNoSrc}});
    return out;
}

} // namespace LocalPresetB7Snapshot
