#pragma once
// The node of a directory on disk (kind "Folder", type 13). Its contents are the media files of
// the directory's visible entries, sub-folders first, each group in case-insensitive name order;
// entries no kind accepts are left out, and so is the folder itself (a link to an ancestor).
// It is the delegate of exactly the items it lists, passing their events on to its own
// delegates, and re-lists itself when the directory changes.
// Threads as PLFile: the listing runs on a loading queue under the folder's write lock.
#include "media/library/PLFile.h"

class PLFolder : public PLFile {
public:
    // Listings longer than this keep their first entries (logged): memory stays bounded.
    static constexpr qsizetype kMaxListedEntries = 50000;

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

private:
    void generalInit();
    void setCreationDescription(const QString& path);
};
