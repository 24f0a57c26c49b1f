/*
 * Keeps a generator file usable as a library item although nothing can run it. fillFileClass gives
 * a kind its typing and search rules, the constructor seeds a node from its Settings, and the init
 * methods then add the path or metadata item. A load ends with at most a cached icon and a finish
 * notice.
 */
#include "media/library/PLInertGeneratorFile.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/metadata/PLMetadataItem.h"
#include "platform/foundation/PLLog.h"

#include <QFileInfo>

QString PLInertGeneratorFile::cannotRunNotice(const QString& runtimeName, const QString& fileNoun)
{
    return QStringLiteral("%1 %2 cannot run on this system; the layer keeps its settings.").arg(runtimeName, fileNoun);
}

void PLInertGeneratorFile::fillFileClass(PLFileClass& k, const QString& extension, const QString& metadataKind)
{
    k.supportedFileExtensions = {extension};
    k.canInitWithPath = PLMediaKindSupport::extensionIn(k.supportedFileExtensions);
    // Copies the path rule, so canInitWithPath must be set first. Items are judged by their path's
    // extension; the metadata kind serves the predicate and the search string.
    k.canInitWithMetadataItem = [accepts = k.canInitWithPath](const PLMetadataItem& item) { return accepts(item.path()); };
    k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemKind"), {metadataKind});
    k.mdSearchKindString = PLFileClass::mdSearchString(QStringLiteral("kMDItemKind"), {metadataKind});
}

PLInertGeneratorFile::PLInertGeneratorFile(const Settings& settings) : settings_(settings)
{
    setType(settings_.type);
    setAttribute(QVariantMap(), settings_.uiBuilderKey);
    setAttribute(QVariantMap(), settings_.localPresetKey);
    setExtendedFileDescription(QStringLiteral("Format: %1").arg(settings_.format));
}

bool PLInertGeneratorFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", qPrintable(QStringLiteral("-[%1 initWithPath:]").arg(settings_.className)));
        return false;
    }
    // Comes after the base set-up and drops just the last extension: "a.b.tox" is named "a.b".
    setFileName(QFileInfo(path).completeBaseName());
    return true;
}

bool PLInertGeneratorFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item || !PLFile::initWithMetadataItem(item)) {
        PLLog("\t\terr: %s - BAIL", qPrintable(QStringLiteral("-[%1 initWithMetadataItem:]").arg(settings_.className)));
        return false;
    }
    return true;
}

void PLInertGeneratorFile::threadedLoadMethod()
{
    if (deleted())
        return;
    PLFile::threadedLoadMethod();
    // No runtime to open the file with: only a thumbnail made elsewhere can be shown.
    const QString path = filePath();
    if (!path.isEmpty() && !hasIcon()) {
        const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path);
        if (!cached.isNull())
            setIcon(cached);
    }
    // Posted last, so that observers find a cached icon in place; a deleted node returns above
    // without posting.
    PLMediaKindSupport::postDidFinishLoad(this);
}

bool PLInertGeneratorFile::isBuiltInFile() const
{
    // Only a source folder that exists already; asking must not make one.
    auto manager = PLFileManager::defaultManager();
    if (!manager->fileExistsAtPath(settings_.sourceManagerPath))
        return false;
    const PLFilePtr sources = manager->fileAtPath(settings_.sourceManagerPath, settings_.sourceManagerType);
    auto self = std::const_pointer_cast<PLFile>(sharedFile());
    // A file for which the source folder finds no parent is not built in, and neither is a node
    // without a shared owner.
    return sources && self && sources->parentOfFile(self) != nullptr;
}
