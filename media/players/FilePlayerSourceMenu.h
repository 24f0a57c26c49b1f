#pragma once
// A FilePlayer's source menu: the built-in source folders as a menu model in the player's source
// pop-up, its search, and which entry shows as selected (the one chosen until its load installs,
// then the one loaded). The selection follows its item when the item's path changes (a renamed
// live feed).
// Threads: the menu is built and the selection shown on the main thread; a rebuild may be asked
// for from any thread (it is queued to main, once). The selection fields sit under the menu's own
// lock, held only to copy or swap. Owned by its FilePlayer (reached through a non-owning reference
// bounded by that ownership).
#include "media/library/PLFile.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class FilePlayer;
class PLMenuItemRep;
class PLMenuItemSearch;
class PLMenuRep;

class FilePlayerSourceMenu {
public:
    explicit FilePlayerSourceMenu(FilePlayer& owner) : fp_(owner) {}

    // Creation: finds and watches the built-in source folders. Deletion: lets them go.
    void watchSourceFolders();
    void releaseSourceFolders();
    // The media library's thread: rebuilds when `file` is a source folder or lies in one.
    void fileDidChange(PLFile* file);

    // Any thread: queues one rebuild on the main thread.
    void scheduleRebuild();
    void rebuild();
    std::shared_ptr<PLMenuRep> menu() const;
    QList<std::shared_ptr<PLMenuItemRep>> search(const QString& text) const;
    static std::optional<int> fuzzyMatchScore(const QString& title, const QString& pattern);

    // The pop-up's choice: remembered, then triggered.
    void used(const QVariant& representedObject);
    void applyPendingSelection();
    QString selectedPath() const;
    // Snapshot restore: shows `path` without sending it on.
    void restoreSelection(const QString& path);
    // Eject to nothing: no entry selected.
    void clearSelection();

private:
    void showSelection(const QString& path);
    // Sets the selection's path and the item registered there now (none for a path without one).
    void select(const QString& path);
    void showSearchResults(PLMenuItemSearch* searchItem, const QString& text);

    FilePlayer& fp_;   // non-owning: the owner
    std::atomic<bool> rebuildQueued_{false};
    PLFileArray sourceFolders_;   // set at creation; only read afterwards

    mutable std::mutex lock_;   // the menu and the selection
    std::shared_ptr<PLMenuRep> menu_;
    QString pendingSelection_;
    QString selectedPath_;
    std::weak_ptr<PLFile> selectedFile_;
};
