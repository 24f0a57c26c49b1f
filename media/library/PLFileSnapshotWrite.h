#pragma once
// What a library node's snapshot stores (collections, clip files and projects keep it), written
// under the keys PLFileSnapshotRead takes back: a null string or an invalid hint writes no key,
// the attributes and the hint go in as keyed archives, and "contents" only when given.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

struct PLFileSnapshotWrite {
    qint64 uniqueID = 0;
    QString path;
    QStringList localizedPaths;   // none: no key
    QString name;
    QVariant relinkHint;
    qint64 type = 0;
    bool locked = false;
    bool revertOnEject = true;
    QString description;
    QVariantMap attributes;
    std::optional<QVariantList> contents;   // the children's snapshots

    QVariantMap toSnapshot() const;
};
