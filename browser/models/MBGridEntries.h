#pragma once
// The clip grid's layer and page entries and their upkeep: the entries follow the canvas's layers
// and the page list's pages (keeping each entry's options and order, adding new ones as the
// auto-add flags say), a renamed layer keeps its entry, its rows and the current layer, and the
// layer and pages pop-ups show the active entries.
//
// Threads: the entry lists are locked arrays (any thread); the upkeep runs where its caller runs
// (the grid queues page updates onto main) and holds no lock across a call into the host.
#include "browser/models/MBEntryList.h"
#include "browser/models/MBLayerItem.h"
#include "media/library/PLFile.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class MBLayerTarget;
class MBLayerTargets;
class PLMenuRep;

// What the upkeep asks of the grid that owns it. Any thread.
class MBGridEntriesHost {
public:
    virtual ~MBGridEntriesHost() = default;
    virtual bool isDeleted() const = 0;
    virtual bool presetLoading() const = 0;
    virtual bool snapshotLoading() const = 0;
    virtual bool isInspected() const = 0;
    virtual void refreshInspectorTables() = 0;
    virtual std::shared_ptr<MBLayerTargets> layerTargets() const = 0;
    virtual std::shared_ptr<MBLayerTarget> currentLayer() const = 0;
    virtual void setCurrentLayer(const std::shared_ptr<MBLayerTarget>& layer) = 0;
    virtual PLFilePtr currentDirectoryFile() const = 0;
    virtual void setCurrentDirectoryFile(const PLFilePtr& file) = 0;
    virtual PLFilePtr pageListForUpdate() = 0;
    virtual void pagesUpdateSelectionToPage() = 0;
    // A layer was renamed: the trigger rows aimed at it follow.
    virtual void layerRenamed(const QString& oldName, const QString& newName) = 0;
    // The layer pop-up (the current layer follows its selection) and the pages pop-up.
    virtual void showLayerMenu(const std::shared_ptr<PLMenuRep>& menu) = 0;
    virtual void selectLayerTitle(const QString& title) = 0;
    virtual void selectFirstLayerItem() = 0;
    virtual bool layerMenuHasSelection() const = 0;
    virtual void layerMenuUsed() = 0;
    virtual void showPagesMenu(const std::shared_ptr<PLMenuRep>& menu, const std::optional<QString>& shownPage) = 0;
};

class MBGridEntries {
public:
    // `host` outlives the entries (the grid owns both).
    explicit MBGridEntries(MBGridEntriesHost& host) : host_(host) {}

    MBEntryList<MBLayerItem>& layers() { return layers_; }
    const MBEntryList<MBLayerItem>& layers() const { return layers_; }
    MBEntryList<MBPageItem>& pages() { return pages_; }
    const MBEntryList<MBPageItem>& pages() const { return pages_; }

    void updateLayerItems();
    void updateLayerMenu();
    // "oldLayerName" / "newLayerName" in `userInfo` for a rename.
    void layersChanged(const QVariantMap& userInfo);
    void layerWillBeDeleted(const void* layer);
    // On the caller's thread: the entries follow the page list; a grid that shows nothing then
    // shows the first page.
    void updatePageItemsNow();
    void updatePageMenu();

private:
    MBGridEntriesHost& host_;
    MBEntryList<MBPageItem> pages_;
    MBEntryList<MBLayerItem> layers_;
};
