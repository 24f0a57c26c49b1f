#pragma once
// Snapshots stored as keyed archives inside a dictionary: unarchived (plain values only),
// changed as a dictionary and archived again. An entry that is absent, not data, does not
// unarchive to a dictionary or does not archive again is left as it was. Any thread.
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class ProjConvArchives {
public:
    static void convertArchivedMap(QVariantMap& dict, const QString& key, const std::function<void(QVariantMap&)>& rule);
    // The archive of a dictionary (for the converted beta-7 snapshots).
    static QByteArray archive(const QVariant& root);

    ProjConvArchives() = delete;
};
