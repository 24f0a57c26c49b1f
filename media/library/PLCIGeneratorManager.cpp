/*
 * Builds a folder's list of generator nodes from the filter registry. A load detaches the old
 * children, walks the generator category, drops the names it can't offer and asks the file manager
 * for a node for each of the rest. The nodes go into the contents array before this object becomes
 * their delegate, and statusForFile answers for them through that link. refresh only queues
 * another load, while unload detaches the children and goes idle.
 */
#include "media/library/PLCIGeneratorManager.h"

#include "media/library/PLCIGeneratorFile.h"
#include "media/library/PLFileManager.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

const PLFileClass& PLCIGeneratorManager::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLCIGeneratorManager>(QStringLiteral("PLCIGeneratorManager"),
                                                                PLFile::typeCIGeneratorManager,
                                                                QStringLiteral("CI Generator Manager"));
        k.allowTypeCheck = false;
        k.isDirectoryClass = true;
        k.kindPredicate = PLPredicate::falsePredicate();
        return k;
    }();
    return c;
}

const QStringList& PLCIGeneratorManager::excludedGenerators()
{
    // Names are compared exactly, and before a filter is created, so an excluded generator is
    // passed over without a log line.
    static const QStringList names = {QStringLiteral("CIAttributedTextImageGenerator"), QStringLiteral("CIAztecCodeGenerator"),
                                      QStringLiteral("CIBarcodeGenerator"),  QStringLiteral("CICode128BarcodeGenerator"),
                                      QStringLiteral("CIPDF417BarcodeGenerator"), QStringLiteral("CIQRCodeGenerator"),
                                      QStringLiteral("CIMeshGenerator")};
    return names;
}

PLCIGeneratorManager::PLCIGeneratorManager()
{
    generalInit();
}

void PLCIGeneratorManager::generalInit()
{
    // The array is made in the constructor, so it is there before either init method or a load
    // runs.
    makeContentsArray();
    setType(typeCIGeneratorManager);
}

bool PLCIGeneratorManager::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLCIGeneratorManager initWithPath:]");
        return false;
    }
    // The shown name is fixed and does not depend on the path.
    setFileName(QStringLiteral("CI Sources"));
    return true;
}

bool PLCIGeneratorManager::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

void PLCIGeneratorManager::detachContents()
{
    MutLockArray<PLFilePtr>* children = contentsArray();
    if (!children)
        return;
    // The copy holds shared pointers, which keep the nodes alive after the array is emptied and
    // until they have been purged. Emptying first means a reader of the array no longer finds
    // nodes that are being taken apart.
    const PLFileArray old = children->lockCreateArrayCopy();
    children->lockRemoveAllObjects();
    for (const PLFilePtr& f : old)
        f->removeDelegate(this);
    if (!old.isEmpty())
        PLFileManager::defaultManager()->purgeFiles(old);
}

void PLCIGeneratorManager::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    setStatus(statusLoading);
    // The list is rebuilt from nothing, so the former children must be released before new nodes
    // are asked for.
    detachContents();
    auto manager = PLFileManager::defaultManager();
    const auto self = std::static_pointer_cast<PLFileDelegateProtocol>(sharedFile());
    PLFileArray listed;
    for (const QString& name : CIFilter::filterNamesInCategory(QLatin1String(kCICategoryGenerator))) {
        if (excludedGenerators().contains(name))
            continue;
        const auto filter = CIFilter::filterWithName(name);
        if (!filter) {
            PLLog("\t\terr: couldn't create filter %s in %s", PLLogBounded(name).constData(), __func__);
            continue;
        }
        // A filter with an image input has nothing to draw by itself, and one without a display
        // name would be a blank entry in a menu.
        if (filter->containsImageInput() || CIFilter::localizedNameForFilterName(name).isEmpty()) {
            PLLog("err: Not listing filter %s because it has an image input", qPrintable(filter->description()));
            continue;
        }
        // A name for which the file manager gives no node is left out, so the count in the
        // description is of nodes, not of registry names.
        if (PLFilePtr file = manager->fileAtPath(name, typeCIGenerator))
            listed.append(file);
    }
    // Listed first, then made delegate: adding a delegate polls the file, which may load it.
    if (MutLockArray<PLFilePtr>* children = contentsArray())
        children->lockReplaceWithObjectsFromArray(listed);
    // Without a shared pointer to this object the nodes are still listed, but none of them gets it
    // as delegate.
    if (self)
        for (const PLFilePtr& f : listed)
            f->addDelegate(self);
    setContentsMenuNeedsRefresh(true);
    QString text = QStringLiteral("Format: CoreImage Manager\nDescription: Shows CoreImage based sources\n");
    // Three listed nodes give "Contents: 3 CoreImage Sources"; an empty list gets its own sentence
    // instead of a zero.
    text += listed.isEmpty() ? QStringLiteral("Contents: No CoreImage Sources detected\n")
                             : QStringLiteral("Contents: %1 CoreImage Sources\n").arg(listed.size());
    setExtendedFileDescription(text);
}

void PLCIGeneratorManager::unload()
{
    PLFile::unload();
    detachContents();
    setStatus(statusIdle);
}

void PLCIGeneratorManager::refresh()
{
    PLFile::refresh();
    // The rebuild is left to the loading queue, so the old list stays in place until that load
    // runs. Without a shared pointer nothing is queued.
    if (PLFilePtr self = sharedFile())
        PLFileManager::defaultManager()->addFileToLoadingQueue(self);
}

qint64 PLCIGeneratorManager::statusForFile(PLFile* file)
{
    // A null file and a file of another type both get idle, so only generators are asked to stay
    // loaded.
    return (file && file->type() == typeCIGenerator) ? statusLoaded : statusIdle;
}

QImage PLCIGeneratorManager::copyLockRetainedIcon()
{
    // The status plays no part here: the picture is the same before, during and after a load.
    return deleted() ? QImage() : PLCIGeneratorFile::coreImageIcon();
}

PLFilePtr PLCIGeneratorManager::parent()
{
    auto manager = PLFileManager::defaultManager();
    if (manager->fileExistsAtPath(QStringLiteral("/Root")))
        return manager->fileAtPath(QStringLiteral("/Root"));
    return PLFile::parent();
}
