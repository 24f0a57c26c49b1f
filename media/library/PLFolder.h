#pragma once
// The node of a directory on disk (kind "Folder", type 13). Its contents are the media files of
// the directory's visible entries, sub-folders first, each group in case-insensitive name order;
// entries no kind accepts are left out, and so is the folder itself (a link to an ancestor).
// It is the delegate of exactly the items it lists, passing their events on to its own
// delegates, and re-lists itself when the directory changes.
// Threads as PLFile: the listing runs on a loading queue under the folder's write lock. A long
// listing is shown in pieces: the load types the first kFirstBatch entries (a screenful) and
// ends, and the rest are typed on the directory loading queue, kFillBatch at a time, each piece
// added in place and announced (fileDidChange) as the list grows. A new listing, an unload or
// teardown ends the filling of the one before; a fill cancelled otherwise lists the folder again.
#include "media/library/PLFile.h"

#include <mutex>

class PLFolder : public PLFile {
public:
    // What a listing may hold: each entry costs its path and a node (kEntryBytes, a generous
    // estimate); a listing past the budget keeps its first entries (logged). Bounds the memory,
    // not the count, so a folder of short names lists hundreds of thousands.
    static constexpr qsizetype kListingBudgetBytes = qsizetype(512) << 20;
    static constexpr qsizetype kEntryBytes = 2048;
    static constexpr qsizetype kFirstBatch = 200;
    static constexpr qsizetype kFillBatch = 1000;

    PLFolder();
    static const PLFileClass& fileClass();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    bool isDirectory() const override { return true; }
    void threadedLoadMethod() override;
    void unload() override;
    void file(const QString& path, qint64 changed) override;

    // As the delegate of its items.
    qint64 statusForFile(PLFile* file) override { (void)file; return statusIdle; }
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;

    // Whether a directory entry is listed at all (before any kind is asked).
    static bool isVisibleEntryName(const QString& name);
    // Whether entries of the current listing are still being typed and added.
    bool isFilling() const { return filling_.load(); }

private:
    class FillOperation;
    void generalInit();
    void setCreationDescription(const QString& path);
    // Adds a typed piece of listing `generation` in order (folders after the folders already
    // listed, the rest at the end); false when that listing is no longer the current one.
    bool addFilledFiles(quint64 generation, const PLFileArray& files);
    // The last piece of listing `generation` is in: the entries of the listing before that are
    // no longer listed are let go.
    void finishFilling(quint64 generation);
    void fillingWasCancelled(quint64 generation);
    void announceContents();
    // Ends the filling in progress; the caller holds the write lock.
    void endFilling();
    // Items of the listing before that the current one has not listed yet; they stay delegates
    // of the folder until the filling ends.
    PLFileArray takeUnlisted();

    std::atomic<quint64> listingGeneration_{0};
    qsizetype listedFolders_ = 0;   // the folders at the head of the contents; under the write lock
    std::atomic<bool> filling_{false};
    std::mutex unlistedLock_;   // unlisted_; a leaf
    PLFileArray unlisted_;
};
