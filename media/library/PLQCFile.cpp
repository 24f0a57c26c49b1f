/*
 * Carries a Quartz Composer composition through the library as a node whose status bends to one
 * application-wide warning setting, asked afresh at each use. At 2 the node is marked missing when
 * it is built, initialised or has its status updated, and its load returns at once. Otherwise the
 * load runs the base's part, reads the file as a property list for its texts, looks for a cached
 * icon and posts the finish notice.
 */
#include "media/library/PLQCFile.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLThumbnailCache.h"
#include "ui/controls/models/CIQCWarning.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/files/PLNativeFileName.h"

#include <QFile>
#include <QFileInfo>

const PLFileClass& PLQCFile::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLQCFile>(QStringLiteral("PLQCFile"), PLFile::typeQC, QStringLiteral("Quartz Composer"));
        k.supportedUTIs = {QStringLiteral("com.apple.quartz-composer-composition")};
        k.supportedFileExtensions = {QStringLiteral("qtz"), QStringLiteral("QTZ")};
        PLMediaKindSupport::setContentTypeRules(k, false);
        return k;
    }();
    return c;
}

qint64 PLQCFile::warningType()
{
    return CIQCWarning::warningType();
}

PLQCFile::PLQCFile()
{
    generalInit();
}

void PLQCFile::generalInit()
{
    setType(typeQC);
    setAttribute(QVariantMap(), QStringLiteral("uiBuilderQC"));
    setAttribute(QVariantMap(), QStringLiteral("kPLMediaPlayerQCLocalPresetItemAttribute"));
    if (warningType() == 2)
        setStatus(statusMissing);
}

bool PLQCFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLQCFile initWithPath:]");
        return false;
    }
    // The constructor's check is repeated once the base has initialised, so the status on return
    // follows the setting whatever the base did to it.
    if (warningType() == 2)
        setStatus(statusMissing);
    return true;
}

bool PLQCFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item || !PLFile::initWithMetadataItem(item))
        return false;
    if (warningType() == 2)
        setStatus(statusMissing);
    return true;
}

// While the setting is 2 the base is not reached, so its rules cannot lift the missing status.
// After that, a missing status left by the setting is not told apart from one set for an empty
// path: both go idle and the base decides again.
void PLQCFile::updateStatus()
{
    if (warningType() == 2) {
        setStatus(statusMissing);
        return;
    }
    // Back from disabled: the base's rules decide again.
    if (status() == statusMissing)
        setStatus(statusIdle);
    PLFile::updateStatus();
}

qint64 PLQCFile::statusForFile(PLFile* file)
{
    (void)file;
    return warningType() == 2 ? statusMissing : statusIdle;
}

bool PLQCFile::isBuiltInFile() const
{
    // Only a source folder that exists already; asking must not make one.
    auto manager = PLFileManager::defaultManager();
    if (!manager->fileExistsAtPath(QStringLiteral("/QCSources")))
        return false;
    const PLFilePtr sources = manager->fileAtPath(QStringLiteral("/QCSources"), typeQCSourceManager);
    // The look-up wants a pointer to a non-const node, hence the cast; with no shared pointer to
    // this node the answer is false.
    auto self = std::const_pointer_cast<PLFile>(sharedFile());
    return sources && self && sources->parentOfFile(self) != nullptr;
}

bool PLQCFile::showWarning() const
{
    const qint64 w = warningType();
    return w == 2 || w == 1;
}

QString PLQCFile::errorDescription() const
{
    switch (warningType()) {
    case 2: return QStringLiteral("Quartz Composer is disabled. See Mirx Preferences: Rendering.");
    case 1: return QStringLiteral("Quartz Composer deprecation warning is active. See Mirx Preferences: Rendering.");
    default: return QString();
    }
}

void PLQCFile::threadedLoadMethod()
{
    if (warningType() == 2)
        return;
    lowerPriorityIfBackgroundOperation();
    if (deleted())
        return;
    PLFile::threadedLoadMethod();
    const QString path = filePath();
    // An empty path ends the load as well: the finish notice is posted with the status missing, so
    // whoever waits for it still hears of the end.
    if (path.isEmpty()) {
        PLLog("err: QC file path was nil or empty on threaded load");
        setStatus(statusMissing);
        PLMediaKindSupport::postDidFinishLoad(this);
        return;
    }
    // The composition is a property list; only what it says of itself is read.
    QFile file;
    // kMaxCompositionBytes is 64 << 20, 67108864 bytes. A larger file is not opened and its node
    // keeps the texts it had; the read is capped too, so a file that grows after the size check
    // brings in at most one byte more than that.
    if (PLNativeFileName::isFile(path) && PLNativeFileName::fileSize(path) <= kMaxCompositionBytes
        && PLNativeFileName::openForReading(file, path)) {
        const QVariant root = PLPropertyList::read(file.read(kMaxCompositionBytes + 1));
        if (root.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = root.toMap();
            const QString description = map.value(QStringLiteral("description")).toString();
            const QString category = map.value(QStringLiteral("category")).toString();
            setFileDescription(description);
            // Empty texts leave out their line: a description of Waves with no category gives
            // Description: Waves, then Format: Quartz Composer.
            QString extended;
            if (!description.isEmpty())
                extended += QStringLiteral("Description: %1\n").arg(description);
            if (!category.isEmpty())
                extended += QStringLiteral("Category: %1\n").arg(category);
            extended += QStringLiteral("Format: Quartz Composer\n");
            setExtendedFileDescription(extended);
        }
    }
    // Nothing renders a composition here: the icon is a cached one or none.
    if (!hasIcon()) {
        const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path);
        if (!cached.isNull())
            setIcon(cached);
    }
    PLMediaKindSupport::postDidFinishLoad(this);
}

void PLQCFile::unload()
{
    PLFile::unload();
    setStatus(statusIdle);
}
