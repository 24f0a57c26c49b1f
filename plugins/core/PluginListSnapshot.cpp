/*
 * Writes the listed plugins into a snapshot and brings the list back in line with one. A load
 * works on a copy of the list and a plan made from it: reused plugins load first, the unwanted are
 * removed next, and the missing are made last, with one sort and reload at the end. The window
 * helpers gather window snapshots, comparing them by value so that equal ones appear once.
 */
#include "plugins/core/PluginListSnapshot.h"

#include "plugins/core/PLPlugin.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/core/models/PluginNames.h"
#include "plugins/core/models/PluginSnapshotPlan.h"
#include "ui/workspace/DragTabWindow.h"

namespace {

const QString kName = QStringLiteral("name");
const QString kKind = QStringLiteral("kind");
const QString kRestWin = QStringLiteral("RestWin");
const QString kWind = QStringLiteral("wind");
const QString kSnapArray = QStringLiteral("snapArray");
const QString kRestPlugins = QStringLiteral("RestPlugins");

} // namespace

QVariantMap PluginListSnapshot::create() const
{
    QVariantList snaps;
    for (const auto& plugin : host_.plugins()) {
        const QVariantMap snap = plugin ? plugin->createSnapshot() : QVariantMap();
        if (!snap.isEmpty())
            snaps.append(snap);
    }
    QVariantMap out;
    out.insert(kSnapArray, snaps);
    if (restorePlugins())
        out.insert(kRestPlugins, qint64(1));
    return out;
}

void PluginListSnapshot::load(const QVariantMap& snapshot)
{
    bool ok = false;
    // A missing or non-numeric value leaves ok false, so a snapshot written while restoring was
    // off changes nothing here.
    if (snapshot.value(kRestPlugins).toLongLong(&ok) != 1 || !ok)
        return;
    const QList<std::shared_ptr<PLPlugin>> all = host_.plugins();
    QList<PluginSnapshotPlan::Existing> existing;
    // A null plugin still gets an empty placeholder, because the plan's indexes must match
    // positions in `all`.
    for (const auto& plugin : all)
        existing.append(plugin ? PluginSnapshotPlan::Existing{plugin->pluginClassName(), plugin->pluginName()}
                               : PluginSnapshotPlan::Existing{});
    const PluginSnapshotPlan plan = PluginSnapshotPlan::make(existing, snapshot.value(kSnapArray).toList());
    for (const auto& [index, entry] : plan.reuse)
        all[index]->loadSnapshot(entry);

    // Gathered as pointers before anything is removed: the plan's indexes refer to the copy taken
    // above, not to the list as it shrinks.
    QList<std::shared_ptr<PLPlugin>> doomed;
    for (const qsizetype index : plan.tearDown)
        doomed.append(all[index]);
    host_.removePlugins(doomed);

    for (const QVariantMap& entry : plan.create) {
        const QString kind = entry.value(kKind).toString();
        if (kind.isEmpty())
            continue;
        // An entry whose kind has no factory, or whose factory gives nothing, is skipped and the
        // rest still load.
        const PLPluginFactory factory = SafePluginClassFromPluginClassName(PluginNames::normalizedKind(kind));
        const auto plugin = factory ? factory() : nullptr;
        if (!plugin)
            continue;
        plugin->loadSnapshot(entry);
        host_.addPlugin(plugin);
    }
    host_.pluginsChanged(true);
}

void PluginListSnapshot::addWindowsOfSnapshot(const QVariantMap& snapshot, QVariantList& addingWindowsTo) const
{
    const auto add = [&](const QVariantMap& wind) {
        if (!wind.isEmpty() && !addingWindowsTo.contains(QVariant(wind)))
            addingWindowsTo.append(wind);
    };
    for (const QVariant& value : snapshot.value(kSnapArray).toList()) {
        const QVariantMap entry = value.toMap();
        // An entry that restores its window counts with the stored one. Otherwise the plugin of
        // that name in the project counts with the window it sits in now, and a plugin that is not
        // found or has no window adds nothing.
        if (entry.value(kRestWin).toBool()) {
            add(entry.value(kWind).toMap());
            continue;
        }
        const auto plugin = host_.projectPluginNamed(entry.value(kName).toString());
        if (plugin && plugin->dragTabWindow())
            add(plugin->dragTabWindow()->createSnapshot());
    }
}

void PluginListSnapshot::addWindowsOfPlugins(QVariantList& windows) const
{
    for (const auto& plugin : host_.plugins()) {
        if (!plugin || !plugin->dragTabWindow())
            continue;
        const QVariantMap wind = plugin->dragTabWindow()->createSnapshot();
        // Two plugins in one window yield the same window snapshot, so the second is dropped.
        if (!wind.isEmpty() && !windows.contains(QVariant(wind)))
            windows.append(wind);
    }
}
