/*
 * Carries out the undo steps' edits on the shared plugin array. Rows are resolved to plugins under
 * the read guard, and the work then goes on with the shared pointer after the guard is released.
 * Inserting and removing do not reload the table; the caller does that through pluginsChanged.
 */
#include "plugins/core/PluginListUndoStore.h"

#include "plugins/core/PLPlugin.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/core/models/PluginNames.h"
#include "ui/workspace/DragTabWindow.h"

namespace {

const QString kKind = QStringLiteral("kind");
const QString kRestWin = QStringLiteral("RestWin");
const QString kWind = QStringLiteral("wind");

} // namespace

void PluginListUndoStore::ensureWindowForSnapshot(const QVariantMap& snapshot)
{
    const QVariantMap wind = snapshot.value(kWind).toMap();
    if (wind.isEmpty())
        return;
    DragTabWindow* window = DragTabWindow::findWindowMatchingSnapshot(wind);
    if (!window)
        window = DragTabWindow::createWithSnapshot(wind);
    if (window) {
        window->show();
        window->raise();
    }
}

std::shared_ptr<PLPlugin> PluginListUndoStore::pluginAtRow(qsizetype row) const
{
    auto g = plugins_.readGuard();
    return plugins_.objectAtIndex(row);
}

qsizetype PluginListUndoStore::rowOfPluginNamed(const QString& name) const
{
    auto g = plugins_.readGuard();
    const auto& all = plugins_.array();
    for (qsizetype row = 0; row < all.size(); ++row)
        if (all[row] && all[row]->pluginName() == name)
            return row;
    return -1;
}

QVariantMap PluginListUndoStore::snapshotAtRow(qsizetype row) const
{
    const auto plugin = pluginAtRow(row);
    return plugin ? plugin->createSnapshot() : QVariantMap();
}

QString PluginListUndoStore::insertPluginFromSnapshot(const QVariantMap& snapshot, qsizetype row)
{
    const PLPluginFactory factory =
        SafePluginClassFromPluginClassName(PluginNames::normalizedKind(snapshot.value(kKind).toString()));
    const auto plugin = factory ? factory() : nullptr;
    if (!plugin)
        return QString();
    // The window comes before the load, so that it is already open when the plugin reads its
    // snapshot.
    ensureWindowForSnapshot(snapshot);
    plugin->loadSnapshot(snapshot);
    plugins_.lockInsertObject(plugin, row);
    const QString name = plugin->pluginName();
    // A null string means that no plugin was made, so a plugin without a name returns an empty but
    // non-null one.
    return name.isNull() ? QStringLiteral("") : name;
}

void PluginListUndoStore::removePluginAtRow(qsizetype row)
{
    // This pointer keeps the plugin alive after the list lets go of it, until prepareToBeDeleted
    // has run.
    const auto plugin = pluginAtRow(row);
    if (!plugin)
        return;
    plugins_.lockRemoveIdenticalPtr(plugin);
    plugin->prepareToBeDeleted();
}

void PluginListUndoStore::loadSnapshotAtRow(qsizetype row, const QVariantMap& snapshot)
{
    const auto plugin = pluginAtRow(row);
    if (!plugin)
        return;
    // Here the window is opened or raised only if the snapshot asks for it, whereas an insert does
    // so for every snapshot with a stored window.
    if (snapshot.value(kRestWin).toBool())
        ensureWindowForSnapshot(snapshot);
    plugin->loadSnapshot(snapshot);
}

QString PluginListUndoStore::renamePluginAtRow(qsizetype row, const QString& to, bool resort)
{
    const auto plugin = pluginAtRow(row);
    if (!plugin)
        return QString();
    plugin->setPluginName(to);
    // The name is read back from the plugin, so the caller gets the one it really holds, which
    // need not equal `to`.
    const QString now = plugin->pluginName();
    if (resort) {
        host_.pluginsChanged(true);
        // Selected by pointer after the sort, as the row passed in may now belong to another
        // plugin.
        host_.selectItemInList(plugin);
    } else {
        host_.pluginsChanged(false);
    }
    return now;
}
