/*
 * Supplies rules and helpers that media kinds share: matching by extension or content type,
 * fitting and flattening pictures, telling the main thread that a load has ended, and drawing with
 * OpenGL. setContentTypeRules builds on the matching functions, which return closures that own
 * copies of their lists. withGLContext lets loader threads draw one after another, and
 * stopLoadersDrawingForExit turns away those still waiting.
 */
#include "media/library/PLMediaKindSupport.h"

#include "media/library/PLFileMetadata.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLThreadContext.h"

#include <QPainter>

#include <atomic>
#include <cmath>
#include <mutex>

namespace PLMediaKindSupport {

QString extensionOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The stop must lie beyond the first character of the last component and have something after
    // it: "/c/.vuo" (slash at 2, stop at 3) and "/c/name." give no extension.
    return dot > slash + 1 && dot + 1 < path.size() ? path.mid(dot + 1) : QString();
}

std::function<bool(const QString&)> extensionIn(const QStringList& extensions)
{
    return [extensions](const QString& path) {
        const QString ext = extensionOf(path);
        return !ext.isEmpty() && extensions.contains(ext, Qt::CaseInsensitive);
    };
}

std::function<bool(const PLMetadataItem&)> contentTypeContains(const QStringList& types, const QStringList& extensions,
                                                               bool exactExtension)
{
    return [types, extensions, exactExtension](const PLMetadataItem& item) {
        const QString type = PLFileMetadata::string(item, QStringLiteral("kMDItemContentType"));
        if (!type.isEmpty()) {
            for (const QString& t : types)
                if (type.contains(t, Qt::CaseInsensitive))
                    return true;
            // A known content type decides alone; the extension is asked just for items that have
            // none.
            return false;
        }
        if (extensions.isEmpty())
            return false;
        const QString ext = extensionOf(PLFileMetadata::path(item));
        return !ext.isEmpty() && extensions.contains(ext, exactExtension ? Qt::CaseSensitive : Qt::CaseInsensitive);
    };
}

void postDidFinishLoad(PLFile* file)
{
    if (!file)
        return;
    // Observers get the node as an identity. The queued call holds it weakly: a call dropped
    // with the event loop must not be what tears a node down.
    std::weak_ptr<PLFile> weak = file->sharedFile();
    runOnMain([weak, file] {
        if (!weak.expired())
            NotificationCenter::defaultCenter().post(PLFileDidFinishLoadNotification, file);
    });
}

QSize fitLongerSide(const QSizeF& size, int side)
{
    const double w = size.width();
    const double h = size.height();
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return {};
    // A square takes the second branch and becomes side x side. With side 512, 10000 x 1 would
    // round to a height of 0, so it is raised to 1.
    if (w > h)
        return QSize(side, std::max(1, int(std::lround(side / w * h))));
    return QSize(std::max(1, int(std::lround(side / h * w))), side);
}

QImage flattenedOverBlack(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    QImage out(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; the fill also puts black behind transparent parts.
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), image);
    p.end();
    return out;
}

void setContentTypeRules(PLFileClass& k, bool itemsByExtensionToo)
{
    // The lists in k must be filled before this call, since the closures copy them.
    k.canInitWithPath = extensionIn(k.supportedFileExtensions);
    k.canInitWithMetadataItem = itemsByExtensionToo ? contentTypeContains(k.supportedUTIs, k.supportedFileExtensions, true)
                                                    : contentTypeContains(k.supportedUTIs, {}, false);
    k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentType"), k.supportedUTIs);
    k.mdSearchKindString = PLFileClass::mdSearchString(QStringLiteral("kMDItemContentType"), k.supportedUTIs);
}

namespace {
std::atomic<bool> loadersStopped{false};
}

void stopLoadersDrawingForExit()
{
    loadersStopped.store(true);
}

// False means that render did not run. It must not call this function again off the main thread,
// as the mutex is not recursive. The main thread takes no turn and is not stopped by the flag.
bool withGLContext(const std::function<void()>& render)
{
    // Loaders draw one at a time: each holds an offscreen surface while it draws, and a burst of
    // them (the generators' icons at launch) must leave some for the render threads.
    static std::mutex oneLoaderAtATime;
    std::unique_lock<std::mutex> turn(oneLoaderAtATime, std::defer_lock);
    if (!isMainThread()) {
        turn.lock();
        // Asked again after the wait: a quit that came meanwhile waits for no queue of drawings.
        if (loadersStopped.load())
            return false;
    }
    // Asked before the guard, which may make a context: one that was here already stays with the
    // thread, while one made for this call is released once the guard's block has ended.
    const bool hadContext = PLGLThreadContext::contextForThisThread() != nullptr;
    {
        PLGLContextGuard context;
        if (!context)
            return false;
        render();
    }
    if (!hadContext)
        PLGLThreadContext::releaseForThisThread();
    return true;
}

} // namespace PLMediaKindSupport
