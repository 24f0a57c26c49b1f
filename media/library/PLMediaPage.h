#pragma once
// A media page (type 11): one page of the media bin, an ordered grid of clips. Grid positions
// matter, so holes are empty clips; removing a clip leaves a hole and trailing holes are trimmed.
// A page may follow a folder on disk (syncFile), its clips following the folder's files. Content
// changes are queued (pathsToLoad) and worked through in the page's load step on a loading queue
// of the file manager: paths become clips, a dropped folder may be adopted, extra folders become
// new pages, and the paths are recorded in the recents collections. While the page is being
// cached, its first movie and image clips (up to "MaxFilePreloadPerPage", 20) are preloaded.
//
// Threads as PLFile: grid edits on main and on the page's own load step; queueing on any thread.
// The grid is the contents array: an edit holds its write lock for the whole edit; delegates and
// other pages are called after it is released. The followed folder's and the request list's locks
// are leaves. Parts: the queued requests (PLMediaPageRequests), the followed folder and what
// following it changes (PLMediaPageFolderSync), the recents it fills (PLMediaPageRecents), the
// stored slots (PLMediaPageSlots) and its inspector (PLMediaPageInspFeed).
// The page checks deleted() and cancelLoad between stages so a deletion from main stops it soon.
#include "media/library/PLFile.h"
#include "media/library/PLMediaPageFolderSync.h"
#include "media/library/PLMediaPageInspFeed.h"
#include "media/library/PLMediaPageRequests.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <optional>

// Posted (object: the page) after clips were inserted.
inline const QString PLMediaPageContentsDidChangeNotification = QStringLiteral("PLMediaPageContentsDidChangeNotification");
// Posted (object: the page; "oldName", "newName") after every naming.
inline const QString PLMediaPageNameChangedNotification = QStringLiteral("PLMediaPageNameChangedNotification");

class PLMediaPage : public PLFile {
public:
    PLMediaPage();
    ~PLMediaPage() override;
    static const PLFileClass& fileClass();
    // The preload limit when "MaxFilePreloadPerPage" is unset.
    static constexpr qint64 kDefaultMaxPreload = 20;
    // Clips placed past the end get at most this many holes before them.
    static constexpr qint64 kMaxHolesPastEnd = 4096;

    // ---- Creation ----
    static std::shared_ptr<PLMediaPage> createWithName(const QString& name);
    bool initWithPath(const QString& path) override;

    // ---- Fields ----
    PLFilePtr syncFile() const { return folderSync_.file(); }
    bool autoLoadOnSyncFileChange() const { return autoLoadOnSyncFileChange_.load(); }
    void setAutoLoadOnSyncFileChange(bool on) { autoLoadOnSyncFileChange_.store(on); }
    bool autoDeleteOnSyncFileChange() const { return autoDeleteOnSyncFileChange_.load(); }
    void setAutoDeleteOnSyncFileChange(bool on) { autoDeleteOnSyncFileChange_.store(on); }
    qint64 autoLoadFileType() const { return autoLoadFileType_.load(); }
    void setAutoLoadFileType(qint64 type) { autoLoadFileType_.store(type); }
    qint64 sortMode() const { return sortMode_.load(); }
    void setSortMode(qint64 mode) { sortMode_.store(mode); }
    bool sortDirection() const { return sortDirection_.load(); }
    void setSortDirection(bool ascending) { sortDirection_.store(ascending); }
    bool waitingForFirstLoad() const { return waitingForFirstLoad_.load(); }
    void setWaitingForFirstLoad(bool on) { waitingForFirstLoad_.store(on); }
    bool cancelLoadRequested() const { return cancelLoad_.load(); }
    // The pending requests ("paths", "startIndex", "copy"), a copy.
    QList<QVariantMap> pathsToLoad() const { return requests_.pending(); }

    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override;
    bool canBePreloaded() const override { return !deleted(); }

    // ---- Grid editing ----
    void insertClips(const PLFileArray& clips, qint64 atIndex);
    void removeFilesAtIndexes(const QList<qint64>& indexes) override;
    void removeFilesFromArray(const PLFileArray& files) override;
    void deleteFilesAtIndexes(const QList<qint64>& indexes, bool replaceWithEmptyFiles) override;
    void deleteFilesFromArray(const PLFileArray& files, bool replaceWithEmptyFiles) override;
    using PLFile::deleteFilesAtIndexes;
    using PLFile::deleteFilesFromArray;
    // Queue content for the next load step (-1: after the last slot).
    void moveFiles(const PLFileArray& files, qint64 toIndex) override;
    void moveFilesAtPaths(const QStringList& paths, qint64 toIndex) override;
    void copyFilesAtPaths(const QStringList& paths, qint64 toIndex) override;
    void createClipsFromSnapshots(const QVariantList& snapshots) { (void)snapshots; }
    void createClipsFromSnapshots(const QVariantList& snapshots, qint64 atIndex) { (void)snapshots; (void)atIndex; }

    // ---- Queries ----
    PLFileArray clipsWithUniqueIDs(const QList<qint64>& uniqueIDs) const;

    // ---- Naming: unique in the page list, path "<list path>/<name>" ----
    void setFileName(const QString& name) override;

    // ---- Snapshot ----
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- Following a folder and page loading ----
    void setSyncFile(const PLFilePtr& file);
    void prepareToUpdateContentsWithSyncFile();
    void updateContentsWithSyncFile();
    void threadedCreateClips(const QVariantMap& request);
    // The clips inserted; empty when nothing was; nullopt when deleted or cancelled before it began.
    std::optional<PLFileArray> doThreadedCreateClipsForPaths(const QStringList& paths, qint64 atIndex, bool copy);
    // The page's clip factory: folders (loaded) become clips of their contents down to `depth`.
    PLFileArray fileClipsForFiles(const PLFileArray& files, qint64 depth, const PLFilePtr& parent);
    PLFileArray fileClipsForFiles(const PLFileArray& files, const PLFilePtr& parent);

    // ---- Status ----
    qint64 statusForFile(PLFile* file) override;
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void clearCache() override;
    void unload() override;
    bool cancelLoad() override;
    void finishCancelLoad() override;
    void notifyDelegatesFileWillBeDeleted() override;
    void prepareToBeDeleted() override;
    QImage copyLockRetainedIcon() override;

    // ---- As the delegate of its clips and its folder ----
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

    // ---- Inspection (PLMediaPageInspFeed) ----
    static void inspectThisObject(const PLFilePtr& page) { PLMediaPageInspFeed::inspectThisObject(page); }
    static void inspectThisObjectToo(const PLFilePtr& page) { PLMediaPageInspFeed::inspectThisObjectToo(page); }
    static void uninspectThisObject(const PLFilePtr& page) { PLMediaPageInspFeed::uninspectThisObject(page); }
    static void uninspectAll() { PLMediaPageInspFeed::uninspectAll(); }

private:
    void generalInit();
    bool stopped() const { return deleted() || cancelLoad_.load(); }
    void queueRequest(const QStringList& paths, qint64 toIndex, bool copy);
    // Collects, in grid order and once each, the given clips with their savedSlots; with `replace`
    // an empty clip takes each slot. Under the grid's write lock.
    PLFileArray findClips(const PLFileArray& clips, bool replace);
    PLFileArray findClipsAtIndexes(const QList<qint64>& indexes, bool replace);
    static PLFileArray emptyClips(qint64 count);
    void releaseClips(const PLFileArray& clips, bool announce);
    void dropSyncFile(bool purge);
    void loadSlotsFromSnapshot(const QVariantList& savedSlots);

    PLMediaPageRequests requests_;        // pathsToLoad; its lock is a leaf
    PLMediaPageFolderSync folderSync_;    // syncFile; its lock is a leaf
    std::atomic<bool> autoLoadOnSyncFileChange_{false};
    std::atomic<bool> autoDeleteOnSyncFileChange_{true};
    std::atomic<qint64> autoLoadFileType_{0};
    std::atomic<qint64> sortMode_{0};
    std::atomic<bool> sortDirection_{true};
    std::atomic<bool> cancelLoad_{false};
    std::atomic<bool> waitingForFirstLoad_{false};
};
