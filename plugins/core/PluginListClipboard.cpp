/*
 * Moves plugin snapshots between the list and the pasteboard as keyed archives. A copy writes each
 * snapshot under its plugin's class name and the whole batch under one shared key; pasting into a
 * selected plugin reads the first kind, pasting into new plugins reads the second. Duplicating
 * bypasses the pasteboard and loads an edited snapshot into a freshly made plugin. Undo steps that
 * remove plugins go by name, so the names are read after the plugins are made.
 */
#include "plugins/core/PluginListClipboard.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/InspWorkspace.h"

namespace {

const QString kName = QStringLiteral("name");
const QString kRestWin = QStringLiteral("RestWin");
const QString kRestContent = QStringLiteral("RestContent");

} // namespace

void PluginListClipboard::flashWorkspace(bool paste)
{
    const auto workspace = WorkspaceInspector::mainInstance();
    InspObjectView* view = workspace ? workspace->objectView() : nullptr;
    if (!view)
        return;
    if (paste)
        view->setNeedsPasteFlashRedraw();
    else
        view->setNeedsCopyFlashRedraw();
}

void PluginListClipboard::copySelected()
{
    const auto selected = host_.selectedPlugins();
    if (selected.isEmpty())
        return;
    QVariantList all;
    for (const auto& plugin : selected) {
        QVariantMap snap = plugin->createSnapshot();
        if (snap.isEmpty())
            continue;
        const QString name = snap.take(kName).toString();
        // The name moves to another key: a plugin named "A" is stored with RestOldName "A" and no
        // name entry, so a paste does not find the source's name under the usual key.
        if (!name.isEmpty())
            snap.insert(QStringLiteral("RestOldName"), name);
        snap.insert(kRestWin, true);
        snap.insert(kRestContent, true);
        // Two selected plugins of one class write to the same key in selection order; the batch
        // stored after the loop holds both.
        PLPasteboard::storeObject(PLKeyedArchive::archivedDataWithRootObject(snap), plugin->pluginClassName(),
                                  PLPasteboardCopypasta);
        all.append(snap);
    }
    PLPasteboard::storeObject(PLKeyedArchive::archivedDataWithRootObject(all), QString::fromLatin1(kGenPluginsPboardKey),
                              PLPasteboardCopypasta);
    flashWorkspace(false);
}

void PluginListClipboard::pasteIntoSelected()
{
    const auto plugin = host_.selectedPlugin();
    if (!plugin)
        return;
    const QVariant stored = PLPasteboard::objectForKey(plugin->pluginClassName(), PLPasteboardCopypasta);
    QVariantMap snap = PLKeyedArchive::unarchiveObjectWithData(stored.toByteArray()).toMap();
    if (snap.isEmpty())
        return;
    // Taken out so that applySnapshots does not see it. It is set on the plugin afterwards, and
    // only if the snapshot carried it.
    const QVariant restWin = snap.take(kRestWin);
    host_.applySnapshots({snap}, {plugin->pluginName()}, QStringLiteral("Paste into %1").arg(plugin->basePluginName()));
    if (restWin.isValid())
        plugin->setRestoreWin(restWin.toBool());
    flashWorkspace(true);
    host_.tableViewSelectionDidChange();
}

void PluginListClipboard::pasteIntoNew()
{
    const QVariant stored = PLPasteboard::objectForKey(QString::fromLatin1(kGenPluginsPboardKey), PLPasteboardCopypasta);
    const QVariantList snaps = PLKeyedArchive::unarchiveObjectWithData(stored.toByteArray()).toList();
    if (snaps.isEmpty())
        return;
    QStringList names;
    for (const QVariant& value : snaps) {
        const auto plugin = host_.createPluginFromSnapshot(value.toMap());
        if (!plugin)
            continue;
        if (!plugin->dragTabWindow())
            plugin->openInNewWindow();
        names.append(plugin->pluginName());
    }
    host_.sortAndReload();
    flashWorkspace(true);
    // The list has been sorted and the workspace flashed by now even if no plugin could be made;
    // only the undo step needs a name.
    if (names.isEmpty())
        return;
    host_.registerRemovalUndo(names, QStringLiteral("Paste Plugin"));
}

void PluginListClipboard::duplicateSelected()
{
    const auto source = host_.selectedPlugin();
    QVariantMap snap = source ? source->createSnapshot() : QVariantMap();
    if (snap.isEmpty())
        return;
    snap.remove(kName);
    snap.insert(kRestWin, true);
    // The source's values under these keys are left out of the copy, while RestWin and RestContent
    // are forced to true.
    for (const char* key : {"wind", "tbIndx", "tabSnap", "tbSlctd", "lastWinFrameSnap", "lastWinFrame"})
        snap.remove(QString::fromLatin1(key));
    snap.insert(kRestContent, true);
    const PLPluginFactory factory = SafePluginClassFromPluginClassName(source->pluginClassName());
    const auto plugin = factory ? factory() : nullptr;
    if (!plugin)
        return;
    plugin->loadSnapshot(snap);
    host_.addPlugin(plugin);
    host_.sortAndReload();
    // The undo step finds its plugin by name, so none is registered unless the list really took
    // the new one.
    if (!host_.listsPlugin(plugin))
        return;
    host_.registerRemovalUndo({plugin->pluginName()}, QStringLiteral("Duplicate Plugin"));
}
