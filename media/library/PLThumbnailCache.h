#pragma once
// The on-disk cache of media-file thumbnails: one JPEG per file, named by the MD5 of its path,
// valid while the file's modification date is the one recorded when the thumbnail was stored.
// The index (path -> that date) lives in memory and is written to "thumbData_v2.plist" when the
// application asks (_save); "thumbData.plist" of older versions is still read.
//
// Bounded: at most Limits::maxEntries thumbnails and maxBytes of them; a store that goes past either
// drops the least recently used ones. A thumbnail file that cannot be read, or is larger than
// any thumbnail we write, is deleted with a log line; an index that cannot be read is dropped
// with a log line and the cache starts empty, deleting the thumbnails nobody can claim.
// Clearing deletes the folder's thumbnails (a cache, made again on demand) instead of moving
// them anywhere outside the cache folder.
//
// Threads: any. Look-ups and stores come from many loading threads at once; the index is a
// locked dictionary whose lock is never held while a file is read, written or decoded (except
// by _load, which holds it for its whole clean-up, as nothing else runs on a fresh index).
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/MirxObject.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <atomic>
#include <mutex>

class PLThumbnailCache : public MirxObject {
public:
    struct Limits {
        qint64 maxEntries = 20000;
        qint64 maxBytes = qint64(512) << 20;
    };
    // A larger file, or an image with a larger side, was not written by us: it is dropped.
    static constexpr qint64 kMaxThumbFileBytes = qint64(8) << 20;
    static constexpr int kMaxThumbSide = 4096;

    // The process-wide cache under the cache folder ("FileThumbs", index beside it), made and
    // loaded on first use; the program also saves its index at quit.
    static PLThumbnailCache& global();

    // A cache of its own: thumbnails in `folder`, the index files in `indexFolder`.
    PLThumbnailCache(const QString& folder, const QString& indexFolder);
    PLThumbnailCache(const QString& folder, const QString& indexFolder, Limits limits);
    PLThumbnailCache(const PLThumbnailCache&) = delete;
    PLThumbnailCache& operator=(const PLThumbnailCache&) = delete;

    // The thumbnail of the file at `path` as it is now; null when the file does not exist, has
    // no modification date, or no thumbnail was stored for that date.
    QImage cachedThumbForPath(const QString& path);
    QImage cachedThumbForPath(const QString& path, const QDateTime& modificationDate);
    // Stores `image` for the file's current modification date (nothing without one).
    void cacheThumb(const QImage& image, const QString& path);
    void cacheThumb(const QImage& image, const QString& path, const QDateTime& modificationDate);

    // "<32 upper-case hex digits of MD5(UTF-8 path)>.jpg"; null for a null string.
    static QString filenameForString(const QString& string);

    // Reads the index (merging it into the one in memory) and deletes thumbnails without an entry
    // and entries without a thumbnail. Run at creation.
    void _load();
    // Writes the index, replacing the file atomically; not again while it holds what this cache
    // wrote last. False (logged) when it cannot be written.
    bool _save();
    void clearThumbnailCache();

    QString thumbnailFolder() const { return folder_; }
    QString indexPath() const;        // "thumbData_v2.plist"
    QString olderIndexPath() const;   // "thumbData.plist"
    qint64 entryCount() const { return thumbModDateDict_.lockCount(); }
    qint64 byteCount() const { return bytes_.load(); }
    QString description() const override;

private:
    struct Entry {
        QDateTime date;
        qint64 bytes = 0;
        qint64 lastUse = 0;   // a tick of useClock_; orders eviction
    };

    QString thumbPath(const QString& name) const;
    void trimToBounds();
    void forget(const QString& path, bool removeFile);

    const QString folder_;
    const QString indexFolder_;
    const Limits limits_;
    MutLockDict<Entry> thumbModDateDict_;   // path -> entry
    std::atomic<qint64> bytes_{0};          // sum of the entries' bytes; changed under the write lock
    std::atomic<qint64> useClock_{0};       // counts stores and hits
    std::mutex saveLock_;                   // a leaf, after the dictionary's guard: the two below
    QVariantMap lastSaved_;
    bool saved_ = false;
};
