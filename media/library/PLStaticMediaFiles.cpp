// The GIF and PDF kinds: the same load and cache around their player items.
#include "media/library/PLGIFFile.h"
#include "media/library/PLPDFFile.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

namespace {

// The longer side, in pixels, that thumbnails are made for. The GIF kind passes it as both sides
// of the preview box, the PDF kind as the limit for a page's longer side.
constexpr int kThumbSide = 512;

// "Duration: ..." as the long descriptions write it.
QString durationLine(double seconds)
{
    // Fixed notation with six decimals, so 0.5 gives "Duration: 0.500000 seconds" and a line
    // break. The caller appends the next line directly.
    return QStringLiteral("Duration: %1 seconds\n").arg(seconds, 0, 'f', 6);
}

} // namespace

// ---- GIF

const PLFileClass& PLGIFFile::fileClass()
{
    // Built by the first call and shared from then on. C++ makes the initialisation of a local
    // static thread-safe, and the returned reference stays valid until the program ends.
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLGIFFile>(QStringLiteral("PLGIFFile"), PLFile::typeGIF, QStringLiteral("GIF"));
        k.supportedUTIs = {QStringLiteral("com.compuserve.gif")};
        // Both spellings count: a metadata item without a content type is matched against this
        // list as written, so "clip.GIF" is accepted and "clip.Gif" is not. The check by path
        // ignores case.
        k.supportedFileExtensions = {QStringLiteral("gif"), QStringLiteral("GIF")};
        PLMediaKindSupport::setContentTypeRules(k, true);
        return k;
    }();
    return c;
}

PLGIFFile::PLGIFFile()
{
    generalInit();
}

PLGIFFile::~PLGIFFile()
{
    // Teardown may already have run before the last reference went, so it is run here only if it
    // has not.
    if (!deleted())
        prepareToBeDeleted();
    setGIFPlayerItem(nullptr);
}

void PLGIFFile::generalInit()
{
    setType(typeGIF);
    setSizingMode(-1);
    setAttribute(QVariantMap(), QStringLiteral("movRange"));
}

bool PLGIFFile::initWithPath(const QString& path)
{
    // A null path is refused here. An empty one that is not null passes this test and is left to
    // the base class to judge.
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLGIFFile initWithPath:]");
        return false;
    }
    return true;
}

bool PLGIFFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

// Hands out a shared reference taken under the lock, so a caller can go on using the item after a
// reload or unload has dropped it from the file.
std::shared_ptr<PLGIFPlayerItem> PLGIFFile::gifPlayerItem() const
{
    std::lock_guard g(itemLock_);
    return gifPlayerItem_;
}

void PLGIFFile::setGIFPlayerItem(std::shared_ptr<PLGIFPlayerItem> item)
{
    std::unique_lock g(itemLock_);
    // After the swap the parameter holds the old item, whose reference ends with this call. If it
    // was the last one, the item's destructor runs without blocking readers of itemLock_.
    gifPlayerItem_.swap(item);
    g.unlock();   // the old item goes outside the lock
}

// Reads the item anew, then refuses it, fills the node from it or logs that it has no frames. The
// last two go on to the icon. Both the refusal and the full run post the finished notification,
// while a deleted node leaves early and posts none.
void PLGIFFile::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    // Dropped before the file is read again, so a reload that fails cannot leave the previous item
    // for threadedCacheMethod() to preload.
    setGIFPlayerItem(nullptr);
    // The reason of an earlier refusal stays until this load knows better: cleared here, a
    // preview reading the node meanwhile would show nothing, and the same refusal again is no
    // news its delegates are told of.
    if (deleted())
        return;
    const QString path = filePath();
    // An item without frames is no item: the file keeps what it had and its cache step says no.
    auto item = PLGIFPlayerItem::playerItemWithURL(path);
    const QSizeF screen = item ? item->presentationSize() : QSizeF();
    // The product is taken in 64 bits: a screen of 65535 x 65535 is 4294836225 pixels, more than a
    // 32-bit int can hold.
    if (item && item->frameCount() > 0 && qint64(screen.width()) * qint64(screen.height()) > PLGIFPlayerItem::kMaxFramePixels) {
        // Its frames would never be decoded: the node is missing rather than loaded, and says why.
        const QString reason = QStringLiteral("GIF too large (%1 x %2)").arg(qint64(screen.width())).arg(qint64(screen.height()));
        PLLog("\t\terr: couldn't load %s: %s, %s", PLLogBoundedPath(path).constData(), qPrintable(reason),
              "-[PLGIFFile threadedLoadMethod]");
        // Size and duration may stem from an earlier load that succeeded, so they are reset for
        // the refused file.
        setSize(QSizeF(0, 0));
        setDurationInSeconds(0);
        // Stored before the status changes, so whoever sees statusMissing and asks
        // errorDescription() finds the reason already there.
        setLoadFailure(reason);
        setStatus(statusMissing);
        PLMediaKindSupport::postDidFinishLoad(this);
        return;
    }
    if (item && item->frameCount() > 0) {
        // Frames were found, so an earlier refusal no longer holds. A null reason means that there
        // is no failure.
        setLoadFailure(QString());
        setGIFPlayerItem(item);
        const double seconds = item->durationSeconds();
        const QSizeF size = item->presentationSize();
        setDurationInSeconds(seconds);
        setFps(item->fps());
        setSize(size);
        setFileDescription(QStringLiteral("Size: %1 x %2").arg(int(size.width())).arg(int(size.height())));
        setExtendedFileDescription(durationLine(seconds) +
                                   QStringLiteral("Resolution: %1 x %2\n").arg(int(size.width())).arg(int(size.height())) +
                                   QStringLiteral("FPS: %1\n").arg(item->fps(), 0, 'f', 2) + QStringLiteral("Format: GIF"));
    } else if (!path.isEmpty()) {
        PLLog("\t\terr: couldn't read the frames of %s, %s",
              PLLogBoundedPath(path).constData(), "-[PLGIFFile threadedLoadMethod]");
    }

    // A cached thumbnail replaces even an icon the file already has. Without one, an existing icon
    // stays, and a preview is made and cached only for a file that has none.
    const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path);
    if (!cached.isNull()) {
        setIcon(cached);
    } else if (!hasIcon()) {
        const QImage preview = PLFileManager::imageWithPreviewOfFileAtPath(path, QSizeF(kThumbSide, kThumbSide));
        if (!preview.isNull()) {
            setIcon(preview);
            PLThumbnailCache::global().cacheThumb(preview, path);
        }
    }
    PLMediaKindSupport::postDidFinishLoad(this);
}

bool PLGIFFile::threadedCacheMethod()
{
    // The local reference keeps the item alive through the preload even if unload() clears the
    // member meanwhile. Without an item the answer is false, and a load that also asked for
    // caching ends at statusLoaded.
    const auto item = gifPlayerItem();
    if (deleted() || deletedByForce() || !item)
        return false;
    item->doPreload();
    return true;
}

QString PLGIFFile::errorDescription() const
{
    // itemLock_ guards the reason as well as the item, as the loading thread may write it while
    // another reads.
    std::lock_guard g(itemLock_);
    return loadFailure_;
}

void PLGIFFile::setLoadFailure(const QString& reason)
{
    std::lock_guard g(itemLock_);
    loadFailure_ = reason;
}

// Also forgets the refusal reason, which a load by itself clears only once it has found usable
// frames. The status is set last, when item and reason are gone.
void PLGIFFile::unload()
{
    PLFile::unload();
    setGIFPlayerItem(nullptr);
    setLoadFailure(QString());
    setStatus(statusIdle);
}

// ---- PDF

const PLFileClass& PLPDFFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLPDFFile>(QStringLiteral("PLPDFFile"), PLFile::typePDF, QStringLiteral("PDF"));
        k.supportedUTIs = {QStringLiteral("com.adobe.pdf")};
        // One spelling is enough for paths, where "doc.PDF" matches too. An item without a content
        // type is compared exactly, so there "doc.PDF" is refused.
        k.supportedFileExtensions = {QStringLiteral("pdf")};
        PLMediaKindSupport::setContentTypeRules(k, true);
        return k;
    }();
    return c;
}

PLPDFFile::PLPDFFile()
{
    generalInit();
}

PLPDFFile::~PLPDFFile()
{
    if (!deleted())
        prepareToBeDeleted();
    setPDFPlayerItem(nullptr);
}

void PLPDFFile::generalInit()
{
    setType(typePDF);
    setSizingMode(-1);
    setAttribute(QVariantMap(), QStringLiteral("movRange"));
}

bool PLPDFFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLPDFFile initWithPath:]");
        return false;
    }
    return true;
}

bool PLPDFFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

std::shared_ptr<PLPDFPlayerItem> PLPDFFile::pdfPlayerItem() const
{
    std::lock_guard g(itemLock_);
    return pdfPlayerItem_;
}

void PLPDFFile::setPDFPlayerItem(std::shared_ptr<PLPDFPlayerItem> item)
{
    std::unique_lock g(itemLock_);
    // The previous item leaves through the parameter, after the unlock, as in the GIF kind.
    pdfPlayerItem_.swap(item);
    g.unlock();
}

// Has no size limit and no failure reason, unlike the GIF load. A document without pages keeps the
// duration, rate and size the node had, and the load still finishes and posts its notification.
void PLPDFFile::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    setPDFPlayerItem(nullptr);
    if (deleted())
        return;
    const QString path = filePath();
    auto item = PLPDFPlayerItem::playerItemWithURL(path);
    if (item && item->frameCount() > 0) {
        setPDFPlayerItem(item);
        setDurationInSeconds(item->durationSeconds());
        setFps(item->fps());
        setSize(item->presentationSize());
    }

    QImage icon = PLThumbnailCache::global().cachedThumbForPath(path);
    if (icon.isNull()) {
        // The first page stands in for the system's preview.
        if (item && item->frameCount() > 0) {
            const QImage page = item->newImageForFrameIndex(0);
            // The fitted size already has the page's proportions, so the scaling below may ignore
            // the aspect ratio. A 612 x 792 page becomes 396 x 512, since 612 * 512 / 792 is about
            // 395.6.
            const QSize size = PLMediaKindSupport::fitLongerSide(QSizeF(page.size()), kThumbSide);
            if (!page.isNull() && !size.isEmpty())
                icon = page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // Reached only when the cache had nothing, so a thumbnail read from it is not written
        // back.
        if (!icon.isNull())
            PLThumbnailCache::global().cacheThumb(icon, path);
    }
    if (!icon.isNull())
        setIcon(icon);
    else
        PLLog("\t\terr: quicklook icon failed");
    PLMediaKindSupport::postDidFinishLoad(this);
}

bool PLPDFFile::threadedCacheMethod()
{
    if (deleted() || deletedByForce())
        return false;
    // A missing item is no failure here: the answer stays true and a document without pages still
    // reaches statusCached. The GIF kind answers false in that case.
    if (const auto item = pdfPlayerItem())
        item->doPreload();
    return true;
}

void PLPDFFile::unload()
{
    PLFile::unload();
    setPDFPlayerItem(nullptr);
    setStatus(statusIdle);
}
