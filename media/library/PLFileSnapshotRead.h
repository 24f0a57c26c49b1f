#pragma once
// What a library node's snapshot says (a collection or clip file's dictionary, or an entry of its
// "contents"), each value checked the way the node takes it. Reading needs no node, so the rules
// for outside bytes sit in one place that a test or fuzzer can drive alone.
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

struct PLFileSnapshotRead {
    std::optional<QString> name;
    std::optional<qint64> uniqueID;   // 1 or more
    std::optional<bool> locked;
    bool revertOnEject = false;
    std::optional<qint64> sizingMode;   // -1 to 65536
    QSizeF size{4, 3};                  // each side from 0 to 1e6, else its default
    std::optional<QString> description;
    std::optional<QVariantMap> attributes;   // from a keyed archive or a plain dictionary
    // Present when the snapshot has the key: an unreadable hint clears the node's, a missing one
    // keeps it; so does an icon that is no data.
    std::optional<QVariant> relinkHint;
    std::optional<QByteArray> icon;
    std::optional<QVariantList> contents;

    static PLFileSnapshotRead fromSnapshot(const QVariantMap& snapshot);
};

// A clip's own keys (a clip file, "plfc"), beside the node's: the media node's snapshot, else the
// media's path.
struct PLFileClipSnapshotRead {
    std::optional<QVariantMap> mediaSnapshot;
    QString mediaPath;
    QString clipDescription;

    static PLFileClipSnapshotRead fromSnapshot(const QVariantMap& snapshot);
};
