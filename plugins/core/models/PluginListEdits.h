#pragma once
// The plugin list's edits that undo: make plugins from snapshots, delete them, load snapshots
// into them, rename one. Each edit is one undo step on the store's undo manager whose inverse
// is another edit of this set; steps name plugins by name and carry snapshots, never plugins,
// so an undo after the plugin was remade still finds it.
//
// Threads: main.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class PLUndoManager;

// The list that holds the plugins, by row (rows as the table shows them).
class PluginListStore {
public:
    virtual ~PluginListStore() = default;
    // Empty when the store is not shared-owned: its undo steps then do nothing.
    virtual std::weak_ptr<PluginListStore> weakStore() = 0;
    virtual PLUndoManager* undoManager() const = 0;
    // The identity the steps are registered with (removeAllActionsWithTarget).
    virtual const void* undoTarget() const = 0;

    virtual qsizetype rowOfPluginNamed(const QString& name) const = 0;   // first match; -1: none
    virtual QVariantMap snapshotAtRow(qsizetype row) const = 0;
    // Makes a plugin of the snapshot's kind with its window, loads the snapshot and inserts it at
    // `row`; the plugin's name, or a null string when the kind cannot be made.
    virtual QString insertPluginFromSnapshot(const QVariantMap& snapshot, qsizetype row) = 0;
    // Takes the row's plugin out of the list and prepares it to be deleted.
    virtual void removePluginAtRow(qsizetype row) = 0;
    // Loads the snapshot (its window first when it asks to restore one).
    virtual void loadSnapshotAtRow(qsizetype row, const QVariantMap& snapshot) = 0;
    // Renames the row's plugin; with `resort` the list is sorted and the plugin selected, else
    // only reloaded. The plugin's name after it.
    virtual QString renamePluginAtRow(qsizetype row, const QString& to, bool resort) = 0;
    // The rows changed: sorts first when asked, then reloads the table.
    virtual void pluginsChanged(bool resort) = 0;
    // An undo or redo shows the plugins tab with that plugin inspected (empty: the tab only).
    virtual void showPluginsTab(const QString& name) = 0;
};

namespace PluginListEdits {

// `rows` are where the snapshots go, one each, taken in ascending order.
void createFromSnapshots(PluginListStore& store, const QVariantList& snaps, const QList<qsizetype>& rows,
                         const QString& undoActionName);
void deleteNamed(PluginListStore& store, const QStringList& names, const QString& undoActionName);
// Nothing when a name is not in the list or the counts differ.
void applySnapshots(PluginListStore& store, const QVariantList& snaps, const QStringList& names,
                    const QString& undoActionName);
void rename(PluginListStore& store, const QString& from, const QString& to, const QString& undoActionName,
            bool resortList);
// The undo step of plugins just added (made, pasted, duplicated, made from a template), named
// `actionName`: deletes them by name, the inverse step named `inverseActionName`.
void registerRemovalUndo(PluginListStore& store, const QStringList& names, const QString& inverseActionName,
                         const QString& actionName);

} // namespace PluginListEdits
