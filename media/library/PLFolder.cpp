#include "media/library/PLFolder.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLPathProbe.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QDir>
#include <QSet>

namespace {

bool folderAcceptsPath(const QString& path)
{
    if (path.isNull() || PLVolumeGuard::isPathOnDegradedVolume(path))
        return false;
    bool isDirectory = false;
    return PLPathProbe::fileExists(path, &isDirectory) && isDirectory;
}

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Folders pass their items' events on to their own delegates, which may be folders again; links
// on disk can close that chain into a loop. Each folder passes an event on at most once per chain
// (per thread).
class ForwardOnce {
public:
    explicit ForwardOnce(const PLFolder* folder) : folder_(folder), first_(!active().contains(folder))
    {
        if (first_)
            active().insert(folder);
    }
    ~ForwardOnce()
    {
        if (first_)
            active().remove(folder_);
    }
    bool first() const { return first_; }

private:
    static QSet<const PLFolder*>& active()
    {
        thread_local QSet<const PLFolder*> set;
        return set;
    }
    const PLFolder* folder_;
    bool first_;
};

}   // namespace

PLFolder::PLFolder()
{
    generalInit();
}

void PLFolder::generalInit()
{
    setType(typeFolder);
    makeContentsArray();
}

const PLFileClass& PLFolder::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLFolder>(QStringLiteral("PLFolder"), typeFolder, QStringLiteral("Folder"));
        k.isDirectoryClass = true;
        k.canInitWithPath = folderAcceptsPath;
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) {
            return PLFileMetadata::contentTypeIs(item, QStringLiteral("public.folder"))
                || folderAcceptsPath(PLFileMetadata::path(item));
        };
        k.supportedUTIs = {QStringLiteral("public.folder")};
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentType"), k.supportedUTIs);
        k.mdSearchKindString = PLFileClass::mdSearchString(QStringLiteral("kMDItemContentType"), k.supportedUTIs);
        return k;
    }();
    return c;
}

bool PLFolder::isVisibleEntryName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.endsWith(QLatin1String("~.qtz"));
}

void PLFolder::setCreationDescription(const QString& path)
{
    QString description = QStringLiteral("Format: Folder\n");
    if (const auto names = PLVolumeGuard::boundedContentsOfDirectoryAtPath(path))
        description += QStringLiteral("Contents: %1 Files (estimated)\n").arg(names->size());
    setExtendedFileDescription(description);
}

bool PLFolder::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    setCreationDescription(path);
    return true;
}

bool PLFolder::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item)
        return false;
    if (!PLFile::initWithMetadataItem(item)) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    setCreationDescription(PLFileMetadata::path(*item));
    return true;
}

void PLFolder::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    const QString folderPath = filePath();
    if (folderPath.isEmpty())
        return;
    makeContentsArray();
    const QString listed = expandTilde(folderPath);
    QStringList names = PLVolumeGuard::boundedContentsOfDirectoryAtPath(listed).value_or(QStringList());
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList paths;
    qsizetype visible = 0;
    for (const QString& name : names) {
        if (!isVisibleEntryName(name))
            continue;
        if (++visible > kMaxListedEntries)
            continue;
        paths.append(QDir::cleanPath(listed + QLatin1Char('/') + name));
    }
    if (visible > kMaxListedEntries)
        PLLog("\t\terr: folder %s lists its first %lld of %lld entries", PLLogBoundedPath(folderPath).constData(),
              static_cast<long long>(kMaxListedEntries), static_cast<long long>(visible));
    if (deleted())
        return;
    auto manager = PLFileManager::defaultManager();
    // One bounded look at every entry, instead of several per entry while they are typed.
    const PLPathProbe::Scope probeScope;
    PLPathProbe::probeAll(paths);
    PLFileArray files = manager->filesAtPaths(paths);
    if (deleted())
        return;
    PLFilePtr self = sharedFile();
    // A link back to this folder (or onto it) types to this very node: never list it.
    files.removeIf([this](const PLFilePtr& f) { return !f || f.get() == this; });
    std::stable_sort(files.begin(), files.end(),
                     [](const PLFilePtr& a, const PLFilePtr& b) { return a->isDirectory() && !b->isDirectory(); });
    const PLFileArray previous = contentsArray()->lockCreateArrayCopy();
    PLFileArray removed;
    for (const PLFilePtr& old : previous)
        if (!files.contains(old))
            removed.append(old);
    contentsArray()->lockReplaceWithObjectsFromArray(files);
    if (self)
        for (const PLFilePtr& f : files)
            f->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(self));
    for (const PLFilePtr& f : removed)
        f->removeDelegate(this);
    manager->purgeFiles(removed);
    setExtendedFileDescription(QStringLiteral("Format: Folder\nContents: %1 Files\n").arg(files.size()));
}

void PLFolder::unload()
{
    if (performingSynchronousLoad())
        return;
    PLFile::unload();
    setStatus(statusIdle);
    if (!contentsArray())
        return;
    const PLFileArray former = contentsArray()->lockCreateArrayCopy();
    for (const PLFilePtr& f : former)
        if (f)
            f->removeDelegate(this, false);
    contentsArray()->lockRemoveAllObjects();
    PLFileManager::defaultManager()->purgeFiles(former);
}

void PLFolder::file(const QString& path, qint64 changed)
{
    PLFile::file(path, changed);
    if (changed == changeDeleted || changed == 4 || changed == changeAttributes || changed == changeLink)
        return;
    refresh();
}

void PLFolder::fileDidLoad(PLFile* file)
{
    const ForwardOnce once(this);
    if (deleted() || !once.first())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidLoad(file);
}

void PLFolder::fileDidChange(PLFile* file)
{
    const ForwardOnce once(this);
    if (deleted() || !once.first())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidChange(file);
}

void PLFolder::fileIconDidChange(PLFile* file)
{
    const ForwardOnce once(this);
    if (deleted() || !once.first())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileIconDidChange(file);
}

void PLFolder::fileWillBeDeleted(PLFile* file)
{
    const ForwardOnce once(this);
    if (deleted() || !once.first())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileWillBeDeleted(file);
    MutLockArray<PLFilePtr>* items = contentsArray();
    if (!items || !file)
        return;
    PLFilePtr dropped;
    items->wrlock();
    const qsizetype i = items->indexOfIdenticalPtr(file);
    if (i != MutLockArray<PLFilePtr>::NotFound)
        dropped = items->array().takeAt(i);
    items->unlock();
    if (dropped && status() == statusLoaded)
        refresh();
}
