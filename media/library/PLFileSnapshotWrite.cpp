#include "media/library/PLFileSnapshotWrite.h"

#include "platform/foundation/PLKeyedArchive.h"

QVariantMap PLFileSnapshotWrite::toSnapshot() const
{
    QVariantMap snap;
    snap.insert(QStringLiteral("uniqueID"), uniqueID);
    if (!path.isNull())
        snap.insert(QStringLiteral("path"), path);
    if (!localizedPaths.isEmpty())
        snap.insert(QStringLiteral("lPaths"), localizedPaths);
    if (!name.isNull())
        snap.insert(QStringLiteral("name"), name);
    if (relinkHint.isValid()) {
        const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(relinkHint);
        if (!data.isEmpty())
            snap.insert(QStringLiteral("relinkHint"), data);
    }
    snap.insert(QStringLiteral("type"), type);
    snap.insert(QStringLiteral("lock"), locked);
    snap.insert(QStringLiteral("rvt"), revertOnEject);
    if (!description.isNull())
        snap.insert(QStringLiteral("description"), description);
    snap.insert(QStringLiteral("attribs"), PLKeyedArchive::archivedDataWithRootObject(attributes));
    if (contents)
        snap.insert(QStringLiteral("contents"), *contents);
    return snap;
}
