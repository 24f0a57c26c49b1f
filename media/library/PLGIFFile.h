#pragma once
// The media kind of animated GIFs (kind "GIF", type 36). Its load makes the file's player item
// (PLGIFPlayerItem) and copies its duration, rate and size; its cache step has the item preload.
// A GIF whose screen is too large to decode is missing, with the reason.
// The icon comes from the thumbnail cache, else from a 512 x 512 preview that is then stored.
// Threads as PLFile; the load runs without the node's write lock, so the item is held under a
// lock of its own.
#include "media/library/PLFile.h"
#include "media/library/PLGIFPlayerItem.h"

#include <memory>
#include <mutex>

class PLGIFFile : public PLFile {
public:
    static const PLFileClass& fileClass();

    PLGIFFile();
    ~PLGIFFile() override;

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;

    qint64 sizingMode() const override { return -1; }
    bool canLoadWithoutFileLock() const override { return true; }
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void unload() override;
    // Why the last load refused the file; null after a good load.
    QString errorDescription() const override;

    std::shared_ptr<PLGIFPlayerItem> gifPlayerItem() const;
    void setGIFPlayerItem(std::shared_ptr<PLGIFPlayerItem> item);

private:
    void generalInit();
    void setLoadFailure(const QString& reason);

    mutable std::mutex itemLock_;   // gifPlayerItem_, loadFailure_
    std::shared_ptr<PLGIFPlayerItem> gifPlayerItem_;
    QString loadFailure_;
};
