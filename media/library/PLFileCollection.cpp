/*
 * Keeps an ordered list of file nodes, acts as delegate for the nodes it inserts and passes their
 * events to its own delegates. List edits happen under the array's write guard, while
 * registration, purging and notification wait until the guard is released. A collection is stored
 * as a property list, at its own path if disk based and otherwise under its name in the support
 * folder. Loading reads that file back, and the quit writes the virtual collections still alive. A
 * node is purged only after the collection has left its delegates.
 */
#include "media/library/PLFileCollection.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLLibraryPaths.h"
#include "platform/basics/PLLiveInstances.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QGuiApplication>

#include <algorithm>

namespace {

// Every collection made, for the quit's write of the virtual ones.
PLLiveInstances<PLFile>& liveCollections()
{
    static auto* live = new PLLiveInstances<PLFile>;   // collections may outlive the statics
    return *live;
}

PLFileDelegatePtr asDelegate(const PLFilePtr& file)
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(file);
}

// A collection's name as one file name in the support folder: no separators, no dot-only names.
QString supportFileName(const QString& name)
{
    // "A/B" becomes "A_B", while an empty name or ".." becomes "Collection". The order matters:
    // removing null characters can leave a name empty, so that test comes last.
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.replace(QLatin1Char('\\'), QLatin1Char('_'));
    safe.remove(QChar(0));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("Collection");
    return safe;
}

} // namespace

PLFileCollection::PLFileCollection()
{
    generalInit();
}

PLFileCollection::~PLFileCollection() = default;

void PLFileCollection::generalInit()
{
    setType(typeCollection);
    // Done during construction because insertIfAbsent uses the array without checking that it
    // exists.
    makeContentsArray();
}

const PLFileClass& PLFileCollection::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLFileCollection>(QStringLiteral("PLFileCollection"), typeCollection,
                                                            QStringLiteral("Collection"));
        k.isDirectoryClass = true;
        k.canInitWithPath = [](const QString& path) { return PLLibraryPaths::pathExtension(path) == QLatin1String("fcol"); };
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) {
            return PLFileMetadata::contentTypeIs(item, QStringLiteral("com.palund.mirx-filecollection"));
        };
        k.supportedUTIs = {QStringLiteral("com.palund.mirx-filecollection")};
        k.supportedFileExtensions = {QStringLiteral("fcol")};
        // Reads supportedUTIs, so it has to follow the line that fills them.
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentTypeTree"), k.supportedUTIs);
        return k;
    }();
    return c;
}

std::shared_ptr<PLFileCollection> PLFileCollection::createWithName(const QString& name)
{
    if (name.isNull())
        return nullptr;
    initialize();
    auto collection = std::make_shared<PLFileCollection>();
    // The name is set before anything can ask for diskPath, which derives a virtual collection's
    // file from it. The null path below marks the collection as having no file of its own.
    collection->setFileName(name);
    collection->initWithPath(QString());
    return collection;
}

std::shared_ptr<PLFileCollection> PLFileCollection::createWithPath(const QString& path)
{
    // The result is null when the class object makes nothing or makes something other than a
    // collection.
    return std::dynamic_pointer_cast<PLFileCollection>(fileClass().createWithPath(path));
}

std::shared_ptr<PLFileCollection> PLFileCollection::createWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return std::dynamic_pointer_cast<PLFileCollection>(fileClass().createWithMetadataItem(item));
}

bool PLFileCollection::initWithPath(const QString& path)
{
    // A null path skips the base setup and still counts as success; a real path that the base
    // class rejects ends here, before the collection is listed.
    if (!path.isNull()) {
        if (!PLFile::initWithPath(path))
            return false;
    }
    // A virtual collection keeps its members in the support folder across runs.
    liveCollections().leave(nullptr);   // the entries of collections gone
    // The collection must already have a shared owner, since weak_from_this is empty without one.
    // The list holds a weak entry and so does not keep the collection alive.
    liveCollections().join(weak_from_this());
    return true;
}

// Skips deleted and disk-based collections and those not meant for disk. A failed write is ignored
// here, so the remaining collections still get their turn.
void PLFileCollection::writeVirtualCollectionsForQuit()
{
    for (const auto& file : liveCollections().live()) {
        const auto self = std::dynamic_pointer_cast<PLFileCollection>(file);
        if (self && !self->deleted() && !self->isDiskBased() && self->shouldWriteToDisk())
            self->writeToDisk();
    }
}

void PLFileCollection::setIsDiskBased(bool on)
{
    if (PLFile::isDiskBased() == on)
        return;
    // The flag is set before the refresh because refresh() reads it: a loaded collection that has
    // just become virtual returns at once, a disk-based one goes on.
    PLFile::setIsDiskBased(on);
    refresh();
}

PLFilePtr PLFileCollection::syncFile() const
{
    std::lock_guard guard(syncLock_);
    return syncFile_;
}

void PLFileCollection::setSyncFile(const PLFilePtr& file)
{
    PLFilePtr old;
    {
        std::lock_guard guard(syncLock_);
        // Setting the same file again does nothing. Null is let through even if nothing was set,
        // so the delegates are still notified.
        if (file && syncFile_ == file)
            return;
        old = std::move(syncFile_);
    }
    if (old) {
        // Runs with syncLock_ released, because the old file and the manager are other objects
        // that may call back into the collection.
        old->removeDelegate(this);
        PLFileManager::defaultManager()->purgeFile(old);
    }
    if (!deleted() && file) {
        if (const PLFilePtr self = sharedFile(); self && file->addDelegate(asDelegate(self))) {
            {
                std::lock_guard guard(syncLock_);
                // Stored only once the file has accepted the collection as delegate; on refusal
                // the collection is left without a sync file.
                syncFile_ = file;
            }
            // The sync file refreshes first, so the collection's own refresh follows its newer
            // state.
            file->refresh();
            refresh();
        }
    }
    notifyDelegatesFileDidChange();
}

// ---------------------------------------------------------------------------------------------
// Members

bool PLFileCollection::insertIfAbsent(const PLFilePtr& file, qsizetype index)
{
    // The test and the insertion share one write guard, so two threads cannot both add the same
    // node. An index of 9 in a list of three is cut to 3 and appends. The result tells callers
    // whether they still have to register as delegate.
    auto g = contentsArray()->writeGuard();
    QList<PLFilePtr>& list = contentsArray()->array();
    if (list.contains(file))
        return false;
    list.insert(std::clamp<qsizetype>(index, 0, list.size()), file);
    return true;
}

// Called once the write guard is gone, because delegates may read the list while they handle the
// change.
void PLFileCollection::membersChanged()
{
    setContentsMenuNeedsRefresh(true);
    notifyDelegatesFileDidChange();
}

// Inserts files at an index, or moves them there if they are already members. A collection written
// to disk adopts nodes without a parent, refers to its own children and to those of read-only
// containers, and takes a copy from another editable container. Other collections only hold
// references.
void PLFileCollection::moveFiles(const PLFileArray& files, qint64 toIndex)
{
    MutLockArray<PLFilePtr>* members = contentsArray();
    const PLFilePtr self = sharedFile();
    if (deleted() || isReadOnly() || !members || !self)
        return;
    // A negative position means the front, and one past the end means the end.
    qsizetype index = qsizetype(std::clamp<qint64>(toIndex, 0, members->lockCount()));
    if (files.isEmpty())
        return;
    const qint64 allowed = allowedFileType();
    // Fetched once for the batch; a container above this one must not become its member, or the
    // tree would contain itself.
    const PLFileArray ancestors = pathComponents();
    // Last to first: inserting each at the same index keeps the given order.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        // With A and B in the list, inserting X and Y at 1 places Y first and then X in front of
        // it, which gives A, X, Y, B.
        const PLFilePtr& file = files.at(i);
        if (!file)
            continue;
        // An allowed type of -1 accepts every kind.
        if (allowed != -1 && file->type() != allowed) {
            PLLog("\t\tskipping %s, type not allowed for collection", PLLogBoundedPath(file->filePath()).constData());
            continue;
        }
        if (file.get() == this) {
            PLLog("err: attempted to insert a collection into itself!");
            continue;
        }
        bool moved = false;
        {
            auto g = members->writeGuard();
            QList<PLFilePtr>& list = members->array();
            const qsizetype old = list.indexOf(file);
            if (old >= 0) {
                list.removeAt(old);
                // Taking out an entry in front of the target shifts the target down by one. Moving
                // A to 2 in A, B, C, D removes index 0, so A goes in at 1 and the result is B, A,
                // C, D. The corrected index also serves the files still to come.
                index = std::min<qsizetype>(old < index ? index - 1 : index, list.size());
                list.insert(index, file);
                moved = true;
            }
        }
        // A moved file is already registered, so nothing more is needed for it.
        if (moved || ancestors.contains(file))
            continue;
        // Such a collection leaves the file's parent alone and only refers to it.
        if (!shouldWriteToDisk()) {
            if (insertIfAbsent(file, index))
                file->addDelegate(asDelegate(self));
            continue;
        }
        const PLFilePtr up = file->parent();
        if (!up) {
            // A file without a parent is adopted, and only if the insertion took place; a
            // duplicate keeps its state.
            if (insertIfAbsent(file, index)) {
                file->setParent(self);
                file->addDelegate(asDelegate(self));
            }
        } else if (up == self || up->isReadOnly()) {
            // The parent stays as it is: it is already this collection, or a read-only container
            // whose files are referred to and not copied.
            if (insertIfAbsent(file, index))
                file->addDelegate(asDelegate(self));
        } else {
            // A member of another editable container comes in as a copy of its own.
            const QString name = nextUniqueNameWithBaseString(file->fileName());
            // The name is chosen before the copy joins the list, so the copy does not affect its
            // own number. For the path "/Bin" and the name "Loop" the copy is made at "/Bin/Loop".
            // If no copy results, the file is skipped.
            const PLFilePtr version = file->createVersionWithFilePath(QStringLiteral("%1/%2").arg(filePath(), name));
            if (version && version.get() != this && insertIfAbsent(version, index)) {
                version->setParent(self);
                version->setFileName(name);
                version->addDelegate(asDelegate(self));
            }
        }
    }
    // Sent once for the whole batch, even if every file was skipped.
    membersChanged();
}

void PLFileCollection::moveFilesAtPaths(const QStringList& paths, qint64 toIndex)
{
    moveFiles(PLFileManager::defaultManager()->filesAtPaths(paths), toIndex);
}

void PLFileCollection::removeFilesAtPaths(const QStringList& paths)
{
    MutLockArray<PLFilePtr>* members = contentsArray();
    if (deleted() || !members || paths.isEmpty())
        return;
    PLFileArray leaving;
    {
        // Going backwards keeps the indexes still to be visited valid, and prepending restores the
        // list order in leaving. That array also keeps the nodes alive until the purge.
        auto g = members->writeGuard();
        QList<PLFilePtr>& list = members->array();
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (list.at(i) && paths.contains(list.at(i)->filePath()))
                leaving.prepend(list.takeAt(i));
    }
    for (const PLFilePtr& f : leaving)
        f->removeDelegate(this);
    PLFileManager::defaultManager()->purgeFiles(leaving);
    membersChanged();
}

void PLFileCollection::removeFilesAtIndexes(const QList<qint64>& indexes)
{
    MutLockArray<PLFilePtr>* members = contentsArray();
    if (deleted() || !members || indexes.isEmpty())
        return;
    // Sorting and removing duplicates lets the loop take the highest index first without shifting
    // the lower ones. For A, B, C, D the indexes 3, 1, 3 become 1, 3, and leaving ends up as B, D.
    // Indexes outside the list are ignored.
    QList<qint64> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    PLFileArray leaving;
    {
        auto g = members->writeGuard();
        QList<PLFilePtr>& list = members->array();
        for (qsizetype i = sorted.size() - 1; i >= 0; --i)
            if (sorted.at(i) >= 0 && sorted.at(i) < list.size())
                leaving.prepend(list.takeAt(qsizetype(sorted.at(i))));
    }
    for (const PLFilePtr& f : leaving)
        if (f)
            f->removeDelegate(this);
    PLFileManager::defaultManager()->purgeFiles(leaving);
    membersChanged();
}

// Takes files out without purging them, unlike the other removals, so the caller decides what
// becomes of the nodes.
void PLFileCollection::removeFilesFromArray(const PLFileArray& files)
{
    MutLockArray<PLFilePtr>* members = contentsArray();
    if (deleted() || !members)
        return;
    for (const PLFilePtr& f : files) {
        if (!f)
            continue;
        f->removeDelegate(this);
        members->lockRemoveIdenticalPtr(f);
    }
    membersChanged();
}

void PLFileCollection::deleteFilesFromArray(const PLFileArray& files, bool replaceWithEmptyFiles)
{
    (void)replaceWithEmptyFiles;
    MutLockArray<PLFilePtr>* members = contentsArray();
    if (deleted() || !members)
        return;
    auto manager = PLFileManager::defaultManager();
    for (const PLFilePtr& f : files) {
        if (!f)
            continue;
        // The collection leaves the delegates first, so the deletion notice below is not sent back
        // to it.
        f->removeDelegate(this);
        members->lockRemoveIdenticalPtr(f);
        // For a collection not written to disk, the file's other delegates are told to let go
        // before the purge. For a written one, the purge alone follows.
        if (!shouldWriteToDisk())
            f->notifyDelegatesFileWillBeDeleted();
        manager->purgeFile(f);
    }
    membersChanged();
}

// With "Loop" and "Loop 3" among the members the answer is "Loop 4". A tail that is not a number,
// as in "Loop Intro", does not count, and if no number is found the base is returned unchanged. An
// empty base becomes "New Item".
QString PLFileCollection::nextUniqueNameWithBaseString(const QString& baseIn) const
{
    const QString base = baseIn.isEmpty() ? QStringLiteral("New Item") : baseIn;
    qint64 largest = 0;
    if (MutLockArray<PLFilePtr>* members = contentsArray()) {
        auto g = members->readGuard();
        for (const PLFilePtr& member : members->array()) {
            if (!member)
                continue;
            const QString name = member->fileName();
            if (!name.startsWith(base))
                continue;
            const QString rest = name.mid(base.size()).trimmed();
            bool ok = false;
            // Eighteen digits always fit in 64 bits, so a very long number neither fails to
            // convert nor overflows when one is added.
            const qint64 n = rest.left(18).toLongLong(&ok);
            if (ok)
                largest = std::max(largest, n);
        }
    }
    return largest == 0 ? base : QStringLiteral("%1 %2").arg(base).arg(largest + 1);
}

// ---------------------------------------------------------------------------------------------
// Persistence

QString PLFileCollection::diskPath() const
{
    if (isDiskBased())
        return filePath();
    const QString name = fileName();
    // A virtual collection without a name has no place on disk; writeToDisk then returns false.
    if (name.isEmpty())
        return {};
    return QDir(PLSupportFolder()).filePath(supportFileName(name));
}

bool PLFileCollection::writeToDisk()
{
    const QString path = diskPath();
    if (path.isEmpty() || deleted())
        return false;
    QVariantMap snap = createSnapshot();
    if (snap.isEmpty())
        return false;
    // A disk-based collection stores its members' full snapshots under "contents", in list order,
    // replacing any value the base snapshot had there. Null members and empty snapshots are left
    // out.
    if (isDiskBased()) {
        QVariantList children;
        for (const PLFilePtr& member : contents())
            if (member)
                if (const QVariantMap s = member->createSnapshot(); !s.isEmpty())
                    children.append(s);
        snap.insert(QStringLiteral("contents"), children);
    }
    PLError error;
    if (!PLPropertyList::writeFile(path, snap, PLPropertyListFormat::XML, &error)) {
        PLLog("err: could not write collection %s", PLLogBoundedPath(path).constData());
        return false;
    }
    return true;
}

void PLFileCollection::loadSnapshot(const QVariantMap& snapshot)
{
    // An empty map is ignored, so the present state is kept and not reset.
    if (snapshot.isEmpty())
        return;
    PLFile::loadSnapshot(snapshot);
}

void PLFileCollection::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    if (filePath().isEmpty())
        return;
    QString source = filePath();
    // A virtual collection without members reads its file in the support folder. One that already
    // has members keeps its own path as the source.
    if (!isDiskBased() && contentsCount() == 0)
        source = diskPath();
    const QVariant read = source.isEmpty() ? QVariant() : PLPropertyList::readFile(source);
    if (read.typeId() == QMetaType::QVariantMap) {
        // The lock against edits is lifted for the load, since methods such as moveFiles refuse a
        // read-only collection. The earlier state is put back afterwards, whatever the snapshot
        // set.
        const bool readOnly = isReadOnly();
        setIsReadOnly(false);
        loadSnapshot(read.toMap());
        setIsReadOnly(readOnly);
    }
    setContentsMenuNeedsRefresh(true);
}

bool PLFileCollection::threadedCacheMethod()
{
    // The members bring their status up to date before the base class does its caching.
    for (const PLFilePtr& member : contents())
        if (member)
            member->updateStatus();
    return PLFile::threadedCacheMethod();
}

void PLFileCollection::refresh()
{
    // A loaded virtual collection is already complete in memory, so a refresh leaves it alone; a
    // disk-based one is passed to the base class each time.
    if (!isDiskBased() && status() == statusLoaded)
        return;
    PLFile::refresh();
}

void PLFileCollection::unload()
{
    setSyncFile(nullptr);
    PLFileArray members;
    if (MutLockArray<PLFilePtr>* array = contentsArray()) {
        // The copy keeps the nodes alive after the list is emptied, until the collection has left
        // their delegates and they are purged at the end.
        members = array->lockCreateArrayCopy();
        array->lockRemoveAllObjects();
    }
    for (const PLFilePtr& f : members)
        if (f)
            f->removeDelegate(this);
    PLFile::unload();
    PLFileManager::defaultManager()->purgeFiles(members);
}

QImage PLFileCollection::copyLockRetainedIcon()
{
    const QImage own = PLFile::copyLockRetainedIcon();
    // Converting a theme icon goes through a pixmap, which needs a running GUI application.
    // Without one the possibly null own icon is returned.
    if (!own.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return own;
    const QIcon icon = QIcon::fromTheme(QStringLiteral("folder-saved-search"), QIcon::fromTheme(QStringLiteral("folder")));
    return icon.isNull() ? QImage() : icon.pixmap(QSize(128, 128)).toImage();
}

// ---------------------------------------------------------------------------------------------
// As a delegate

qint64 PLFileCollection::statusForFile(PLFile* file)
{
    // Members are wanted loaded unless loading is switched off for the collection. Directories,
    // and so nested containers, get idle and are not loaded from here.
    if (deleted() || !file || file->isDirectory() || !loadFiles())
        return statusIdle;
    return statusLoaded;
}

void PLFileCollection::fileDidLoad(PLFile* file)
{
    if (deleted())
        return;
    // The member itself is passed on, not the collection, so an outer delegate learns which file
    // loaded. A clip ignores such an event unless the file is its own media.
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidLoad(file);
}

void PLFileCollection::fileDidChange(PLFile* file)
{
    if (deleted())
        return;
    // As with loading, the changed member is named, and the delegates are told even if the list
    // itself is the same.
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidChange(file);
}

void PLFileCollection::fileIconDidChange(PLFile* file)
{
    if (deleted())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileIconDidChange(file);
}

void PLFileCollection::fileWillBeDeleted(PLFile* file)
{
    MutLockArray<PLFilePtr>* members = contentsArray();
    if (deleted() || !file || !members)
        return;
    PLFilePtr dropped;
    {
        auto g = members->writeGuard();
        QList<PLFilePtr>& list = members->array();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).get() == file) {
                // Moved into dropped so that the reference is released after the guard, not while
                // the list is locked. One match is enough because insertIfAbsent does not add a
                // node twice.
                dropped = list.takeAt(i);
                break;
            }
    }
    // A file that was not a member causes no notification.
    if (dropped)
        membersChanged();
}
