/*
 * Shows a PDF as a movie that steps through eight pages per second of media time, each page drawn
 * by poppler into a bitmap and kept as a texture. A load parses the bytes, publishes the document
 * and renders page 0 before returning. After that a page request answers from the cache and sends
 * the missing page and its neighbours to the render dispatch. Document, cache and in-flight marks
 * sit in one shared block that queued renders also hold, and a generation number keeps results for
 * a replaced document out of the cache.
 */
#include "media/playback/static/PLPDFPlayerBackend.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/RenderProperties.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSet>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// Held through shared_ptr by the backend and by each queued render, so work that runs late still
// has valid locks and state to look at.
struct PLPDFPlayerBackend::Pages {
    std::mutex renderLock;   // poppler calls on doc; taken before pdfLock
    mutable std::mutex pdfLock;
    std::shared_ptr<Poppler::Document> doc;
    quint64 docGeneration = 0;   // raised whenever doc changes
    qint64 pageCount = 0;
    // Size of the first page in points, not pixels; naturalSize() converts it.
    QSizeF pageSize;
    QHash<qint64, std::shared_ptr<PLMTLTextureImage>> pageCache;
    // Pages handed to the dispatch and not finished yet, so repeated requests for a page do not
    // queue it again.
    QSet<qint64> rendersInFlight;

    void render(qint64 index);
};

namespace {

// The poppler error handler is global to the process, hence the once flag: loads may come from
// several threads.
void quietPopplerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

} // namespace

void PLPDFPlayerBackend::Pages::render(qint64 index)
{
    std::shared_ptr<Poppler::Document> document;
    quint64 generation;
    {
        std::lock_guard g(pdfLock);
        if (index < 0 || !doc || pageCache.contains(index) || index >= pageCount)
            return;
        // The copied pointer keeps the document alive if an unload happens during the render, and
        // the generation tells afterwards whether it did.
        document = doc;
        generation = docGeneration;
    }
    QImage bitmap;
    {
        // pdfLock is not held while drawing, so page lookups and property reads do not wait for a
        // slow page.
        std::lock_guard r(renderLock);
        std::unique_ptr<Poppler::Page> page = document->page(int(index));
        const QSizeF bounds = page ? page->pageSizeF() : QSizeF();
        const QSize pixels = pixelSizeForPage(bounds, RenderProperties::global().max2DTextureSize());
        // Also covers a null page: its default QSizeF has negative sides, which give an empty
        // pixel size, so page is not dereferenced below.
        if (pixels.isEmpty())
            return;
        bitmap = QImage(pixels, QImage::Format_ARGB32_Premultiplied);   // B, G, R, A in memory
        if (bitmap.isNull())
            return;
        bitmap.fill(Qt::white);
        // Resolution per axis that fills the bitmap: 612 points drawn to 1224 pixels is 144 dpi.
        // Drawing into the full rectangle then absorbs any rounding difference in the returned
        // image.
        const QImage drawn = page->renderToImage(72.0 * pixels.width() / bounds.width(), 72.0 * pixels.height() / bounds.height());
        if (drawn.isNull())
            return;
        QPainter p(&bitmap);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), drawn);
    }
    std::shared_ptr<PLMTLTextureImage> texture = textureForCGImage(bitmap);
    if (!texture)
        return;
    std::lock_guard g(pdfLock);
    if (generation != docGeneration)
        return;
    // Makes room by dropping the page farthest from the new one: with 2, 9 and 10 cached and 11
    // arriving, 2 goes.
    if (pageCache.size() > kMaxCachedPages - 1) {
        qint64 farthest = -1;
        for (auto it = pageCache.cbegin(); it != pageCache.cend(); ++it)
            if (farthest < 0 || std::llabs(it.key() - index) > std::llabs(farthest - index))
                farthest = it.key();
        pageCache.remove(farthest);
    }
    pageCache.insert(index, texture);
}

std::shared_ptr<PLPDFPlayerBackend> PLPDFPlayerBackend::create(PDFSettings settings)
{
    return std::make_shared<PLPDFPlayerBackend>(std::move(settings));
}

PLPDFPlayerBackend::PLPDFPlayerBackend(PDFSettings settings)
    : PLStaticMediaBackend(std::move(settings.base)), pages_(std::make_shared<Pages>()),
      renderDispatch_(std::move(settings.renderQueue))
{
    if (!renderDispatch_) {
        renderQueue_ = std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLPDFPlayerBackend.render"));
        // The raw pointer is good as long as renderQueue_ lives; with a queue from the settings,
        // renderQueue_ stays null.
        renderDispatch_ = [q = renderQueue_.get()](std::function<void()> work) { q->async(std::move(work)); };
    }
}

PLPDFPlayerBackend::~PLPDFPlayerBackend()
{
    _unloadMedia();
    renderQueue_.reset();   // runs what was queued (each finds no document) and joins
}

// Two pixels per point, so 612 x 792 points gives 1224 x 1584. With largestSide 1000, and the
// pixel cap not reached, the scale is 1000/1584 and the result 772 x 1000. Sizes that are not
// finite or round to no pixels give an empty QSize.
QSize PLPDFPlayerBackend::pixelSizeForPage(QSizeF points, int largestSide)
{
    const double w = points.width() * 2, h = points.height() * 2;
    if (!std::isfinite(w) || !std::isfinite(h) || std::round(w) < 1 || std::round(h) < 1 || largestSide < 1)
        return {};
    // A page too big for one texture is scaled down whole, so it keeps its shape; floored, so
    // the scaled size stays within the limits.
    const double scale = std::min({1.0, largestSide / w, largestSide / h, std::sqrt(double(kMaxPagePixels) / w / h)});
    if (scale >= 1.0)
        return QSize(int(std::round(w)), int(std::round(h)));
    auto side = [&](double length) {   // the nudge keeps a side that lands on the limit from losing a pixel
        return qint64(std::clamp(std::floor(length * scale + 1e-6), 1.0, double(largestSide)));
    };
    qint64 sw = side(w), sh = side(h);
    // Raising a thin side to 1 can push the product over the cap again, so the longer side is
    // trimmed until it fits.
    while (sw * sh > kMaxPagePixels)
        (sw >= sh ? sw : sh) -= 1;
    return QSize(int(sw), int(sh));
}

bool PLPDFPlayerBackend::canPlayURL(const QString& url)
{
    return QFileInfo(localPathForURL(url)).suffix().toLower() == QLatin1String("pdf");
}

std::optional<PLError> PLPDFPlayerBackend::_loadMediaAtURL(const QString& url)
{
    const QByteArray bytes = _dataForLoadAtURL(url);
    quietPopplerOnce();
    std::shared_ptr<Poppler::Document> doc;
    if (!bytes.isEmpty())
        doc = Poppler::Document::loadFromData(bytes);
    // A document that needs a password counts as having no pages and fails like unreadable data.
    const qint64 count = doc && !doc->isLocked() ? std::min<qint64>(doc->numPages(), kMaxPages) : 0;
    if (count <= 0) {
        PLLog("\t\terr: couldn't open PDF %s, %s", qPrintable(url), "-[PLPDFPlayerBackend _loadMediaAtURL:]");
        return PLError(PLMoviePlayerErrorDomain, 2, QStringLiteral("couldn't open PDF"));
    }
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    doc->setPaperColor(Qt::white);
    // No renderLock is needed yet, because the document is still local to this call.
    std::unique_ptr<Poppler::Page> first = doc->page(0);
    QSizeF size = first ? first->pageSizeF() : QSizeF();
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        size = QSizeF();
    {
        std::lock_guard g(pages_->pdfLock);
        pages_->doc = std::move(doc);
        // Renders still running for the previous document see the new number and discard their
        // texture.
        ++pages_->docGeneration;
        pages_->pageCount = count;
        pages_->pageSize = size;
        pages_->pageCache.clear();
        pages_->rendersInFlight.clear();
    }
    // Runs on the loading thread, after pdfLock is released because render() takes it. A failed
    // render does not fail the load.
    _renderPageIntoCache(0);
    return std::nullopt;
}

void PLPDFPlayerBackend::_unloadMedia()
{
    std::lock_guard g(pages_->pdfLock);
    pages_->doc.reset();
    ++pages_->docGeneration;
    pages_->pageCount = 0;
    pages_->pageSize = QSizeF();
    pages_->pageCache.clear();
    pages_->rendersInFlight.clear();
}

qint64 PLPDFPlayerBackend::_frameIndexForMediaTime(double mediaTime)
{
    std::lock_guard g(pages_->pdfLock);
    // The negated comparison catches NaN as well as negative times.
    if (pages_->pageCount <= 0 || !(mediaTime >= 0))
        return 0;
    const double page = std::floor(mediaTime * 8.0);
    // Compared as doubles before the cast, so a huge time cannot overflow. With 10 pages, 0.3 s
    // gives page 2 and 2.0 s gives 16, held to page 9.
    return page >= double(pages_->pageCount - 1) ? pages_->pageCount - 1 : qint64(page);
}

std::shared_ptr<PLMTLTextureImage> PLPDFPlayerBackend::_textureForFrameIndex(qint64 index)
{
    std::shared_ptr<PLMTLTextureImage> cached;
    QList<qint64> toRender;
    {
        std::lock_guard g(pages_->pdfLock);
        cached = pages_->pageCache.value(index);
        for (qint64 j = index - 1; j <= index + 1; ++j) {
            if (j >= 0 && j < pages_->pageCount && !pages_->pageCache.contains(j) && !pages_->rendersInFlight.contains(j)) {
                // Marked under the same lock as the check, so two callers cannot both queue the
                // page.
                pages_->rendersInFlight.insert(j);
                toRender.append(j);
            }
        }
    }
    // Dispatched outside the lock: a dispatch that runs its work at once would otherwise lock
    // pdfLock twice.
    for (const qint64 j : toRender) {
        renderDispatch_([pages = pages_, j] {
            pages->render(j);
            std::lock_guard g(pages->pdfLock);
            // Cleared even when the render gave nothing, so a later request can try the page
            // again.
            pages->rendersInFlight.remove(j);
        });
    }
    return cached;
}

void PLPDFPlayerBackend::_renderPageIntoCache(qint64 index)
{
    pages_->render(index);
}

double PLPDFPlayerBackend::durationSeconds() const
{
    std::lock_guard g(pages_->pdfLock);
    return double(pages_->pageCount) * kPageSeconds;
}

QSizeF PLPDFPlayerBackend::naturalSize() const
{
    QSizeF points;
    {
        std::lock_guard g(pages_->pdfLock);
        points = pages_->pageSize;
    }
    // Same calculation as in render(), so the reported size matches the first page's bitmap.
    const QSize pixels = pixelSizeForPage(points, RenderProperties::global().max2DTextureSize());
    return pixels.isEmpty() ? points * 2 : QSizeF(pixels);
}

qint64 PLPDFPlayerBackend::pageCount() const
{
    std::lock_guard g(pages_->pdfLock);
    return pages_->pageCount;
}

QList<qint64> PLPDFPlayerBackend::cachedPages() const
{
    std::lock_guard g(pages_->pdfLock);
    QList<qint64> out = pages_->pageCache.keys();
    std::sort(out.begin(), out.end());
    return out;
}

QList<qint64> PLPDFPlayerBackend::pagesInFlight() const
{
    std::lock_guard g(pages_->pdfLock);
    QList<qint64> out = pages_->rendersInFlight.values();
    std::sort(out.begin(), out.end());
    return out;
}

void PLPDFPlayerBackend::loadVideoSyncSampleTimes(SyncTimesHandler completionHandler)
{
    const qint64 n = pageCount();
    QList<PLTime> times;
    times.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        times.append(PLTime::make(i * (kTimescale / 8), kTimescale));
    if (completionHandler)
        completionHandler(times);
}
