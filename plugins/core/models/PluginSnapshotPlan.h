#pragma once
// How a stored plugin list meets the plugins that exist: each stored entry goes into an existing
// plugin of its kind and name, else into one of its kind; the plugins left over go, the entries
// left over become new plugins. Loading a preset or a project this way keeps the plugins (and
// their windows and connections) that both share. Threads: any (pure).
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

struct PluginSnapshotPlan {
    // An existing plugin as the match sees it.
    struct Existing {
        QString kind;   // class name; empty (no plugin) matches nothing
        QString name;
    };
    QList<std::pair<qsizetype, QVariantMap>> reuse;   // existing index and its entry, in load order
    QList<qsizetype> tearDown;                        // existing indexes, in list order
    QList<QVariantMap> create;                        // entries for new plugins, in stored order

    // `entries`: the stored list (entries that are not dictionaries are dropped).
    static PluginSnapshotPlan make(const QList<Existing>& existing, const QVariantList& entries);
};
