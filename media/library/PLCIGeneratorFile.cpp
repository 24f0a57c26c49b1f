/*
 * Turns an image-filter name into a library node: the name serves as the node's path and as the
 * key for its display name, its description, its filter object and its cached thumbnail. The
 * constructor sets the type and empty attributes, the init methods fill in the texts, and a load
 * takes the icon from the thumbnail cache or has refreshIcon draw it through renderGenerator.
 * copyLockRetainedIcon then chooses by status between that icon and a shared stock picture. Lookup
 * and store in the cache pass the same constant date, so the two agree.
 */
#include "media/library/PLCIGeneratorFile.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/CIMTLScene.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "ui/controls/additions/ImageAdditions.h"

#include <QTimeZone>

namespace {

// The generator's output over (0, 0, side, side), drawn over black; null without a render device.
QImage renderGenerator(const CIFilter& filter, int side)
{
    const auto device = RenderProperties::global().device();
    const auto queue = RenderProperties::global().bgCmdQueue();
    const auto pool = PLMTLPool::global();
    const auto output = filter.outputImage();
    if (!device || !queue || !pool || !output)
        return {};
    QImage image;
    PLMediaKindSupport::withGLContext([&] {
        auto target = pool->bgra8TexSized(QSizeF(side, side));
        auto cb = queue->commandBuffer();
        if (!target || !cb)
            return;
        CIMTLScene scene(device);
        // Generators such as the checkerboard have an unbounded extent, so the output is cropped
        // to the target square before it is drawn.
        const bool drawn = scene.renderCIImage(output->imageByCroppingToRect(QRectF(0, 0, side, side)), target, cb.get());
        cb->commit();
        // The pixels are read back on the CPU below, so the GPU must have finished writing the
        // texture first.
        cb->waitUntilCompleted();
        if (drawn)
            image = CreateCGImageRefFromMTLTexture(target->texture());
    });
    return PLMediaKindSupport::flattenedOverBlack(image, QSize(side, side));
}

} // namespace

const PLFileClass& PLCIGeneratorFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLCIGeneratorFile>(QStringLiteral("PLCIGeneratorFile"), PLFile::typeCIGenerator,
                                                             QStringLiteral("CI Generator"));
        k.allowTypeCheck = false;
        // The path is a filter name with no file content to examine, so the kind stays out of type
        // checks and its predicate matches nothing.
        k.kindPredicate = PLPredicate::falsePredicate();
        return k;
    }();
    return c;
}

QDateTime PLCIGeneratorFile::thumbnailDate()
{
    // UTC makes this the same instant whatever time zone the machine is set to.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QImage PLCIGeneratorFile::coreImageIcon()
{
    return PLImageNamed(QStringLiteral("CoreImageIcon"), QSize(128, 128));
}

PLCIGeneratorFile::PLCIGeneratorFile()
{
    generalInit();
}

void PLCIGeneratorFile::generalInit()
{
    setType(typeCIGenerator);
    setAttribute(QVariantMap(), kUIBuilderAttribute);
    setAttribute(QVariantMap(), kLocalPresetAttribute);
    setExtendedFileDescription(QStringLiteral("Format: CoreImage"));
}

bool PLCIGeneratorFile::initWithPath(const QString& path)
{
    // Null is turned away before the base init sees it. The texts are set only after both checks
    // pass; "CICheckerboardGenerator", for example, gets the file name "Checkerboard".
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLCIGeneratorFile initWithPath:]");
        return false;
    }
    setFileName(CIFilter::localizedNameForFilterName(path));
    setFileDescription(CIFilter::localizedDescriptionForFilterName(path));
    return true;
}

bool PLCIGeneratorFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item || !PLFile::initWithMetadataItem(item))
        return false;
    setFileDescription(CIFilter::localizedDescriptionForFilterName(filePath()));
    return true;
}

void PLCIGeneratorFile::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    const QString path = filePath();
    // A node without a path returns here with its status untouched and posts no finish.
    if (path.isEmpty())
        return;
    lowerPriorityIfBackgroundOperation();
    setStatus(statusLoading);
    // An icon the node already holds is kept. Otherwise the cache is asked first, because drawing
    // needs the GPU and waits for it.
    if (!hasIcon()) {
        const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path, thumbnailDate());
        if (!cached.isNull())
            setIcon(cached);
        else
            refreshIcon();
    }
    PLMediaKindSupport::postDidFinishLoad(this);
}

void PLCIGeneratorFile::refreshIcon()
{
    // The old icon goes first, so every early return below leaves the node without an icon rather
    // than with an outdated one.
    setIcon(QImage());
    const QString name = filePath();
    const auto filter = CIFilter::filterWithName(name);
    // An unknown filter name leaves the long description as it was.
    if (!filter)
        return;
    const QVariantMap attributes = filter->attributes();
    QString text = QStringLiteral("Format: CoreImage");
    if (!attributes.isEmpty()) {
        text += QLatin1Char('\n');
        const QString description = attributes.value(QLatin1String(kCIAttributeDescription)).toString();
        if (!description.isEmpty())
            text += QStringLiteral("Description: %1\n").arg(description);
        const QStringList categories = attributes.value(QLatin1String(kCIAttributeFilterCategories)).toStringList();
        if (!categories.isEmpty()) {
            text += QStringLiteral("Categories:\n");
            for (const QString& c : categories)
                text += QStringLiteral("  %1\n").arg(c);
        }
    }
    // The text is stored before anything is drawn, so it is complete even for a filter that needs
    // an image or when there is no render device.
    setExtendedFileDescription(text);
    if (filter->containsImageInput())
        return;
    filter->setDefaults();
    const QImage icon = renderGenerator(*filter, kIconSide);
    if (icon.isNull())
        return;
    // Icons of filters outside the built-in category are set on the node but not cached, so a new
    // node for such a filter draws its icon again.
    if (CIFilter::filterNamesInCategory(QLatin1String(kCICategoryBuiltIn)).contains(name))
        PLThumbnailCache::global().cacheThumb(icon, name, thumbnailDate());
    setIcon(icon);
}

void PLCIGeneratorFile::unload()
{
    PLFile::unload();
    // Idle is set after the base unload, so it is the status that remains.
    setStatus(statusIdle);
}

QImage PLCIGeneratorFile::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    const qint64 s = status();
    // In these three states the stock picture is shown even if the node has an icon of its own.
    if (s == statusLoadQueued || s == statusLoading || s == statusRefreshPending)
        return coreImageIcon();
    if (s == statusMissing)
        return PLFile::copyLockRetainedIcon();   // the desktop's stop picture
    return hasIcon() ? PLFile::copyLockRetainedIcon() : coreImageIcon();
}

PLFilePtr PLCIGeneratorFile::parent()
{
    // The generators' folder, when it exists; asking must not make one.
    auto manager = PLFileManager::defaultManager();
    if (manager->fileExistsAtPath(QStringLiteral("/CISources")))
        return manager->fileAtPath(QStringLiteral("/CISources"), typeCIGeneratorManager);
    return PLFile::parent();
}
