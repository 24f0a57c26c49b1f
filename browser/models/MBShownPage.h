#pragma once
// The page the clip grid shows: the shown container (a media page, or the bin's collection of
// loaded folders), its visible clips after the search filter, the line breaks between loaded
// folders, and the filter itself. The grid registers as the container's file delegate; this
// keeps it, swaps it and rebuilds the visible clips.
//
// Threads: any. lock_ (recursive) guards the container and the rebuild of the visible clips; the
// host is called under it only for the steps said below. The visible clips and line breaks are
// locked arrays; the container's identity is an atomic for lock-free checks.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QString>

#include <atomic>
#include <mutex>

// What the shown page asks of the grid that owns it. Any thread.
class MBShownPageHost {
public:
    virtual ~MBShownPageHost() = default;
    virtual bool isDeleted() const = 0;
    virtual QString pluginName() const = 0;
    virtual int columns() const = 0;
    // The delegate registered on the shown container; its identity also while the grid goes.
    virtual PLFileDelegatePtr sharedFileDelegate() = 0;
    virtual const PLFileDelegateProtocol* fileDelegateIdentity() const = 0;
    // The page list whose first page stands in for none (null once deleted).
    virtual PLFilePtr pageListForUpdate() = 0;
    // Under the page's lock: another container is about to be shown; every set.
    virtual void shownPageWillChange() = 0;
    virtual void resetTranspose() = 0;
    // Under the page's lock, before the visible clips are rebuilt.
    virtual void clearCellsAndSelection() = 0;
    virtual void reloadDataOnMain() = 0;
    virtual void rowStatesNeedRefresh() = 0;
    virtual void requestRedraw() = 0;
};

class MBShownPage {
public:
    // `host` outlives the page (the grid owns both).
    explicit MBShownPage(MBShownPageHost& host) : host_(host) {}

    // Null once the grid is deleted.
    PLFilePtr currentDirectoryFile() const;
    // For identity checks without the lock; may be stale by the time it is compared.
    const PLFile* identity() const { return identity_.load(); }
    // Null stands for the page list's first page; a file that is no directory shows nothing.
    void setCurrentDirectoryFile(const PLFilePtr& file);
    // The shown container is going away: forgets it; true when it was the one shown.
    bool forgetIfShown(const PLFile* file);
    // Every folder's filtered clips, each padded to whole rows of `columns`, into the bin's
    // collection, which is then shown.
    void loadFiles(const QList<PLFilePtr>& files);
    // The visible clips from the container (a media page's through the filter).
    void rebuildVisibleClips();

    QList<PLFilePtr> visibleClips() const { return visible_.lockCreateArrayCopy(); }
    bool isVisibleClip(const PLFile* file) const;
    QList<qint64> lineBreaks() const { return lineBreaks_.lockCreateArrayCopy(); }
    PLFilePredicate filterPredicate() const;
    void setFilterPredicate(PLFilePredicate predicate);

private:
    MBShownPageHost& host_;
    mutable std::recursive_mutex lock_;
    std::weak_ptr<PLFile> container_;   // under lock_
    std::atomic<const PLFile*> identity_{nullptr};
    MutLockArray<PLFilePtr> visible_;
    MutLockArray<qint64> lineBreaks_;
    mutable std::mutex filterLock_;   // a leaf
    PLFilePredicate filter_;
};
