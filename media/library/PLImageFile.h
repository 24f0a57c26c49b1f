#pragma once
// The media kind of still pictures that Qt's image readers read (kind "Image", type 3). Its load
// reads the picture's size and format from the file's header and makes its bin icon (from the
// thumbnail cache, else a 512-pixel thumbnail); its pre-load decodes the picture with its larger
// side limited by the user's preference, so that the image player can show it at once. A change
// of that preference ("PLImageFilePrefsChangedNotification") refreshes every cached image file.
//
// Bounded: typing and loading read only the header. A picture is decoded only when it has at
// most kMaxDecodePixels, or is a JPEG that the reader can shrink while decoding within that
// bound; a larger one is refused with a log line. Nothing is decoded larger than asked for.
//
// Threads as PLFile: load and pre-load run on the loading queues; imageRep from any thread.
#include "media/library/PLFile.h"
#include "media/library/PLMediaKindSupport.h"
#include "platform/foundation/NotificationCenterTypes.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <mutex>

inline const QString PLImageFilePrefsChangedNotification = QStringLiteral("PLImageFilePrefsChangedNotification");

class PLImageFile : public PLFile {
public:
    static constexpr qint64 kMaxDecodePixels = qint64(8192) * 8192;
    static constexpr int kThumbnailSide = 512;

    static const PLFileClass& fileClass();
    // Class set-up: "FileMaxImageSizeMode" becomes 1 when absent, "FileMaxImageSize" is clamped
    // to the GPU's largest texture. Runs once; the first node runs it.
    static void initialize();

    // The picture with its larger side within the preference's limit; null when it cannot be read.
    static QImage imageRepForPath(const QString& path);
    static QImage imageRepForPath(const QString& path, double maxSize);
    // The 512-pixel thumbnail (longer side 512, the other in proportion); null when unreadable.
    static QImage thumbnailForPath(const QString& path);
    // Points the reader at the image at `path`; a name whose bytes are no UTF-8 is opened
    // through those bytes into `file`, which must outlive the reader's use.
    static void setUpReader(QImageReader& reader, QFile& file, const QString& path);
    static QSize thumbnailSizeForImageSize(const QSize& size);

    PLImageFile();
    ~PLImageFile() override;

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void prepareToBeDeleted() override;

    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void unload() override;
    void clearCache() override;
    bool canBePreloaded() const override { return !deleted() && !deletedByForce(); }

    QImage imageRep() const;
    void imageFilePrefsChangedNotification();

private:
    void generalInit();

    mutable std::mutex repLock_;   // imageRep_
    QImage imageRep_;
    PLNotificationToken prefsToken_ = 0;
};
