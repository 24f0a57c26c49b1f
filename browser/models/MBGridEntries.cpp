/*
 * Keeps the layer and page entries in step with the live layers and media pages, then hands the
 * menus of the active entries to the host. Both kinds take the same path: gather the live sources,
 * rebuild the list by name, show the menu. As entries are matched by name, a rename must reach its
 * entry before the rebuild. During a preset or snapshot load the layer events skip the rebuild,
 * and the page update does not pick a first page.
 */
#include "browser/models/MBGridEntries.h"

#include "browser/models/MBLayerTargets.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/models/PLMenuRep.h"

void MBGridEntries::updateLayerItems()
{
    if (host_.isDeleted())
        return;
    const auto targets = host_.layerTargets();
    // No targets count as no layers: the rebuild empties the list, and a layer that returns later
    // starts with a new entry.
    const QStringList names = targets ? targets->layerNames() : QStringList();
    layers_.rebuild<QString>(names, [](const QString& name) { return name; },
                             [](const QString& name) { return MBLayerItem::createWithLayerName(name); });
    if (host_.isInspected())
        host_.refreshInspectorTables();
    updateLayerMenu();
}

void MBGridEntries::updateLayerMenu()
{
    if (host_.isDeleted())
        return;
    host_.showLayerMenu(layers_.menuOfActive());
}

void MBGridEntries::layersChanged(const QVariantMap& userInfo)
{
    if (host_.isDeleted())
        return;
    const QString oldName = PLSnapshotValue::string(userInfo.value(QStringLiteral("oldLayerName"))).value_or(QString());
    const QString newName = PLSnapshotValue::string(userInfo.value(QStringLiteral("newLayerName"))).value_or(QString());
    if (!oldName.isEmpty() && !newName.isEmpty()) {
        // With "A" renamed to "B", the rebuild looks for "B"; without this step it would make a
        // new entry and lose the old one's options.
        if (const auto item = layers_.named(oldName))
            item->setItemName(newName);
        host_.layerRenamed(oldName, newName);
    }
    // A rename has been applied by now even during a load; only the rebuild and the selection are
    // left out.
    if (host_.presetLoading() || host_.snapshotLoading())
        return;
    // The menu rebuild may move the selection off a renamed current layer; it is put back below.
    const auto before = host_.currentLayer();
    updateLayerItems();
    if (before && !newName.isEmpty() && before->layerName() == newName)
        host_.selectLayerTitle(newName);
    // With nothing selected the first item is taken; with a selection but no current layer, the
    // pop-up's action is run to set it.
    if (!host_.layerMenuHasSelection())
        host_.selectFirstLayerItem();
    else if (!host_.currentLayer())
        host_.layerMenuUsed();
}

void MBGridEntries::layerWillBeDeleted(const void* layer)
{
    if (host_.isDeleted())
        return;
    // Cleared before the rebuild, since showing the menu may set a new current layer that a later
    // clear would wipe out.
    if (const auto cur = host_.currentLayer(); cur && layer && cur->identity() == layer)
        host_.setCurrentLayer(nullptr);
    if (!host_.presetLoading() && !host_.snapshotLoading())
        updateLayerItems();
}

void MBGridEntries::updatePageItemsNow()
{
    const PLFilePtr pageList = host_.pageListForUpdate();
    PLFileArray livePages;
    for (const PLFilePtr& page : pageList ? pageList->contents() : PLFileArray())
        if (page && page->type() == PLFile::typeMediaPage)
            livePages.append(page);
    const auto fresh = pages_.rebuild<PLFilePtr>(livePages, [](const PLFilePtr& page) { return page->fileName(); },
                                                 [](const PLFilePtr& page) { return MBPageItem::createWithPage(page); });
    updatePageMenu();
    // A bin that shows nothing once its pages are known shows the first one, whichever of the
    // launch's main-thread steps (the pages table, the pop-up) came first.
    if (!fresh.isEmpty() && !host_.currentDirectoryFile() && !host_.presetLoading() && !host_.snapshotLoading())
        if (const auto pages = std::dynamic_pointer_cast<PLPageController>(pageList))
            if (const PLFilePtr first = pages->firstPage()) {
                host_.setCurrentDirectoryFile(first);
                // Read back rather than assumed: the menu above was built without a shown page,
                // and is redone only if the host now reports one.
                if (host_.currentDirectoryFile()) {
                    updatePageMenu();
                    host_.pagesUpdateSelectionToPage();
                }
            }
    if (host_.isInspected())
        host_.refreshInspectorTables();
}

void MBGridEntries::updatePageMenu()
{
    if (host_.isDeleted())
        return;
    const PLFilePtr cur = host_.currentDirectoryFile();
    host_.showPagesMenu(pages_.menuOfActive(), cur ? std::optional<QString>(cur->fileName()) : std::nullopt);
}
