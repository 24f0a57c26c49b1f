/*
 * Makes a library node out of a still image and decodes it at a size the preferences and the GPU
 * allow. The load reads just the header for size and format and finds or makes a thumbnail; the
 * full picture is decoded later by threadedCacheMethod() and kept in imageRep_ under repLock_
 * until clearCache(). All decoding goes through imageRepForPath(), whose one-argument form works
 * out the size limit and whose two-argument form applies it. Each node also listens for changes of
 * the image preferences and must drop that observer before it goes.
 */
#include "media/library/PLImageFile.h"

#include "app/canvas/Canvas.h"
#include "app/services/PLStatChecker.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/PLUniformType.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const QString kModeKey = QStringLiteral("FileMaxImageSizeMode");
const QString kSizeKey = QStringLiteral("FileMaxImageSize");

// At least 1, so that a reported size of 0 still gives a limit that imageRepForPath() accepts.
int gpuLimit()
{
    return std::max(1, int(Canvas::max2DTextureSize()));
}

// What QImageReader can read here depends on the image plugins present, so the list is asked for
// at run time. Lowercasing comes before removing duplicates, so names that differ only in case
// become one.
QStringList readableExtensions()
{
    QStringList out;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        out.append(QString::fromLatin1(f).toLower());
    out.removeDuplicates();
    return out;
}

// Keeps a reader together with the file it may read from. The reader holds a bare pointer to that
// file, so file is declared first and is destroyed last.
struct PathReader {
    explicit PathReader(const QString& path) { PLImageFile::setUpReader(reader, file, path); }
    QFile file;
    QImageReader reader;
};

} // namespace

const PLFileClass& PLImageFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLImageFile>(QStringLiteral("PLImageFile"), PLFile::typeImage, QStringLiteral("Image"));
        k.supportedFileExtensions = readableExtensions();
        k.supportedUTIs = {QStringLiteral("public.image")};
        k.canInitWithPath = PLMediaKindSupport::extensionIn(k.supportedFileExtensions);
        // The lambda outlives this function and k is only a local, so it captures its own copy of
        // the list.
        const QStringList extensions = k.supportedFileExtensions;
        k.canInitWithMetadataItem = [extensions](const PLMetadataItem& item) {
            // An item that states a content type is judged by that alone; the extension counts
            // only when there is none.
            if (!PLFileMetadata::string(item, QStringLiteral("kMDItemContentType")).isEmpty())
                return PLFileMetadata::contentTypeIs(item, QStringLiteral("public.image"));
            return extensions.contains(PLMediaKindSupport::extensionOf(PLFileMetadata::path(item)));
        };
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentTypeTree"), k.supportedUTIs);
        k.mdSearchKindString = PLFileClass::mdSearchString(QStringLiteral("kMDItemContentType"), k.supportedUTIs);
        return k;
    }();
    return c;
}

// Puts the size preferences into a usable state, once for the process. The constructor and
// imageRepForPath() both call it, so the values are set whichever comes first.
void PLImageFile::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        UserDefaults& d = UserDefaults::standardUserDefaults();
        if (!d.objectForKey(kModeKey).isValid()) {
            d.registerDefaults({{kModeKey, qint64(1)}});
            d.setInteger(1, kModeKey);
        }
        // Without a usable number from 1 to 2^30, 4096 stands in. The result is written back no
        // larger than the GPU limit: a stored 16384 on a GPU that takes 8192 becomes 8192.
        const qint64 stored = PLSnapshotValue::integer(d.objectForKey(kSizeKey), 1, qint64(1) << 30).value_or(4096);
        d.setInteger(std::min<qint64>(stored, gpuLimit()), kSizeKey);
    });
}

QImage PLImageFile::imageRepForPath(const QString& path)
{
    initialize();
    const UserDefaults& d = UserDefaults::standardUserDefaults();
    // A mode that is no integer counts as 0. Mode 0 limits to the longer side of the canvas, so
    // 1920 for 1920 x 1080; mode 1 uses the stored size; any other value leaves the GPU limit.
    const qint64 mode = PLSnapshotValue::integer(d.objectForKey(kModeKey)).value_or(0);
    double limit = gpuLimit();
    if (mode == 0) {
        const QSizeF canvas = Canvas::mainCanvasSize();
        limit = std::max(std::trunc(canvas.width()), std::trunc(canvas.height()));
    } else if (mode == 1) {
        limit = double(PLSnapshotValue::integer(d.objectForKey(kSizeKey), 1, qint64(1) << 30).value_or(gpuLimit()));
    }
    // Whatever the preference says, no texture larger than the GPU takes.
    return imageRepForPath(path, std::min(limit, double(gpuLimit())));
}

// Decodes the picture so that neither side exceeds maxSize, and never enlarges it. A null image
// stands for every failure: no path, a limit below 1 or not finite, an unreadable header, too many
// pixels or a failed decode.
QImage PLImageFile::imageRepForPath(const QString& path, double maxSize)
{
    if (path.isEmpty() || !std::isfinite(maxSize) || maxSize < 1)
        return {};
    // Capped before the conversion, because turning a double too large for int into one is
    // undefined.
    const int limit = int(std::min(maxSize, 1e6));
    PathReader opened(path);
    QImageReader& reader = opened.reader;
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    QSize target = full;
    // 8000 x 6000 with a limit of 4096 becomes 4096 x 3072. A very flat picture, 10000 x 1 at 512,
    // would round to 512 x 0, so each side is kept at 1 or more.
    if (full.width() > limit || full.height() > limit)
        target = full.scaled(limit, limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // JPEG shrinks while it decodes (by up to 8); anything else is decoded whole first.
    const bool shrinksWhileDecoding = reader.format() == "jpeg" || reader.format() == "jpg";
    // Widened before multiplying, as the product of two int sides can overflow. A shrink by 8 on
    // each side leaves 1/64 of the pixels: 16000 x 12000 counts as 3 million instead of 192
    // million, unless the target itself is larger.
    const qint64 fullPixels = qint64(full.width()) * full.height();
    const qint64 decodedPixels = shrinksWhileDecoding ? std::max(fullPixels / 64, qint64(target.width()) * target.height())
                                                      : fullPixels;
    if (decodedPixels > kMaxDecodePixels) {
        PLLog("\t\terr: %s is %d x %d, too large to decode, %s",
              PLLogBoundedPath(path).constData(), full.width(), full.height(),
              "+[PLImageFile imageRepForPath:maxSize:]");
        return {};
    }
    // Has to be set before read(), which does the scaling as part of the decode.
    if (target != full)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > limit || image.height() > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Names with escaped bytes cannot go to Qt as a file name, so the file is opened here and handed
// over as a device. The reader does not own it: file must outlive reader. If the open fails the
// reader has no source, and its size() is invalid.
void PLImageFile::setUpReader(QImageReader& reader, QFile& file, const QString& path)
{
    if (!PLNativeFileName::hasEscapedBytes(path))
        reader.setFileName(path);
    else if (PLNativeFileName::openForReading(file, path))
        reader.setDevice(&file);
}

QSize PLImageFile::thumbnailSizeForImageSize(const QSize& size)
{
    return PLMediaKindSupport::fitLongerSide(QSizeF(size), kThumbnailSide);
}

QImage PLImageFile::thumbnailForPath(const QString& path)
{
    const QImage image = imageRepForPath(path, kThumbnailSide);
    if (image.isNull())
        return {};
    const QSize size = thumbnailSizeForImageSize(PathReader(path).reader.size());
    if (size.isEmpty())
        return {};
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PLImageFile::PLImageFile()
{
    generalInit();
}

// The virtual call resolves to this class's prepareToBeDeleted(), as always in a destructor. The
// observer is removed once more below for a node already marked deleted, because its callback
// captures this.
PLImageFile::~PLImageFile()
{
    if (!deleted())
        prepareToBeDeleted();
    NotificationCenter::defaultCenter().removeObserver(prefsToken_);
}

void PLImageFile::generalInit()
{
    initialize();
    setType(typeImage);
    for (const char* key : {"uiBuilderQC", "IMGStyleControl", "kPLMediaPlayerQCLocalPresetItemAttribute"})
        setAttribute(QVariantMap(), QString::fromLatin1(key));
    prefsToken_ = NotificationCenter::defaultCenter().addObserver(PLImageFilePrefsChangedNotification, nullptr,
                                                                  [this](const PLNotification&) { imageFilePrefsChangedNotification(); });
}

bool PLImageFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLImageFile initWithPath:]");
        return false;
    }
    return true;
}

bool PLImageFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

void PLImageFile::prepareToBeDeleted()
{
    if (deleted())
        return;
    NotificationCenter::defaultCenter().removeObserver(prefsToken_);
    // Cleared so that the destructor does not pass on a token already given back.
    prefsToken_ = 0;
    PLFile::prepareToBeDeleted();
}

void PLImageFile::imageFilePrefsChangedNotification()
{
    const qint64 s = status();
    if (!deleted() && s != statusNew && s != statusLoaded)
        refresh();
}

// Returns a QImage that shares its pixels with the cached one, so the lock is held only briefly
// and the caller's picture stays valid after clearCache().
QImage PLImageFile::imageRep() const
{
    std::lock_guard g(repLock_);
    return imageRep_;
}

void PLImageFile::threadedLoadMethod()
{
    lowerPriorityIfBackgroundOperation();
    PLFile::threadedLoadMethod();
    if (deleted())
        return;
    const QString path = filePath();

    // The header stands in for the metadata: size and format without decoding.
    PathReader opened(path);
    QImageReader& reader = opened.reader;
    const QSize pixels = reader.size();
    // A picture whose header cannot be read keeps its earlier size and descriptions; the load goes
    // on, as the preview may still give an icon.
    if (pixels.isValid() && !pixels.isEmpty()) {
        setSize(QSizeF(pixels));
        setFileDescription(QStringLiteral("Size: %1 x %2").arg(pixels.width()).arg(pixels.height()));
        QString extended = QStringLiteral("Resolution: %1 x %2\n").arg(pixels.width()).arg(pixels.height());
        const QString format = PLUniformType::descriptionForType(PLUniformType::typeForPath(path));
        if (!format.isEmpty())
            extended += QStringLiteral("Format: %1").arg(format);
        setExtendedFileDescription(extended);
    }

    // A cached thumbnail replaces an icon the node already has, but a new one is made only for a
    // node with none.
    const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path);
    if (!cached.isNull()) {
        setIcon(cached);
    } else if (!hasIcon()) {
        QImage thumb = thumbnailForPath(path);
        // The preview is for pictures our readers cannot size; one too large stays without an icon.
        if (thumb.isNull() && !pixels.isValid())
            thumb = PLFileManager::imageWithPreviewOfFileAtPath(path, QSizeF(kThumbnailSide, kThumbnailSide));
        if (!thumb.isNull()) {
            setIcon(thumb);
            PLThumbnailCache::global().cacheThumb(thumb, path);
        }
    }
    PLMediaKindSupport::postDidFinishLoad(this);
}

// Returns whether a decoded picture is held afterwards. One already held is kept and not decoded
// again; low memory refuses the call even then.
bool PLImageFile::threadedCacheMethod()
{
    if (deleted() || deletedByForce())
        return false;
    if (PLStatChecker::belowPhysicalRAMThreshold()) {
        PLLog("\t\tERR: below RAM thresh for image cache in %s", "-[PLImageFile threadedCacheMethod]");
        return false;
    }
    if (imageRep().isNull()) {
        // Decoded without holding repLock_, so imageRep() callers do not wait for it.
        const QImage rep = imageRepForPath(filePath());
        if (!rep.isNull()) {
            // The node's size now follows the decoded picture: 8000 x 6000 from the header becomes
            // 4096 x 3072 under a limit of 4096.
            setSize(QSizeF(rep.size()));
            // This guard ends with the block, before imageRep() takes the lock again for the
            // result.
            std::lock_guard g(repLock_);
            imageRep_ = rep;
        }
    }
    return !imageRep().isNull();
}

void PLImageFile::clearCache()
{
    PLFile::clearCache();
    // Declared before the guard, so it is destroyed after the lock is released, and freeing a
    // large picture does not hold up other threads.
    QImage dropped;
    std::lock_guard g(repLock_);
    dropped.swap(imageRep_);
}

void PLImageFile::unload()
{
    PLFile::unload();
    // Set after the base class has unloaded, so idle is the status that remains.
    setStatus(statusIdle);
}
