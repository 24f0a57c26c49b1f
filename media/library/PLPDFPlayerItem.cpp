/*
 * Plays a PDF as a sequence of equally long frames, one per page, rendered through poppler. The
 * file is read once into memory, doPreload parses it and publishes the size, the document and the
 * page ranges, and newImageForFrameIndex then renders single pages on demand. lock_ guards the
 * path, the bytes and the size, while docLock_ guards the document, so a slow render does not hold
 * up the simple getters.
 */
#include "media/library/PLPDFPlayerItem.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QFile>
#include <QFileInfo>

#include <poppler-qt6.h>

#include <cmath>
#include <mutex>

namespace {

// A broken document makes poppler print a line per problem; one of ours says it failed.
void quietPopplerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

} // namespace

// Null only for an empty path: when loading fails the caller still gets an item, just one without
// page ranges.
std::shared_ptr<PLPDFPlayerItem> PLPDFPlayerItem::playerItemWithURL(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    auto item = std::make_shared<PLPDFPlayerItem>(path);
    item->doPreload();
    return item;
}

PLPDFPlayerItem::PLPDFPlayerItem(const QString& path) : path_(path) {}

PLPDFPlayerItem::~PLPDFPlayerItem()
{
    deleted_.store(true);
    framesArray_.lockRemoveAllObjects();
}

QString PLPDFPlayerItem::fileURL() const
{
    if (deleted_.load())
        return {};
    std::lock_guard g(lock_);
    return path_;
}

QSizeF PLPDFPlayerItem::presentationSize() const
{
    std::lock_guard g(lock_);
    return presentationSize_;
}

QString PLPDFPlayerItem::description() const
{
    return QStringLiteral("<PLPDFPlayerItem %1 %2>").arg(QFileInfo(fileURL()).fileName()).arg(quintptr(this), 0, 16);
}

QByteArray PLPDFPlayerItem::mediaData()
{
    std::lock_guard g(lock_);
    if (!dataRead_) {
        // Set before the attempt, so a failed read is neither repeated nor logged again; later
        // calls return the empty bytes.
        dataRead_ = true;
        QFile f;
        if (!PLNativeFileName::openForReading(f, path_)) {
            PLLog("\t\terr: couldn't read %s, %s", PLLogBoundedPath(path_).constData(), "-[PLPDFPlayerItem mediaData]");
        } else if (f.size() > kMaxFileBytes) {
            PLLog("\t\terr: %s is too large to play (%lld bytes), %s",
                  PLLogBoundedPath(path_).constData(), static_cast<long long>(f.size()),
                  "-[PLPDFPlayerItem mediaData]");
        } else {
            // The read is bounded as well, in case the file grows after its size was checked.
            mediaData_ = f.read(kMaxFileBytes);
        }
    }
    return mediaData_;
}

void PLPDFPlayerItem::doPreload()
{
    // Existing ranges mean the work is done, so repeated calls cost little.
    if (deleted_.load() || framesArray_.lockCount() > 0)
        return;
    const QByteArray bytes = mediaData();
    if (bytes.isEmpty())
        return;
    quietPopplerOnce();
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    if (!doc || doc->isLocked()) {
        PLLog("\t\terr: couldn't open PDF %s, %s",
              PLLogBoundedPath(fileURL()).constData(), "-[PLPDFPlayerItem _preloadFramesFromData:]");
        return;
    }
    const qint64 pages = std::min<qint64>(doc->numPages(), kMaxPages);
    if (pages <= 0) {
        PLLog("\t\terr: frameCount was %ld", 0L);
        return;
    }
    std::unique_ptr<Poppler::Page> first = doc->page(0);
    const QSizeF points = first ? first->pageSizeF() : QSizeF();
    // The finite checks are needed besides isEmpty, because a NaN side is not <= 0 and would pass
    // as non-empty.
    if (!first || points.isEmpty() || !std::isfinite(points.width()) || !std::isfinite(points.height())) {
        PLLog("\t\terr: img nil in %s", "-[PLPDFPlayerItem _preloadFramesFromData:]");
        return;
    }
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    doc->setPaperColor(Qt::white);   // pages are shown over white, like paper
    {
        std::lock_guard g(lock_);
        presentationSize_ = QSizeF(std::round(points.width()), std::round(points.height()));
    }
    {
        std::lock_guard g(docLock_);
        doc_ = std::move(doc);
    }
    QList<TimeRange> ranges;
    ranges.reserve(pages);
    // Page k starts at k * kPageUnits, so three pages start at 0, 1 and 2 units and last 3 in
    // total.
    for (qint64 k = 0; k < pages; ++k)
        ranges.append(TimeRange{k * kPageUnits, kPageUnits});
    auto g = framesArray_.writeGuard();
    framesArray_.array() = ranges;
    duration_.store(pages * kPageUnits);
}

QImage PLPDFPlayerItem::newImageForFrameIndex(qint64 index)
{
    if (deleted_.load() || index < 0 || index >= frameCount())
        return {};
    // Held through the render, so pages of one document are rendered one at a time.
    std::lock_guard g(docLock_);
    if (!doc_)
        return {};
    std::unique_ptr<Poppler::Page> page = doc_->page(int(index));
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.isEmpty() || !std::isfinite(points.width()) || !std::isfinite(points.height()))
        return {};
    double dpi = 72.0;
    const double pixels = points.width() * points.height();
    // Both sides scale with the dpi, hence the square root: a page with four times the allowed
    // pixels is rendered at 36 dpi, half of 72, which quarters its area.
    if (pixels > double(kMaxPagePixels))
        dpi *= std::sqrt(double(kMaxPagePixels) / pixels);
    return page->renderToImage(dpi, dpi);
}
