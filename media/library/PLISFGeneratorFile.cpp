/*
 * Makes a library node out of an ISF shader file, in two stages. Creating the node reads only the
 * shader's text: both init methods end in applyMetadata(), which sets the name, the description
 * and the keywords. The later load compiles the shader through the primary ISFMSLCache and, if
 * that works, takes the icon from the thumbnail cache or renders it. The outcome of the compile is
 * kept in one atomic flag, from which the warning and the error text are derived.
 */
#include "media/library/PLISFGeneratorFile.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "platform/files/PLNativeFileName.h"

#include <QFile>
#include <QFileInfo>

// Built once, on the first call, and shared from then on; C++ makes the initialisation of a local
// static thread-safe.
const PLFileClass& PLISFGeneratorFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLISFGeneratorFile>(QStringLiteral("PLISFGeneratorFile"), PLFile::typeISFGenerator,
                                                              QStringLiteral("ISF Generator"));
        k.supportedUTIs = {QStringLiteral("org.khronos.glsl.fragment-shader")};
        k.supportedFileExtensions = {QStringLiteral("fs")};
        k.canInitWithPath = PLMediaKindSupport::extensionIn(k.supportedFileExtensions);
        // A metadata item is judged by the extension of its path, as a plain path is, and not by
        // its content type.
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) {
            return PLMediaKindSupport::extensionIn({QStringLiteral("fs")})(PLFileMetadata::path(item));
        };
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentType"), k.supportedUTIs);
        k.mdSearchKindString = PLFileClass::mdSearchString(QStringLiteral("kMDItemKind"),
                                                           {QStringLiteral("OpenGL Shading Language Fragment Shader")});
        return k;
    }();
    return c;
}

QVariantMap PLISFGeneratorFile::metadataForISFAtPath(const QString& path)
{
    if (path.isNull())
        return {};
    QFile file;
    // The size is checked before readAll(), so an oversized file never reaches memory. A file of
    // exactly 16 MiB is still read. Both refusals end in the same log line.
    if (!PLNativeFileName::openForReading(file, path) || file.size() > kMaxShaderBytes) {
        PLLog("\t\terr: couldn't load file %s in %s", PLLogBoundedPath(path).constData(), __func__);
        return {};
    }
    return metadataForISFText(file.readAll());
}

PLISFGeneratorFile::PLISFGeneratorFile()
{
    generalInit();
}

// Gives a new node its type and empty player state; the constructor runs it, so these hold before
// either init method is called.
void PLISFGeneratorFile::generalInit()
{
    setType(typeISFGenerator);
    setAttribute(QVariantMap(), kUIBuilderAttribute);
    setAttribute(QVariantMap(), kLocalPresetAttribute);
    failedToCompile_.store(false);
}

void PLISFGeneratorFile::applyMetadata(const QString& path)
{
    // Only the last extension goes: "Waves.v2.fs" becomes "Waves.v2". For ".fs" nothing would
    // remain, so the whole file name is used.
    setFileName(QFileInfo(path).completeBaseName().isEmpty() ? QFileInfo(path).fileName()
                                                              : QFileInfo(path).completeBaseName());
    const QVariantMap metadata = metadataForISFAtPath(path);
    // The key is there, perhaps with an empty list, whenever the header was a JSON object. Without
    // a readable header both attributes stay unset, which callers can tell apart from an empty
    // list.
    if (metadata.contains(QStringLiteral("CATEGORIES"))) {
        const QVariant categories = metadata.value(QStringLiteral("CATEGORIES"));
        setAttribute(categories, kCategoriesAttribute);
        setAttribute(categories, kKeywordsAttribute);
    }
    setExtendedFileDescription(QStringLiteral("Format: ISF\n") + extendedDescriptionForISFMetadata(metadata));
}

bool PLISFGeneratorFile::initWithPath(const QString& path)
{
    // The base class goes first, so the header of a path it refuses is never read.
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLISFGeneratorFile initWithPath:]");
        return false;
    }
    applyMetadata(path);
    return true;
}

bool PLISFGeneratorFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item || !PLFile::initWithMetadataItem(item))
        return false;
    applyMetadata(filePath());
    return true;
}

// Compiles the shader, then finds or makes its icon. Except for a node with no path or a deleted
// one, each way out posts that the load has finished, including a failed compile.
void PLISFGeneratorFile::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    // Cleared on each load, so a shader mended since the last one loses its warning.
    failedToCompile_.store(false);
    const QString path = filePath();
    if (path.isEmpty() || deleted())
        return;
    // Without a render device nothing can compile: the check waits for a load that has one,
    // rather than cache a failure for this version of the file.
    const auto cache = ISFMSLCache::primary();
    // Two outcomes are kept apart here. If the check could not run (no cache, no configured device
    // or no GL context), the load ends without a warning; only a check that ran and gave null
    // leaves compiled false further down and raises the flag.
    bool compiled = false;
    if (!cache || !RenderProperties::global().isConfigured()
        || !PLMediaKindSupport::withGLContext([&] { compiled = cache->getCachedISFAtURL(path, 3, true) != nullptr; })) {
        PLMediaKindSupport::postDidFinishLoad(this);
        return;
    }
    if (!compiled) {
        failedToCompile_.store(true);
        const QString log = errorLogURL();
        if (log.isEmpty())
            PLLog("\t\tISF generator failed to compile! Error log path unknown.");
        else
            PLLog("\t\tISF generator failed to compile! Error log at %s", PLLogBoundedPath(log).constData());
        PLMediaKindSupport::postDidFinishLoad(this);
        return;
    }
    // Looked up only after the compile succeeded, so a broken shader does not get an icon here
    // from an earlier picture.
    const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path);
    if (!cached.isNull()) {
        setIcon(cached);
    } else {
        const QImage thumb = renderThumbnail(path);
        // A null picture is not cached, so a later load tries to render again.
        if (!thumb.isNull()) {
            PLThumbnailCache::global().cacheThumb(thumb, path);
            setIcon(thumb);
        }
    }
    PLMediaKindSupport::postDidFinishLoad(this);
}

// Draws one frame in a scene of its own and waits for it, so it blocks the calling thread until
// the GPU is done. If the GL context cannot be had, or the shader, target or command buffer fails,
// image is still null after the callback.
QImage PLISFGeneratorFile::renderThumbnail(const QString& path) const
{
    const auto device = RenderProperties::global().device();
    const auto queue = RenderProperties::global().bgCmdQueue();
    const auto pool = PLMTLPool::global();
    if (!device || !queue || !pool)
        return {};
    const QSize size(kThumbnailSide, kThumbnailSide);
    QImage image;
    PLMediaKindSupport::withGLContext([&] {
        ISFMSLScene scene(device);
        scene.setRenderSize(size);
        scene.loadURL(path, true);
        if (!scene.compilerError()) {
            auto target = pool->bgra8IOSurfaceBackedTexSized(QSizeF(size));
            auto cb = queue->commandBuffer();
            if (target && cb) {
                const bool drawn = scene.renderToTexture(target, cb.get());
                // Committed even when drawing failed. The wait has to come before the texture is
                // read, since the GPU fills it asynchronously.
                cb->commit();
                cb->waitUntilCompleted();
                if (drawn)
                    image = CreateCGImageRefFromMTLTexture(target->texture());
            }
        }
        scene.loadURL(QString());
    });
    return PLMediaKindSupport::flattenedOverBlack(image, size);
}

void PLISFGeneratorFile::unload()
{
    PLFile::unload();
    setStatus(statusIdle);
}

// A deleted node gives a null image, a node with an icon gives that, and one without, such as a
// shader that failed or has not loaded yet, gets the generic document picture.
QImage PLISFGeneratorFile::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    if (hasIcon())
        return PLFile::copyLockRetainedIcon();
    return PLImageNamed(QStringLiteral("ISFDocIcon"), QSize(128, 128));
}

QString PLISFGeneratorFile::errorDescription() const
{
    return showWarning() ? QStringLiteral("ISF failed to compile. See error log file for more details.") : QString();
}

// Where the log for this path belongs, whether or not the shader has failed; empty without a cache
// or a path.
QString PLISFGeneratorFile::errorLogURL() const
{
    const auto cache = ISFMSLCache::primary();
    const QString path = filePath();
    return (cache && !path.isEmpty()) ? cache->errorLogPathForURL(path) : QString();
}

bool PLISFGeneratorFile::isBuiltInFile() const
{
    // Only a source folder that exists already; asking must not make one.
    auto manager = PLFileManager::defaultManager();
    if (!manager->fileExistsAtPath(QStringLiteral("/ISFSources")))
        return false;
    const PLFilePtr sources = manager->fileAtPath(QStringLiteral("/ISFSources"), typeISFGeneratorManager);
    auto self = std::const_pointer_cast<PLFile>(sharedFile());
    // Being anywhere the manager can find a parent for is enough; a lookup that gives null means
    // not built in.
    return sources && self && sources->parentOfFile(self) != nullptr;
}
