#pragma once
// The media kind of PDF documents, one frame per page (kind "PDF", type 38). Its load makes the
// file's player item (PLPDFPlayerItem) and copies its duration, rate and size; its cache step
// has the item preload. The icon comes from the thumbnail cache, else from a 512 x 512 preview
// (the first page) that is then stored.
// Threads as PLFile; the load runs without the node's write lock, so the item is held under a
// lock of its own.
#include "media/library/PLFile.h"
#include "media/library/PLPDFPlayerItem.h"

#include <memory>
#include <mutex>

class PLPDFFile : public PLFile {
public:
    static const PLFileClass& fileClass();

    PLPDFFile();
    ~PLPDFFile() override;

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;

    qint64 sizingMode() const override { return -1; }
    bool canLoadWithoutFileLock() const override { return true; }
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void unload() override;

    std::shared_ptr<PLPDFPlayerItem> pdfPlayerItem() const;
    void setPDFPlayerItem(std::shared_ptr<PLPDFPlayerItem> item);

private:
    void generalInit();

    mutable std::mutex itemLock_;   // pdfPlayerItem_
    std::shared_ptr<PLPDFPlayerItem> pdfPlayerItem_;
};
