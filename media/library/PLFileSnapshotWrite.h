#pragma once
// What a library node's snapshot stores (collections, clip files and projects keep it), written
// under the keys PLFileSnapshotRead takes back: a null string or an invalid hint writes no key,
// the attributes and the hint go in as keyed archives, and "contents" only when given.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <optional>

// A value's keyed archive, archived again only when the value changed: a library saves thousands
// of files' attributes that rarely change. "Changed" is strict (same types all the way down), as
// an integer and a real that compare equal archive differently. Any thread.
class PLKeptArchive {
public:
    QByteArray archive(const QVariant& value);
    // Takes `data` as the archive of `value` (the bytes a snapshot was read from, decoded to
    // `value`), so an unchanged value is written back as it was read.
    void keep(const QVariant& value, const QByteArray& data);

private:
    std::mutex lock_;
    bool kept_ = false;
    QVariant value_;
    QByteArray data_;
};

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
    // The file's kept archives for the hint and the attributes (none: archived afresh).
    PLKeptArchive* keptHint = nullptr;
    PLKeptArchive* keptAttributes = nullptr;

    QVariantMap toSnapshot() const;
};
