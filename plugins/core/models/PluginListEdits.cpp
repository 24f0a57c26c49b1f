/*
 * Carries out the list's edits through PluginListStore and registers an inverse for each.
 * createFromSnapshots() and deleteNamed() are each other's inverse, while applySnapshots() and
 * rename() undo themselves with the former state. An inverse runs through these same functions and
 * so registers its own inverse, which is what makes redo work. Registration follows the change
 * because the step needs the names or snapshots that the change yields.
 */
#include "plugins/core/models/PluginListEdits.h"

#include "ui/workspace/models/PLUndoManager.h"

#include <functional>
#include <set>

namespace {

const QString kName = QStringLiteral("name");

void registerUndo(PluginListStore& store, std::function<void(PluginListStore&)> action)
{
    // Without an undo manager the edit still takes place but leaves no step. The step holds the
    // store weakly, so the undo stack does not keep a closed list alive.
    PLUndoManager* undo = store.undoManager();
    if (!undo)
        return;
    undo->registerUndoWithTarget(store.undoTarget(), [weak = store.weakStore(), action = std::move(action)] {
        if (const auto s = weak.lock())
            action(*s);
    });
}

void setActionName(PluginListStore& store, const QString& name)
{
    if (PLUndoManager* undo = store.undoManager(); undo && !name.isNull())
        undo->setActionName(name);
}

} // namespace

namespace PluginListEdits {

void createFromSnapshots(PluginListStore& store, const QVariantList& snaps, const QList<qsizetype>& rows,
                         const QString& undoActionName)
{
    // The set sorts the rows and merges duplicates, so a repeated row makes the counts differ and
    // the whole call is refused. Rows are final positions, which is why they are filled from the
    // lowest: with rows 1 and 3 and a list A, C, the first insert gives A, B, C and the second
    // puts D at 3.
    std::set<qsizetype> indexes(rows.begin(), rows.end());
    if (indexes.empty() || qsizetype(indexes.size()) != snaps.size())
        return;
    QStringList names;
    for (const QVariant& value : snaps) {
        const QString name = store.insertPluginFromSnapshot(value.toMap(), *indexes.begin());
        // A snapshot that cannot be made does not use up its row; the next one takes it. Only
        // plugins really made are named in the undo step.
        if (name.isNull())
            continue;
        indexes.erase(indexes.begin());
        names.append(name);
    }
    registerUndo(store, [names, undoActionName](PluginListStore& s) {
        deleteNamed(s, names, undoActionName);
        s.showPluginsTab(names.value(0));
    });
    setActionName(store, undoActionName);
    store.pluginsChanged(true);
}

void deleteNamed(PluginListStore& store, const QStringList& names, const QString& undoActionName)
{
    if (names.isEmpty())
        return;
    QVariantList snaps;
    QList<qsizetype> indexes;
    std::set<qsizetype> removed;   // rows of the list as it was before this edit
    for (const QString& name : names) {
        const qsizetype row = store.rowOfPluginNamed(name);
        if (row < 0)
            continue;
        // The row it had before the edit: the row-th of those still there.
        qsizetype original = row;
        // Relies on the set running in ascending order. Deleting B and then C from A, B, C, D
        // finds B at row 1; C is then also at row 1, and since 1 <= 1 it is counted up to its old
        // row 2.
        for (const qsizetype gone : removed)
            if (gone <= original)
                ++original;
        removed.insert(original);
        indexes.append(original);
        // The snapshot has to be taken before the removal, after which the row belongs to another
        // plugin.
        snaps.prepend(store.snapshotAtRow(row));
        store.removePluginAtRow(row);
    }
    // When no name was found nothing has changed, so neither an undo step nor a reload follows.
    if (snaps.isEmpty())
        return;
    registerUndo(store, [snaps, indexes, undoActionName](PluginListStore& s) {
        createFromSnapshots(s, snaps, indexes, undoActionName);
        s.showPluginsTab(snaps.value(0).toMap().value(kName).toString());
    });
    setActionName(store, undoActionName);
    store.pluginsChanged(true);
}

void applySnapshots(PluginListStore& store, const QVariantList& snaps, const QStringList& names,
                    const QString& undoActionName)
{
    if (snaps.isEmpty() || snaps.size() != names.size())
        return;
    // Every name is resolved before anything is loaded, so one missing name leaves all the plugins
    // untouched instead of half of them changed.
    QList<qsizetype> rows;
    for (const QString& name : names) {
        const qsizetype row = store.rowOfPluginNamed(name);
        if (row < 0)
            return;
        rows.append(row);
    }
    // Loading snapshots does not reorder the list, so the rows hold throughout.
    QVariantList kept;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The state about to be overwritten becomes the content of the undo step, so it is read
        // first.
        kept.append(store.snapshotAtRow(rows[i]));
        store.loadSnapshotAtRow(rows[i], snaps.at(i).toMap());
    }
    registerUndo(store, [kept, names, undoActionName](PluginListStore& s) {
        applySnapshots(s, kept, names, undoActionName);
        s.showPluginsTab(kept.value(0).toMap().value(kName).toString());
    });
    setActionName(store, undoActionName);
    store.pluginsChanged(false);
}

void rename(PluginListStore& store, const QString& from, const QString& to, const QString& undoActionName,
            bool resortList)
{
    if (from.isNull() || to.isNull())
        return;
    const qsizetype row = store.rowOfPluginNamed(from);
    if (row < 0)
        return;
    const QString kept = from;   // the look-up is exact
    // The store reports the name the plugin really has afterwards, which need not be `to`. The
    // undo step looks the plugin up by that name, and it sorts the list whatever this call was
    // asked to do.
    const QString now = store.renamePluginAtRow(row, to, resortList);
    registerUndo(store, [now, kept, undoActionName](PluginListStore& s) {
        rename(s, now, kept, undoActionName, true);
        s.showPluginsTab(kept);
    });
    setActionName(store, undoActionName);
}

void registerRemovalUndo(PluginListStore& store, const QStringList& names, const QString& inverseActionName,
                         const QString& actionName)
{
    // The plugins are already in the list, so this only registers and names a step. Their
    // snapshots are taken when the undo runs deleteNamed(), so a redo brings them back as they
    // were at that moment. The tab is shown without a name because the plugins are gone.
    registerUndo(store, [names, inverseActionName](PluginListStore& s) {
        deleteNamed(s, names, inverseActionName);
        s.showPluginsTab(QString());
    });
    setActionName(store, actionName);
}

} // namespace PluginListEdits
