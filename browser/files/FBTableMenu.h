#pragma once
// The context menu of a media-library table and its commands: select all / none, inspect, show
// in the file manager, show the error log, add to favourites, insert from favourites / sources /
// recent files / recent places, close gaps, delete, add to page and save the selection as a
// collection file (".fcol"). It fetches the nodes its submenus list once, on first use, and the
// table becomes their delegate so that it follows their changes.
//
// Threads: main, except that the submenus' nodes are guarded by a leaf lock of their own.
// Teardown: takeSourceNodes() hands the nodes back for the table to leave.
#include "media/library/PLFile.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QMenu;
class QTableView;

// What the menu asks of its table. Main thread.
class FBTableMenuHost {
public:
    virtual ~FBTableMenuHost() = default;
    virtual PLFilePtr currentFile() const = 0;          // the shown node, may be null
    virtual QList<qint64> selectedRows() const = 0;
    virtual qint64 clickedRow() const = 0;              // -1 when none
    virtual QTableView* tableView() const = 0;
    virtual bool deleted() const = 0;
    // The submenus' insert commands.
    virtual void addFilesToDirectoryMenuUsed(const QString& path) = 0;
    virtual void addFilesToPageUsed(const QString& pagePath) = 0;
};

class FBTableMenu {
public:
    explicit FBTableMenu(FBTableMenuHost& host);   // `host` owns the menu

    // The selected rows, or the clicked row when none is selected.
    QList<qint64> chosenRows() const;
    PLFileArray chosenFiles() const;

    void revealInFileManager();
    void revealClickedRowInFileManager(bool fromTable);
    void revealErrorLogInFileManager();
    void addToFavoritesUsed();
    void trimEmptyFilesAtClickedIndex();
    void trimAllEmptyFiles();
    void addFilesToDirectory(const QString& path);
    void deleteSelectedFiles();
    // The panel answers a path or null (cancelled); the overwrite question goes through the alert
    // seam.
    using SavePanel = std::function<QString(const QString& startFolder)>;
    void writeSelectedFilesToDisk(const SavePanel& panel);
    static QString collectionPathForChosenPath(const QString& chosen);
    // Appends `files` to the favourites (nothing for none).
    static void addToFavorites(const PLFileArray& files);
    // The file inspector shows `files` (empty ones left out), after everything else is let go.
    static void inspectFiles(const PLFileArray& files);

    struct State {
        bool selectAll = true, selectNone = false, inspect = false, reveal = false, addToFavorites = false,
             revealErrorLog = false, deleteFiles = false;
    };
    State state() const;
    // A new menu; its actions reach the table through `host`, and do nothing once it is gone.
    QMenu* create(const std::weak_ptr<FBTableMenuHost>& host);

    // The submenus' nodes, fetched once; `delegate` is registered with each new one.
    void fetchFavorites(const PLFileDelegatePtr& delegate);
    void fetchSources(const PLFileDelegatePtr& delegate);
    void fetchRecentFiles(const PLFileDelegatePtr& delegate);
    void fetchRecentPlaces(const PLFileDelegatePtr& delegate);
    void fetchPages(const PLFileDelegatePtr& delegate);
    // Every node fetched so far, forgotten here.
    PLFileArray takeSourceNodes();

private:
    PLFilePtr fetchOnce(PLFilePtr& slot, const QString& path, const PLFileDelegatePtr& delegate);

    FBTableMenuHost& host_;   // non-owning: the table that owns the menu
    mutable std::mutex sourcesLock_;   // the nodes below; a leaf
    PLFilePtr favorites_, recentFiles_, recentPlaces_, pageController_;
    PLFileArray builtInSources_;
    bool sourcesFetched_ = false;
};
