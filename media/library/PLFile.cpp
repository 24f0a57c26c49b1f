/*
 * Implements the base node of the media tree, which holds its fields, attributes, delegates, icon,
 * status machine and optional child list, and passes the class-level lookups on to the kind
 * registry. A node is built in two steps, the constructor and then an init method, because
 * setFilePath can enter it in the file manager's dictionary only once a shared pointer to it
 * exists. Changes arrive through file() and refresh(), which update path, name and status, and
 * delegates are told afterwards. Teardown uses two flags: deletedByForce_ is raised before the
 * delegates hear of it, deleted_ after, and accessors then answer with empty values.
 */
#include "media/library/PLFile.h"

#include "media/library/PLFileDefaults.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLFileNaming.h"
#include "media/library/PLFileSnapshotRead.h"
#include "media/library/PLFileSnapshotWrite.h"
#include "media/library/PLFileTypeIcons.h"
#include "media/library/PLLibraryPaths.h"
#include "media/library/PLMediaOperationQueue.h"
#include "media/library/PLPathProbe.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/files/PLFileReveal.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDateTime>
#include <QUrl>
#include <QHash>

#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace PLLibraryPaths;

namespace {

// Raised before it is handed out, so the first ID given is 1.
std::atomic<qint64> uniqueCounter{0};

// pathComponents stops at this many nodes even if every step up yields a new parent.
constexpr int kMaxPathDepth = 4096;   // bounds walks up explicit parents

}   // namespace

// ---------------------------------------------------------------------------------------------
// Class level

void PLFile::initialize() { PLFileKindRegistry::initialize(); }
bool PLFile::registerFileClass(const PLFileClass& fileClass) { return PLFileKindRegistry::registerFileClass(fileClass); }
QList<const PLFileClass*> PLFile::registeredFileClasses() { return PLFileKindRegistry::registeredFileClasses(); }
const PLFileClass* PLFile::classForFileType(qint64 type) { return PLFileKindRegistry::classForFileType(type); }
const PLFileClass* PLFile::classForFileAtPath(const QString& path) { return PLFileKindRegistry::classForFileAtPath(path); }

const PLFileClass* PLFile::classForMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return PLFileKindRegistry::classForMetadataItem(item);
}

PLFilePtr PLFile::fileAtPath(const QString& path) { return PLFileKindRegistry::fileAtPath(path); }
PLFilePtr PLFile::fileAtPath(const QString& path, qint64 ofType) { return PLFileKindRegistry::fileAtPath(path, ofType); }

PLFilePtr PLFile::fileForMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return PLFileKindRegistry::fileForMetadataItem(item);
}

bool PLFile::canInitWithPath(const QString& path) { return PLFileKindRegistry::canInitWithPath(path); }

bool PLFile::canInitWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return PLFileKindRegistry::canInitWithMetadataItem(item);
}

QStringList PLFile::supportedKinds() { return PLFileKindRegistry::supportedKinds(); }
QStringList PLFile::allSupportedUTIs() { return PLFileKindRegistry::allSupportedUTIs(); }

PLPredicatePtr PLFile::searchPredicateForKinds(const QStringList& kinds)
{
    return PLFileKindRegistry::searchPredicateForKinds(kinds);
}

QString PLFile::searchStringForKinds(const QStringList& kinds) { return PLFileKindRegistry::searchStringForKinds(kinds); }
QString PLFile::kind() const { return PLFileKindRegistry::kindForType(type()); }

// The empty-file setup runs after make_shared, not in the constructor, because it sets a path and
// setFilePath skips the dictionary while no shared pointer exists.
PLFilePtr PLFile::createEmptyFile()
{
    initialize();
    auto file = std::make_shared<PLFile>();
    file->initEmptyFile();
    return file;
}

qint64 PLFile::nextUniqueID()
{
    return ++uniqueCounter;
}

// Lifts the counter to an ID read from a snapshot so that new nodes do not get it again. With the
// counter at 10, a loaded 42 makes the next new ID 43, while a loaded 7 changes nothing. A failed
// exchange reloads current, so the loop ends as soon as another thread has raised the counter far
// enough.
void PLFile::loadedFileWithUniqueID(qint64 uniqueID)
{
    qint64 current = uniqueCounter.load();
    while (uniqueID > current && !uniqueCounter.compare_exchange_weak(current, uniqueID)) {
    }
}

QString PLFile::resolveAliasFilePath(const QString& path)
{
    if (path.isNull())
        return QString();
    // Paths that are not absolute, such as an empty file's "PLFile:/17", name nothing on disk and
    // come back unchanged.
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    return PLPathProbe::resolveAlias(path);
}

// Linux keeps the nice value per thread, so passing the kernel thread ID lowers the calling worker
// alone and leaves the rest of the process as it was. An ordinary process usually may not raise
// the priority again, so call this only on threads that can stay at 19.
void PLFile::lowerPriorityIfBackgroundOperation()
{
    // Only queue workers: they exist to load, so the lowered priority may stay with them. Not the
    // built-in files' queues: what they load (the generators and their icons) is waited for, and a
    // thread at the lowest priority beside busy ones may not run for many seconds.
    const PLMediaOperationQueue* queue = PLMediaOperationQueue::currentQueue();
    if (!queue)
        return;
    const auto manager = PLFileManager::defaultManager();
    if (manager && (queue == &manager->highPriorityQueue() || queue == &manager->builtInQueue()))
        return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

PLFileLessThan PLFile::filePathMatchesSortDescriptor(const QString& path)
{
    if (path.isNull())
        return nullptr;
    // Descending on "the media path equals `path`": matching files sort after the others.
    return [path](const PLFilePtr& a, const PLFilePtr& b) {
        // Two matching files, or two that do not match, compare as equal, which keeps this a
        // strict weak ordering as sorting requires. A null file counts as not matching.
        const bool aMatches = a && a->mediaFilePath() == path;
        const bool bMatches = b && b->mediaFilePath() == path;
        return !aMatches && bMatches;
    };
}

// ---------------------------------------------------------------------------------------------
// Construction and teardown

PLFile::PLFile()
{
    // The registry is set up before any field is filled. The generalInit called next is this
    // class's own, even when a subclass declares one, since the subclass part does not exist yet.
    initialize();
    generalInit();
}

PLFile::~PLFile()
{
    // Covers a node dropped without an explicit prepareToBeDeleted. The call is qualified because
    // the subclass parts are already gone, so a subclass that must clean up its own state needs
    // the explicit call earlier.
    if (!deleted_.load())
        PLFile::prepareToBeDeleted();
    icon_.clear();
}

void PLFile::generalInit()
{
    // Each node gets a fresh ID here, even one about to be loaded from a snapshot; loadSnapshot
    // then replaces it with the stored one.
    uniqueFileID_.store(nextUniqueID());
    const PLFileDefaults defaults = PLFileDefaults::fromUserDefaults();
    fps_.store(defaults.fps);
    // An absent default leaves the member's initial value, while a present one is applied whether
    // it is true or false.
    if (defaults.locked)
        isLocked_.store(*defaults.locked);
    if (!defaults.revertOnEject)
        revertOnEject_.store(false);
    sizingMode_.store(defaults.sizingMode);
    setSize(defaults.size);
}

// Sets up a node from its path and returns true in every case, also for a file that does not
// exist; callers learn that from statusMissing. A null path leaves the node without name, type or
// status change.
bool PLFile::initWithPath(const QString& path)
{
    setFilePath(path);
    if (path.isNull())
        return true;
    // "mirx:/" paths stand for items without a file, so they get a name from the path and no
    // metadata, type or file check.
    setIsDiskBased(!path.startsWith(QLatin1String("mirx:/")));
    if (!isDiskBased()) {
        setFileName(deletingPathExtension(lastPathComponent(path)));
        return true;
    }
    // Checked before anything touches the file, since a read on a degraded volume could block. The
    // node still gets a name and type from the path text, and is marked missing without metadata.
    if (PLVolumeGuard::isPathOnDegradedVolume(path)) {
        setFileName(deletingPathExtension(lastPathComponent(path)));
        setFileType(pathExtension(path));
        setStatus(statusMissing);
        return true;
    }
    // The item typing this path made a moment ago, else a new one.
    const auto typed = PLFileKindRegistry::takeTypingItem(path);
    // Two kinds of "nothing" are kept apart: an empty optional means no item was left for this
    // path and one is made now, while an optional holding null is a result already and is taken as
    // it is, without a second read.
    const std::shared_ptr<PLMetadataItem> item = typed ? *typed : PLFileMetadata::createWithPath(path);
    setMetaData(item);
    if (item) {
        // The creation date is kept as the relink hint, apart from the metadata item, so that it
        // can be written to snapshots and read back.
        setRelinkHint(PLFileMetadata::value(*item, QStringLiteral("kMDItemContentCreationDate")));
        const QString name = PLFileNaming::forPath(*item, path);
        if (name.isEmpty())
            PLLog("err: Could not determine name of file at path on initWithPath %s",
                  PLLogBoundedPath(path).constData());
        setFileName(name);
    } else {
        setFileName(PLFileNaming::forPathWithoutItem(path));
    }
    setFileType(pathExtension(path));
    if (PLPathProbe::fileExists(path))
        updateStatus();
    else
        setStatus(statusMissing);
    return true;
}

// Unlike initWithPath, this fails on a null item, as the item is the only source of path and name.
// A path that is empty or does not exist makes the node not disk based, so parent() then answers
// only with an explicit parent.
bool PLFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item)
        return false;
    setMetaData(item);
    const QString path = PLFileMetadata::path(*item);
    setIsDiskBased(!path.isEmpty() && PLNativeFileName::exists(path));
    setFilePath(path);
    setRelinkHint(PLFileMetadata::value(*item, QStringLiteral("kMDItemContentCreationDate")));
    const QString name = PLFileNaming::forMetadataItem(*item, path);
    if (name.isEmpty())
        PLLog("err: Could not determine name of file at path on initWithMetadataItem %s",
              PLLogBoundedPath(path).constData());
    setFileName(name);
    updateStatus();
    return true;
}

// The node's own ID makes the path unique: the node with ID 17 becomes "PLFile:/17". Without the
// leading slash it cannot be taken for a file on disk.
void PLFile::initEmptyFile()
{
    isEmptyFile_.store(true);
    setFilePath(QStringLiteral("PLFile:/%1").arg(uniqueFileID()));
}

// Tells the delegates, marks the node deleted, stops the watch and then unloads under the write
// lock. The order matters: delegates are told while deleted_ is still false, so the accessors that
// test only that flag still answer them.
void PLFile::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    if (!deletedByForce_.load())
        notifyDelegatesFileWillBeDeleted();
    // Two threads may both get past the first check; the exchange lets one of them go on, so the
    // unload below runs once.
    if (deleted_.exchange(true))
        return;
    inspected_.store(false);
    if (isDiskBased_.load())
        PLFileManager::defaultManager()->stopWatchingFile(this);
    auto finish = [](PLFile* file) {
        file->PLFile::unloadForTeardown();
    };
    // Only tried, never waited for, because a load may hold the lock for long and the caller could
    // be a thread that must not stall.
    if (auto g = tryWriteGuard()) {
        finish(this);
        return;
    }
    // A load holds the lock: finish once it lets go, keeping the node alive until then.
    if (PLFilePtr self = sharedFile()) {
        // The thread owns a shared pointer, so the node lives until the load has let go and the
        // unload is done. When sharedFile() gives none, there is nothing to hold the node with and
        // this step is left out.
        std::thread([self, finish] {
            auto g = self->writeGuard();
            finish(self.get());
        }).detach();
    }
}

void PLFile::unloadForTeardown()
{
    // Under the write lock. Kinds' unload is virtual and runs while the node is whole.
    unload();
    contentsMenu_.reset();
}

// ---------------------------------------------------------------------------------------------
// Fields

QString PLFile::filePath() const { return fields_.filePath(); }

// Stores the path, then keeps the manager's dictionary in step with it. A change from "/a/x.mov"
// to "/b/x.mov" is offered to moveFile first; when that refuses, or when there was no earlier path
// or it is the same, the node is added under the new one. A null path is stored without any
// dictionary change.
void PLFile::setFilePath(const QString& path)
{
    const QString old = fields_.exchangeFilePath(path);
    if (path.isNull())
        return;
    PLFilePtr self = sharedFile();
    if (!self)
        return;
    auto manager = PLFileManager::defaultManager();
    if (old.isNull() || old == path || !manager->moveFile(self, old, path))
        manager->addFileToDictionary(self);
}

QString PLFile::fileName() const { return fields_.fileName(); }
void PLFile::setFileName(const QString& name) { fields_.setFileName(name); }
QString PLFile::fileType() const { return fields_.fileType(); }
void PLFile::setFileType(const QString& fileType) { fields_.setFileType(fileType); }
QString PLFile::fileDescription() const { return fields_.fileDescription(); }
void PLFile::setFileDescription(const QString& description) { fields_.setFileDescription(description); }
QString PLFile::extendedFileDescription() const { return fields_.extendedFileDescription(); }

void PLFile::setExtendedFileDescription(const QString& description)
{
    fields_.setExtendedFileDescription(description);
}

void PLFile::addLocalizedPath(const QString& path)
{
    // The manager is asked before the list is changed, and a path it refuses is not recorded. The
    // list therefore holds only paths the manager accepted for this node.
    if (deleted() || path.isEmpty() || filePathsArray_.lockContainsObject(path))
        return;
    PLFilePtr self = sharedFile();
    if (self && PLFileManager::defaultManager()->addLocalizedPath(path, self))
        filePathsArray_.lockAddObject(path);
}

void PLFile::removeLocalizedPath(const QString& path)
{
    if (deleted() || !filePathsArray_.lockContainsObject(path))
        return;
    PLFileManager::defaultManager()->removeLocalizedPath(path, this);
    auto g = filePathsArray_.writeGuard();
    filePathsArray_.array().removeAll(path);
}

std::shared_ptr<PLMetadataItem> PLFile::metaData() const { return fields_.metaData(); }
void PLFile::setMetaData(std::shared_ptr<PLMetadataItem> item) { fields_.setMetaData(std::move(item)); }
QVariant PLFile::relinkHint() const { return fields_.relinkHint(); }
void PLFile::setRelinkHint(const QVariant& hint) { fields_.setRelinkHint(hint); }

QVariant PLFile::modificationDate() const
{
    const QString path = filePath();
    if (!isDiskBased() || path.isEmpty() || PLVolumeGuard::isPathOnDegradedVolume(path))
        return QVariant();
    // The file system is asked inside a bounded block because a volume can stop answering after
    // the degraded check above. The block captures the path by value and not the node, so it
    // depends on nothing that belongs to this object.
    const QVariant date = PLVolumeGuard::runBoundedBlock(
        [path]() -> QVariant {
            const QDateTime modified = PLNativeFileName::lastModified(path);
            return modified.isValid() ? QVariant(modified) : QVariant();
        },
        3.0);
    // Anything other than a date, such as the invalid value for a file without a valid time,
    // becomes an invalid QVariant.
    return date.typeId() == QMetaType::QDateTime ? date : QVariant();
}

namespace {

bool revealInFileManager(const QString& path)
{
    // A null, empty or relative path is refused here, so showErrorLogInFinder can pass its log
    // path unchecked and logs only when something was revealed.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return false;
    PLFileReveal::revealURLsInFileManager({QUrl::fromLocalFile(path)});
    return true;
}

}   // namespace

void PLFile::selectFileInExternalViewer()
{
    if (!deleted() && isDiskBased())
        revealInFileManager(filePath());
}

void PLFile::showErrorLogInFinder()
{
    const QString log = errorLogURL();
    if (revealInFileManager(log))
        PLLog("\t\tselecting error log path %s in the file manager", PLLogBoundedPath(log).constData());
}

QSizeF PLFile::size() const { return fields_.size(); }
void PLFile::setSize(const QSizeF& size) { fields_.setSize(size); }

QVariantMap PLFile::attributesCopy() const
{
    QVariantMap out;
    const auto copy = attributes_.lockCreateDictCopy();
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void PLFile::setAttribute(const QVariant& value, const QString& key)
{
    // An invalid value is ignored and does not erase an earlier one; use removeAttributeForKey for
    // that. Lookups read an invalid value as "not set", so storing one would mean nothing.
    if (key.isEmpty() || !value.isValid())
        return;
    attributes_.lockSetObject(value, key);
}

void PLFile::removeAttributeForKey(const QString& key)
{
    if (key.isEmpty())
        return;
    attributes_.lockRemoveObjectForKey(key);
}

// Looks in the node's own attributes first, then in the metadata item, and only then at computed
// keys. An attribute set on the node thus hides the file's metadata of the same name.
QVariant PLFile::attributeForKey(const QString& key)
{
    if (deleted() || key.isNull())
        return QVariant();
    const QVariant own = attributes_.lockObjectForKey(key);
    if (own.isValid())
        return own;
    const QVariant meta = metaDataForKey(key);
    if (meta.isValid())
        return meta;
    if (key == QLatin1String("createSnapshot"))
        return createSnapshot();
    return QVariant();
}

QVariant PLFile::metaDataForKey(const QString& key) const
{
    if (deleted())
        return QVariant();
    const auto item = metaData();
    return item ? PLFileMetadata::value(*item, key) : QVariant();
}

// ---------------------------------------------------------------------------------------------
// Tree

PLFilePtr PLFile::parent()
{
    if (deleted())
        return nullptr;
    // An explicit parent wins over the one derived from the path. Without one, a disk node at
    // "/a/b/c.mov" gets the node for "/a/b", which the manager looks up on each call, and a
    // virtual node has no parent.
    if (PLFilePtr up = fields_.explicitParent())
        return up;
    if (!isDiskBased())
        return nullptr;
    const QString up = parentPath(filePath());
    if (up.isEmpty())
        return nullptr;
    return PLFileManager::defaultManager()->fileAtPath(up);
}

void PLFile::setParent(const PLFilePtr& parent)
{
    // Disk nodes ignore this, as their parent follows from their path. loadContentsFromSnapshot
    // relies on it and calls setParent on every child without asking what kind it is.
    if (deleted() || isReadOnly() || isDiskBased())
        return;
    fields_.setExplicitParent(parent);
}

// Returns the chain from this node upwards, itself first. A node that is its own parent marks the
// top of the disk tree, and the "/Volumes" node is added above it.
PLFileArray PLFile::pathComponents()
{
    if (deleted())
        return {};
    PLFileArray out;
    PLFilePtr node = sharedFile();
    while (node && out.size() < kMaxPathDepth) {
        out.append(node);
        PLFilePtr up = node->parent();
        if (up && up.get() == node.get()) {
            if (auto volumes = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Volumes")))
                out.append(volumes);
            break;
        }
        // Without this check, A with parent B and B with parent A would repeat until the depth
        // limit; here the result is A, B.
        if (up && out.contains(up))   // a loop of explicit parents
            break;
        node = up;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Snapshot

QVariantMap PLFile::createSnapshot()
{
    PLFileSnapshotWrite write;
    write.uniqueID = uniqueFileID();
    write.path = filePath();
    write.localizedPaths = localizedPaths();
    write.name = fileName();
    write.relinkHint = relinkHint();
    write.type = type();
    write.locked = isLocked();
    write.revertOnEject = revertOnEject();
    write.description = fileDescription();
    write.attributes = attributesCopy();
    write.keptHint = &keptHintArchive_;
    write.keptAttributes = &keptAttributesArchive_;
    // Only a virtual folder that agrees to store its contents writes its children, each through
    // its own createSnapshot, so nested folders recurse. A disk folder leaves them out, as its
    // children can be listed again from disk.
    if (isDirectory() && contentsArray() && !isDiskBased() && shouldStoreContentsInSnapshot()) {
        QVariantList children;
        for (const PLFilePtr& child : contentsArray()->lockCreateArrayCopy()) {
            if (!child)
                continue;
            const QVariantMap childSnap = child->createSnapshot();
            if (!childSnap.isEmpty())
                children.append(childSnap);
        }
        write.contents = children;
    }
    return write.toSnapshot();
}

// Applies a snapshot to a node that already exists. Optional values that are absent leave the node
// as it is, but revertOnEject and size are set every time.
void PLFile::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const PLFileSnapshotRead read = PLFileSnapshotRead::fromSnapshot(snapshot);
    // A disk file's name comes from the file itself, so the stored one is used only for virtual
    // nodes.
    if (!isDiskBased() && read.name)
        setFileName(*read.name);
    if (read.uniqueID) {
        uniqueFileID_.store(*read.uniqueID);
        // Taking over the stored ID alone is not enough: the counter must pass it too, or a later
        // new node could receive the same ID.
        loadedFileWithUniqueID(*read.uniqueID);
    }
    if (read.locked)
        setIsLocked(*read.locked);
    setRevertOnEject(read.revertOnEject);
    if (read.sizingMode)
        setSizingMode(*read.sizingMode);
    setSize(read.size);
    if (!isReadOnly() && read.description)
        setFileDescription(*read.description);

    // The stored attributes replace the whole dictionary, so a key set earlier and missing from
    // the snapshot is gone afterwards. The new table is built before the lock is taken, which
    // keeps the locked part short.
    if (read.attributes) {
        QHash<QString, QVariant> entries;
        for (auto it = read.attributes->cbegin(); it != read.attributes->cend(); ++it)
            entries.insert(it.key(), it.value());
        auto g = attributes_.writeGuard();
        attributes_.dict() = entries;
    }
    if (read.relinkHint)
        setRelinkHint(*read.relinkHint);
    keepArchives(snapshot, read);

    // An icon entry that is present but empty clears the icon, while an absent entry leaves the
    // current one.
    if (read.icon) {
        icon_.take(read.icon->isEmpty() ? QImage() : PLFileTypeIcons::decodeStored(*read.icon));
    }

    // Must come before the contents are loaded, since the next step skips a node without a child
    // list.
    if (isDirectory() && !isReadOnly() && !contentsArray())
        makeContentsArray();
    if (read.contents && contentsArray())
        loadContentsFromSnapshot(*read.contents);
}

// Remembers the archived bytes without changing any value of the node, for a node that takes its
// values by another way than loadSnapshot.
void PLFile::keepArchivesOfSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    keepArchives(snapshot, PLFileSnapshotRead::fromSnapshot(snapshot));
}

// The next snapshot writes these bytes back while the values stay as read: an open's saved-state
// snapshot would otherwise archive every clip again.
void PLFile::keepArchives(const QVariantMap& snapshot, const PLFileSnapshotRead& read)
{
    // Only the archived form, a byte array, can be written back later. Attributes stored in
    // another form are not kept and get archived as usual.
    const QVariant attributes = snapshot.value(QStringLiteral("attribs"));
    if (read.attributes && attributes.typeId() == QMetaType::QByteArray)
        keptAttributesArchive_.keep(QVariant(*read.attributes), attributes.toByteArray());
    if (read.relinkHint && read.relinkHint->isValid())
        keptHintArchive_.keep(*read.relinkHint, snapshot.value(QStringLiteral("relinkHint")).toByteArray());
}

// Replaces the child list with nodes made from the stored entries. The old children are copied out
// first, so they stay alive while this node is taken off their delegate lists, outside the list's
// lock.
void PLFile::loadContentsFromSnapshot(const QVariantList& children)
{
    PLFilePtr self = sharedFile();
    if (!self)
        return;
    const PLFileArray dropped = contentsArray()->lockCreateArrayCopy();
    contentsArray()->lockRemoveAllObjects();
    for (const PLFilePtr& old : dropped)
        if (old)
            old->removeDelegate(this, false);
    auto manager = PLFileManager::defaultManager();
    for (const QVariant& entry : children) {
        // An entry that is not a map adds no child but still sends a notification, so delegates
        // hear once per stored entry, usable or not.
        if (entry.typeId() != QMetaType::QVariantMap) {
            notifyDelegatesFileDidChange();
            continue;
        }
        QVariantMap childSnap = entry.toMap();
        // A disk folder's children get a path inside this folder, built from the stored name,
        // which replaces any stored path. The name is made unique against the children added so
        // far, so two entries with the same name do not end up at the same path.
        if (isDiskBased()) {
            const QString base = PLSnapshotValue::string(childSnap.value(QStringLiteral("name"))).value_or(QString());
            childSnap.insert(QStringLiteral("path"), filePath() + QLatin1Char('/') + nextUniqueNameWithBaseString(base));
        }
        // The manager may answer with a node it already knows, even this one; a folder must not
        // become its own child.
        if (PLFilePtr child = manager->fileForSnapshot(childSnap); child && child.get() != this) {
            child->setParent(self);
            // The child is loaded and listed only if it accepts this node as delegate, which a
            // deleted child refuses. It enters the list after its own snapshot is loaded, so
            // readers of the list do not meet a half-loaded child.
            if (child->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(self))) {
                child->loadSnapshot(childSnap);
                contentsArray()->lockAddObject(child);
            }
        }
        notifyDelegatesFileDidChange();
    }
}

// A disk node is its own version and is returned as it is. For a virtual node, the node of the
// same type at the new path takes over this one's snapshot.
PLFilePtr PLFile::createVersionWithFilePath(const QString& path)
{
    if (path.isNull())
        return nullptr;
    if (isDiskBased())
        return sharedFile();
    if (filePath().isNull())
        return nullptr;
    PLFilePtr version = PLFileManager::defaultManager()->fileAtPath(path, type());
    if (!version)
        return nullptr;
    QVariantMap snap = createSnapshot();
    // The stored path belongs to the source node and must not travel to the version, which has its
    // own.
    snap.remove(QStringLiteral("path"));
    version->loadSnapshot(snap);
    return version;
}

// ---------------------------------------------------------------------------------------------
// Icon

QImage PLFile::copyLockRetainedIcon()
{
    if (deleted())
        return QImage();
    const QImage icon = icon_.copy();
    const qint64 s = status();
    const bool busy = isDiskBased() && (s == statusLoadQueued || s == statusLoading);
    if (!busy && s == statusMissing)
        return PLFileTypeIcons::missingFile();
    if (!icon.isNull())
        return icon;
    const QString path = filePath();
    if (isDiskBased() && !path.isEmpty())
        return systemIconForPath(path);
    return QImage();
}

QImage PLFile::cautionImage()
{
    return PLFileTypeIcons::caution();
}

QImage PLFile::systemIconForPath(const QString& path) const
{
    return PLFileTypeIcons::forExtension(pathExtension(path).toLower(), isDirectory());
}

void PLFile::setIcon(const QImage& icon)
{
    if (deleted())
        return;
    icon_.set(icon);
}

bool PLFile::loadCachedThumbnailIfAvailable()
{
    if (deleted())
        return false;
    // An icon that is kept over unloads counts as already available, so the thumbnail cache is not
    // asked and cannot replace it.
    if (icon_.keepOverUnloads())
        return true;
    const QImage thumb = PLThumbnailCache::global().cachedThumbForPath(filePath());
    if (thumb.isNull())
        return false;
    icon_.take(thumb);
    return true;
}

bool PLFile::releaseIconOnUnload() const { return icon_.releaseOnUnload(); }
void PLFile::setReleaseIconOnUnload(bool on) { icon_.setReleaseOnUnload(on); }

// ---------------------------------------------------------------------------------------------
// Status machine

void PLFile::updateStatus() { statusMachine_.updateStatus(*this); }
bool PLFile::loadIfNeeded() { return statusMachine_.loadIfNeeded(*this); }
bool PLFile::doSynchronousLoad() { return statusMachine_.doSynchronousLoad(*this); }
void PLFile::finishedSynchronousLoad() { statusMachine_.finishedSynchronousLoad(); }

// The base load only starts watching the file, and only for a disk node with metadata; subclasses
// add the loading of their own content.
void PLFile::threadedLoadMethod()
{
    if (isDiskBased() && metaData())
        if (PLFilePtr self = sharedFile())
            PLFileManager::defaultManager()->watchFile(self);
}

void PLFile::unload()
{
    // During a synchronous load the whole unload is skipped, so the node keeps its icon, its watch
    // and its place in the queue.
    if (performingSynchronousLoad())
        return;
    auto manager = PLFileManager::defaultManager();
    // Leaves the loading queue before anything is released, so that no queued load starts on a
    // node being emptied. The status machine is told last, after clearCache has set its own
    // status.
    manager->removeFileFromLoadingQueue(this);
    manager->stopWatchingFile(this);
    clearCache();
    icon_.releaseForUnload();
    statusMachine_.didUnload();
}

void PLFile::clearCache()
{
    setStatus(statusLoaded);
}

void PLFile::clearCacheIfNeeded() { statusMachine_.clearCacheIfNeeded(*this); }

// Re-reads the metadata item and brings path, name and status in line with it. The status machine
// decides whether a refresh may go on; a null item ends it with nothing changed.
void PLFile::refresh()
{
    if (deleted() || deletedByForce())
        return;
    const auto item = statusMachine_.beginRefresh(*this);
    if (!item)
        return;
    const QString itemPath = PLFileMetadata::path(*item);
    const QString path = filePath();
    // The item can know a newer path than the node. With "/a/old.mov" here and "/b/new.mov" in the
    // item, the node follows to the second. Both must be non-empty, so an item without a path
    // never wipes the node's.
    const bool moved = !itemPath.isEmpty() && !path.isEmpty() && itemPath != path;
    if (moved)
        setFilePath(itemPath);
    const QString name = PLFileNaming::forRefresh(*item, itemPath);
    if (!name.isEmpty())
        setFileName(name);
    // The display name is a last resort for a node that still has no name; an existing name is not
    // overwritten by it.
    if (fileName().isEmpty())
        setFileName(PLFileNaming::displayName(*item));
    updateStatus();
    // Runs after the path has changed, so a disk node's parent is worked out from the new path and
    // it is the new folder that refreshes.
    if (moved)
        if (PLFilePtr up = parent())
            up->refresh();
}

// Receives a change of the watched file. Virtual nodes ignore it, as do nodes whose deletion has
// begun.
void PLFile::file(const QString& path, qint64 changed)
{
    (void)path;
    if (deleted() || deletedByForce() || !isDiskBased())
        return;
    switch (changed) {
    case changeDeleted:
        // The status is set before the refresh, so the refresh starts from a missing file, and the
        // watch ends because the watched file is gone.
        setStatus(statusMissing);
        PLFileManager::defaultManager()->stopWatchingFile(this);
        refresh();
        notifyDelegatesFileDidChange();
        return;
    case changeWritten:
        // New content alone moves or renames nothing, so delegates are told without a refresh.
        notifyDelegatesFileDidChange();
        return;
    case changeLink:
    case changeRevoked:
        return;
    default:
        refresh();
        notifyDelegatesFileDidChange();
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Delegates

bool PLFile::addDelegate(const PLFileDelegatePtr& delegate, bool update)
{
    // A node may not be its own delegate, or a change notice would come straight back to it. The
    // cast gives both pointers the same type, so that the addresses can be compared.
    if (!delegate || deleted() || delegate.get() == static_cast<PLFileDelegateProtocol*>(this))
        return false;
    // The status is updated only when the list really took the delegate. The method returns true
    // either way, so true does not mean that the delegate was new.
    if (delegates_.add(delegate) && update)
        updateStatus();
    return true;
}

void PLFile::removeDelegate(const PLFileDelegateProtocol* delegate, bool update)
{
    if (deleted())
        return;
    delegates_.remove(delegate);
    if (update)
        updateStatus();
}

qint64 PLFile::delegateCount() const
{
    return liveDelegates().size();
}

QList<PLFileDelegatePtr> PLFile::liveDelegates() const
{
    return delegates_.live();
}

// Null names are left out but empty ones are kept, and inUse() builds on that: a delegate that
// returns a null name does not make the file count as used.
QStringList PLFile::delegateDisplayNames() const
{
    if (deleted())
        return {};
    QStringList names;
    for (const PLFileDelegatePtr& delegate : liveDelegates()) {
        const QString name = delegate->fileDelegateDisplayName(const_cast<PLFile*>(this));
        if (!name.isNull())
            names.append(name);
    }
    return names;
}

bool PLFile::inUse() const
{
    Visited visited;
    return inUse(visited);
}

bool PLFile::inUse(Visited& visited) const
{
    if (deleted())
        return false;
    // A folder is in use only through its children; its own delegates do not count. The visited
    // set ends loops and makes a folder reachable by two ways be searched once.
    if (isDirectory()) {
        if (!contentsArray() || visited.contains(this))
            return false;
        visited.insert(this);
        for (const PLFilePtr& child : contentsArray()->lockCreateArrayCopy())
            if (child && child->inUse(visited))
                return true;
        return false;
    }
    return !delegateDisplayNames().isEmpty();
}

void PLFile::notifyDelegatesFileDidChange()
{
    if (deleted() || deletedByForce())
        return;
    // Walks a list returned by value, so a delegate may add or remove delegates during its
    // callback without disturbing this loop.
    for (const PLFileDelegatePtr& delegate : liveDelegates())
        delegate->fileDidChange(this);
}

void PLFile::notifyDelegatesFileWasLoaded()
{
    if (deleted() || deletedByForce())
        return;
    for (const PLFileDelegatePtr& delegate : liveDelegates())
        delegate->fileDidLoad(this);
}

void PLFile::notifyDelegatesIconDidChange()
{
    if (deleted() || deletedByForce())
        return;
    for (const PLFileDelegatePtr& delegate : liveDelegates())
        delegate->fileIconDidChange(this);
}

void PLFile::notifyDelegatesFileWillBeDeleted()
{
    // The exchange lets the first caller through and turns later ones away, so delegates hear of
    // the deletion once. From then on the other notifications stay silent, as they test the same
    // flag.
    if (deleted() || deletedByForce_.exchange(true))
        return;
    inspected_.store(false);
    for (const PLFileDelegatePtr& delegate : liveDelegates())
        delegate->fileWillBeDeleted(this);
}

// ---------------------------------------------------------------------------------------------
// Containers

bool PLFile::hasContents() const
{
    // Tells whether a child list exists, not whether it holds anything: a folder listed as empty
    // has contents.
    return contentsArray() != nullptr;
}

PLFileArray PLFile::contents() const
{
    if (deleted() || deletedByForce())
        return {};
    return contents_.copy();
}

qint64 PLFile::contentsCount() const
{
    if (deleted() || deletedByForce())
        return 0;
    return contents_.count();
}

PLFileArray PLFile::nonEmptyContents() const
{
    PLFileArray out;
    for (const PLFilePtr& child : contents())
        if (child && !child->isEmptyFile())
            out.append(child);
    return out;
}

qint64 PLFile::nonEmptyContentsCount() const
{
    return nonEmptyContents().size();
}

PLFilePtr PLFile::fileAtIndex(qint64 index) const
{
    if (deleted() || deletedByForce())
        return nullptr;
    return contents_.at(index);
}

PLFileArray PLFile::filesAtIndexes(const QList<qint64>& indexes) const
{
    if (deleted() || deletedByForce())
        return {};
    return contents_.atIndexes(indexes);
}

PLFilePtr PLFile::fileForUniqueID(qint64 uniqueID)
{
    Visited visited;
    return fileForUniqueID(uniqueID, visited);
}

// Searches depth first, starting with this node, and returns the first match. A folder already
// visited is not entered again, so folders containing each other cannot recurse forever.
PLFilePtr PLFile::fileForUniqueID(qint64 uniqueID, Visited& visited)
{
    if (deleted() || deletedByForce())
        return nullptr;
    if (uniqueFileID() == uniqueID)
        return sharedFile();
    if (!contentsArray() || visited.contains(this))
        return nullptr;
    visited.insert(this);
    // Children are walked on a copy, so a child's own walk never runs under this node's lock.
    for (const PLFilePtr& child : contentsArray()->lockCreateArrayCopy())
        if (child)
            if (PLFilePtr found = child->fileForUniqueID(uniqueID, visited))
                return found;
    return nullptr;
}

PLFilePtr PLFile::fileForName(const QString& name)
{
    Visited visited;
    return fileForName(name, visited);
}

// Works like the ID search, with one difference: a node without a name ends the search of its
// whole branch. Of several files with the same name, the first in list order, depth first, is
// returned.
PLFilePtr PLFile::fileForName(const QString& name, Visited& visited)
{
    if (deleted() || deletedByForce() || name.isNull())
        return nullptr;
    const QString own = fileName();
    if (own.isNull())
        return nullptr;
    if (own == name)
        return sharedFile();
    if (!contentsArray() || visited.contains(this))
        return nullptr;
    visited.insert(this);
    for (const PLFilePtr& child : contentsArray()->lockCreateArrayCopy())
        if (child)
            if (PLFilePtr found = child->fileForName(name, visited))
                return found;
    return nullptr;
}

PLFileArray PLFile::filteredContentsUsingPredicate(const PLFilePredicate& predicate) const
{
    if (deleted() || deletedByForce())
        return {};
    return contents_.filtered(predicate);
}

// Gathers the files of all nested folders and then filters them, so the predicate runs while no
// child list is locked. Folders are walked but not returned, and a null predicate keeps every
// gathered file.
PLFileArray PLFile::recursiveFilteredContentsUsingPredicate(const PLFilePredicate& predicate, bool includeEmptyFiles)
{
    PLFileArray out;
    if (deleted() || deletedByForce())
        return out;
    Visited visited;
    collectLeaves(out, includeEmptyFiles, visited);
    if (!predicate)
        return out;
    PLFileArray filtered;
    for (const PLFilePtr& f : out)
        if (predicate(f))
            filtered.append(f);
    return filtered;
}

void PLFile::collectLeaves(PLFileArray& out, bool includeEmptyFiles, Visited& visited)
{
    if (deleted() || deletedByForce() || !contentsArray() || visited.contains(this))
        return;
    visited.insert(this);
    const PLFilePtr myParent = fields_.explicitParent();
    for (const PLFilePtr& child : contentsArray()->lockCreateArrayCopy()) {
        // A child that is also this node's explicit parent is skipped. Otherwise the walk would
        // climb out of the starting folder and collect its siblings' files too, which the visited
        // set alone would not prevent.
        if (!child || (myParent && child == myParent))
            continue;
        if (child->isDirectory())
            child->collectLeaves(out, includeEmptyFiles, visited);
        else if (!child->isEmptyFile() || includeEmptyFiles)
            out.append(child);
    }
}

void PLFile::sortContentsWithDescriptors(const PLFileLessThan& lessThan)
{
    if (deleted() || isReadOnly())
        return;
    contents_.sort(lessThan);
}

void PLFile::reverseOrder()
{
    if (deleted() || isReadOnly())
        return;
    contents_.reverse();
}

PLFileArray PLFile::inspectedContents() const
{
    // Covers the direct children only; nested folders are not searched.
    return filteredContentsUsingPredicate([](const PLFilePtr& f) { return f && f->inspected(); });
}

PLFilePtr PLFile::parentOfFile(const PLFilePtr& file)
{
    Visited visited;
    return parentOfFile(file, visited);
}

PLFilePtr PLFile::parentOfFile(const PLFilePtr& file, Visited& visited)
{
    if (!file || deleted() || deletedByForce() || !contentsArray() || visited.contains(this))
        return nullptr;
    visited.insert(this);
    const bool diskBased = isDiskBased();
    for (const PLFilePtr& child : contentsArray()->lockCreateArrayCopy()) {
        if (!child)
            continue;
        if (child == file)
            return sharedFile();
        // A virtual folder searches only its virtual subfolders, so looking for a file does not
        // run through whole disk folders placed in it. A disk folder searches all its subfolders.
        // A direct child is found in either case, as it is compared first.
        if (child->isDirectory() && (diskBased || !child->isDiskBased()))
            if (PLFilePtr found = child->parentOfFile(file, visited))
                return found;
    }
    return nullptr;
}

QString PLFile::nextUniqueNameWithBaseString(const QString& base) const
{
    return contents_.nextUniqueName(base);
}

void PLFile::trimAllEmptyFiles()
{
    if (deleted() || !contentsArray())
        return;
    // The notice goes out even when nothing was removed, unlike trimExcessEmptyFilesAtIndex, which
    // reports only a real change.
    const PLFileArray dropped = contents_.takeAllEmpty();   // released after the delegates heard
    notifyDelegatesFileDidChange();
}

void PLFile::trimExcessEmptyFiles()
{
    if (deleted())
        return;
    // Sends no notice, so a caller that needs its delegates told must do that itself. The removed
    // files are released here at once.
    contents_.takeTrailingEmpty();
}

void PLFile::trimExcessEmptyFilesAtIndex(qint64 index)
{
    if (deleted())
        return;
    const PLFileArray dropped = contents_.takeEmptyRunAt(index);   // released after the delegates heard
    if (!dropped.isEmpty())
        notifyDelegatesFileDidChange();
}

std::shared_ptr<PLMenuRep> PLFile::contentsMenu()
{
    if (deleted() || !isDirectory())
        return nullptr;
    // The menu is handed a builder instead of a finished menu, so the children need not be read
    // when a cached one exists. refreshContentsMenu uses the same builder to replace it.
    return contentsMenu_.menu([this] { return buildContentsMenu(); });
}

void PLFile::refreshContentsMenu()
{
    if (deleted())
        return;
    contentsMenu_.rebuild([this] { return buildContentsMenu(); });
}

std::shared_ptr<PLMenuRep> PLFile::buildContentsMenu()
{
    return isDirectory() ? PLFileManager::menuRepForFiles(contents(), 1) : nullptr;
}

std::shared_ptr<PLMenuRep> PLFile::cachedContentsMenu() { return contentsMenu_.cached(); }

QString PLFile::description() const
{
    if (deleted() && deletedByForce())
        return QStringLiteral("Deleted file");
    const QString path = filePath();
    // A missing name or path leaves the name blank. A file "x" at "/a/x.mov" of type 2 with ID 7
    // reads "PLFile Name: x, Path: /a/x.mov, Type: 2, ID: 7".
    const QString name = (fileName().isNull() || path.isNull()) ? QString(QLatin1String("")) : fileName();
    return QStringLiteral("PLFile Name: %1, Path: %2, Type: %3, ID: %4").arg(name, path).arg(type()).arg(uniqueFileID());
}
