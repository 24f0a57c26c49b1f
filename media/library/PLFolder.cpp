/*
 * Lists a directory into child nodes, sub-folders first, and passes the children's events on to
 * its own delegates. threadedLoadMethod types the first piece of a long listing itself; a chain of
 * FillOperation objects adds the rest through addFilledFiles and ends in finishFilling.
 * listingGeneration_ ties them together: a load or unload raises it, and work carrying an older
 * number stops. Items that drop out of the listing lose this folder as delegate before they go to
 * purgeFiles.
 */
#include "media/library/PLFolder.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLMediaOperationQueue.h"
#include "media/library/PLPathProbe.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

bool folderAcceptsPath(const QString& path)
{
    // The volume is asked about first, so that a degraded one is refused without a look at the
    // path itself.
    if (path.isNull() || PLVolumeGuard::isPathOnDegradedVolume(path))
        return false;
    bool isDirectory = false;
    return PLPathProbe::fileExists(path, &isDirectory) && isDirectory;
}

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // With a home of "/home/u", "~/clips" keeps its slash through mid(1) and becomes
    // "/home/u/clips". A form such as "~other" is returned as it stands.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Folders pass their items' events on to their own delegates, which may be folders again; links
// on disk can close that chain into a loop. Each folder passes an event on at most once per chain
// (per thread).
class ForwardOnce {
public:
    // If folder A passes an event to B and B passes it back, the second guard on A finds A in the
    // set and first() is false, so A's handler returns. The set serves all four forwarding
    // handlers, so an event of another kind raised within the chain stops there too.
    explicit ForwardOnce(const PLFolder* folder) : folder_(folder), first_(!active().contains(folder))
    {
        if (first_)
            active().insert(folder);
    }
    ~ForwardOnce()
    {
        // An inner guard leaves the entry alone; removing it would let the event round again while
        // the outer handler is still forwarding.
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
        // The content type is tested first, which spares the disk check for items that already say
        // they are folders.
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
    // Hides names such as ".cache" and "draft~.qtz"; entries it refuses never become nodes in a
    // listing.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.endsWith(QLatin1String("~.qtz"));
}

// The count is an estimate because hidden names are included; a load later writes the number of
// listed items. If the directory cannot be read, the line is left out.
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
    // The path comes from the item, as no path was passed in.
    setCreationDescription(PLFileMetadata::path(*item));
    return true;
}

// Types and adds one piece of a listing on the directory loading queue, then queues the next
// piece behind whatever else waits there, so other folders load in between.
class PLFolder::FillOperation : public PLMediaOperation {
public:
    // The whole list travels from piece to piece with an offset; Qt shares the strings, so this
    // copies little. The folder is held weakly, so a waiting piece does not keep it alive.
    FillOperation(const std::shared_ptr<PLFolder>& folder, quint64 generation, QStringList paths, qsizetype from)
        : folder_(folder), generation_(generation), paths_(std::move(paths)), from_(from)
    {
    }
    void main() override
    {
        auto folder = folder_.lock();
        // Tested before cancellation, so a cancelled piece of an outdated listing does not cause a
        // refresh.
        if (!folder || folder->deleted() || folder->listingGeneration_.load() != generation_)
            return;
        if (isCancelled()) {
            folder->fillingWasCancelled(generation_);
            return;
        }
        auto manager = PLFileManager::defaultManager();
        const QStringList piece = paths_.mid(from_, kFillBatch);
        {
            // Open while the piece is added too: each item made a delegate polls its path, which
            // outside the scope is a bounded call on another thread per entry.
            const PLPathProbe::Scope probeScope;
            PLPathProbe::probeAll(piece);
            const PLFileArray typed = manager->filesAtPaths(piece);
            // False means the folder was deleted or listed again while this piece was being typed.
            // The nodes were not added, so they are handed back to the manager here.
            if (!folder->addFilledFiles(generation_, typed)) {
                manager->purgeFiles(typed);
                return;
            }
        }
        // If kFillBatch were 100, a list of 250 would be taken from 0, 100 and 200; the last piece
        // holds 50, next becomes 250 and the filling is finished.
        const qsizetype next = from_ + piece.size();
        if (next >= paths_.size()) {
            folder->finishFilling(generation_);
            return;
        }
        if (PLFileManager::isQuitting())
            return;
        manager->directoryLoadingQueue().addOperation(std::make_shared<FillOperation>(folder, generation_, paths_, next));
    }
    // A piece still waiting reports its cancellation at once. One that is executing is left to the
    // check at the start of main.
    void cancel() override
    {
        PLMediaOperation::cancel();
        if (!isExecuting())
            if (auto folder = folder_.lock())
                folder->fillingWasCancelled(generation_);
    }
    // Belongs to no load of the folder: taking the folder off the loading queue leaves it.
    PLFilePtr mediaFile() const override { return nullptr; }

private:
    std::weak_ptr<PLFolder> folder_;
    quint64 generation_;
    QStringList paths_;
    qsizetype from_;
};

void PLFolder::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    // Ends an earlier filling before the number is read, so generation belongs to this listing and
    // pieces still queued from the last one no longer match.
    endFilling();
    const quint64 generation = listingGeneration_.load();
    const QString folderPath = filePath();
    if (folderPath.isEmpty())
        return;
    makeContentsArray();
    // Just the listing uses the expanded path; the node's own path keeps its tilde.
    const QString listed = expandTilde(folderPath);
    const auto listing = PLVolumeGuard::boundedContentsOfDirectoryAtPath(listed);
    // A listing that timed out, or failed on a folder that is still there, is not an empty
    // folder: what was listed stays.
    if (!listing && (PLVolumeGuard::isPathOnDegradedVolume(listed) || PLVolumeGuard::boundedFileExistsAtPath(listed))) {
        setStatus(statusMissing);
        return;
    }
    // A folder that is gone arrives here without a listing and counts as empty, so its former
    // items are let go further down.
    QStringList names = listing.value_or(QStringList());
    names.removeIf([](const QString& name) { return !isVisibleEntryName(name); });
    // Case-insensitive name order, each name folded once rather than at every comparison.
    struct Keyed {
        QString key;
        qsizetype at;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({names.at(i).toCaseFolded(), i});
    // Sorts positions, not the names themselves. "A.mov" and "a.mov" fold to the same key, so the
    // original spelling breaks the tie and the order does not depend on how the disk returned
    // them.
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : names.at(a.at) < names.at(b.at);
    });
    const qsizetype visible = names.size();
    // Entry names hold no slash and are neither "." nor "..": joined to the clean folder path
    // they are clean already.
    QString prefix = QDir::cleanPath(listed);
    // The root is "/" already; adding another slash would give paths such as "//a.mov".
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    QStringList paths;
    paths.reserve(visible);
    qsizetype budget = kListingBudgetBytes;
    for (qsizetype i = 0; i < visible; ++i) {
        const QString& name = names.at(keyed[size_t(i)].at);
        // Each entry costs kEntryBytes plus two bytes per UTF-16 unit of its full path: "/media/"
        // and "a.mov" make 12 units, hence 24 bytes on top. The cut follows name order and comes
        // before sub-folders move to the front, so a sub-folder late in the alphabet can be cut.
        budget -= kEntryBytes + (prefix.size() + name.size()) * qsizetype(sizeof(QChar));
        if (budget < 0)
            break;
        paths.append(prefix + name);
    }
    if (paths.size() < visible)
        PLLog("\t\terr: folder %s lists its first %lld of %lld entries", PLLogBoundedPath(folderPath).constData(),
              static_cast<long long>(paths.size()), static_cast<long long>(visible));
    if (deleted())
        return;
    auto manager = PLFileManager::defaultManager();
    // One bounded look at every entry, instead of several per entry while they are typed.
    const PLPathProbe::Scope probeScope;
    PLPathProbe::probeAll(paths);
    // Sub-folders first, as the typed list has them, so that the first piece is the list's head.
    std::stable_partition(paths.begin(), paths.end(), [](const QString& p) {
        bool isDirectory = false;
        return PLPathProbe::fileExists(p, &isDirectory) && isDirectory;
    });
    PLFilePtr self = sharedFile();
    // Filling needs the shared node, since the operation refers to it weakly. Without one, while
    // quitting, or with no more than kFirstBatch paths, the whole list is typed here.
    const bool inPieces = paths.size() > kFirstBatch && self && !PLFileManager::isQuitting();
    PLFileArray files = manager->filesAtPaths(inPieces ? paths.mid(0, kFirstBatch) : paths);
    // Typing can take a while, so deletion is checked again before the contents are touched.
    if (deleted())
        return;
    // A link back to this folder (or onto it) types to this very node: never list it.
    files.removeIf([this](const PLFilePtr& f) { return !f || f.get() == this; });
    // Sorts by what the nodes say of themselves, not by the disk test used for the paths; being
    // stable, it keeps the name order within both groups.
    std::stable_sort(files.begin(), files.end(),
                     [](const PLFilePtr& a, const PLFilePtr& b) { return a->isDirectory() && !b->isDirectory(); });
    QSet<const PLFile*> listedNow;
    for (const PLFilePtr& f : files)
        listedNow.insert(f.get());
    QSet<const PLFile*> seen;
    PLFileArray gone;
    // Former items come from the current contents and from what an interrupted filling had set
    // aside, so the latter are not forgotten. seen keeps an item found in both from being added
    // twice.
    for (const PLFilePtr& old : contentsArray()->lockCreateArrayCopy() + takeUnlisted())
        if (old && !listedNow.contains(old.get()) && !seen.contains(old.get())) {
            seen.insert(old.get());
            gone.append(old);
        }
    contentsArray()->lockReplaceWithObjectsFromArray(files);
    // The number of folders at the head of the list, which is where addFilledFiles inserts the
    // folders of later pieces.
    listedFolders_ = std::count_if(files.cbegin(), files.cend(), [](const PLFilePtr& f) { return f->isDirectory(); });
    if (self)
        for (const PLFilePtr& f : files)
            f->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(self));
    setExtendedFileDescription(QStringLiteral("Format: Folder\nContents: %1 Files\n").arg(files.size()));
    if (inPieces) {
        // Until the whole listing is in, what it has not reached yet may still be listed.
        {
            std::lock_guard guard(unlistedLock_);
            unlisted_ = gone;
        }
        // Set, like unlisted_, before the operation is queued, because it may start on another
        // thread at once and both finishing and cancelling read them.
        filling_.store(true);
        manager->directoryLoadingQueue().addOperation(std::make_shared<FillOperation>(
            std::static_pointer_cast<PLFolder>(self), generation, paths, kFirstBatch));
        return;
    }
    for (const PLFilePtr& f : gone)
        f->removeDelegate(this);
    manager->purgeFiles(gone);
}

// Answers whether the piece was taken; on false the caller still has to dispose of the files. The
// generation is compared under the write guard, since a new listing may have begun while the piece
// was typed.
bool PLFolder::addFilledFiles(quint64 generation, const PLFileArray& files)
{
    auto g = writeGuard();
    if (deleted() || generation != listingGeneration_.load() || !contentsArray())
        return false;
    PLFileArray folders, others;
    for (const PLFilePtr& f : files) {
        if (!f || f.get() == this)
            continue;
        (f->isDirectory() ? folders : others).append(f);
    }
    MutLockArray<PLFilePtr>* items = contentsArray();
    qsizetype count = 0;
    {
        auto ig = items->writeGuard();
        QList<PLFilePtr>& list = items->array();
        if (!folders.isEmpty()) {
            // With the list A, B, x, y and listedFolders_ at 2, a piece of folder C and file z
            // gives A, B, C, x, y, z and a count of 3. The minimum keeps the position inside the
            // list, because fileWillBeDeleted takes items out without lowering the count.
            const qsizetype at = std::min(listedFolders_, list.size());
            list = list.mid(0, at) + folders + list.mid(at);
            listedFolders_ = at + folders.size();
        }
        list.append(others);
        count = list.size();
    }
    if (PLFilePtr self = sharedFile())
        for (const PLFilePtr& f : folders + others)
            f->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(self));
    setExtendedFileDescription(QStringLiteral("Format: Folder\nContents: %1 Files\n").arg(count));
    // Released before the announcement, so delegates are not called under the folder's write lock.
    g.reset();
    announceContents();
    return true;
}

// Settles the items set aside at the start of the listing: those that turned up in a later piece
// stay, the others are dropped. This has to wait for the last piece, as until then a former item
// may still appear.
void PLFolder::finishFilling(quint64 generation)
{
    auto g = writeGuard();
    if (generation != listingGeneration_.load())
        return;
    filling_.store(false);
    const PLFileArray unlisted = takeUnlisted();
    QSet<const PLFile*> listed;
    for (const PLFilePtr& f : contentsArray()->lockCreateArrayCopy())
        listed.insert(f.get());
    PLFileArray gone;
    for (const PLFilePtr& f : unlisted)
        if (!listed.contains(f.get()))
            gone.append(f);
    // Dropping delegates, purging and announcing reach into other nodes, so they run after the
    // guard is given up.
    g.reset();
    for (const PLFilePtr& f : gone)
        f->removeDelegate(this);
    PLFileManager::defaultManager()->purgeFiles(gone);
    announceContents();
}

void PLFolder::fillingWasCancelled(quint64 generation)
{
    if (deleted() || generation != listingGeneration_.load() || PLFileManager::isQuitting())
        return;
    // The listing would stay cut short: list the folder again.
    if (filling_.exchange(false))
        refresh();
}

void PLFolder::announceContents()
{
    if (deleted())
        return;
    // Set before the notification, so a delegate that reacts to the change finds the mark already
    // there.
    setContentsMenuNeedsRefresh(true);
    notifyDelegatesFileDidChange();
}

// The higher number makes waiting pieces return at once, and the lowered flag keeps a late
// cancellation from listing the folder again.
void PLFolder::endFilling()
{
    ++listingGeneration_;
    filling_.store(false);
}

PLFileArray PLFolder::takeUnlisted()
{
    std::lock_guard guard(unlistedLock_);
    PLFileArray out;
    // The swap empties the member under its lock, so the set-aside items are handed out once and a
    // second call gets an empty list.
    out.swap(unlisted_);
    return out;
}

void PLFolder::unload()
{
    if (performingSynchronousLoad())
        return;
    // Done before the contents are emptied, so that a piece still in the queue does not fill the
    // list again.
    endFilling();
    PLFile::unload();
    setStatus(statusIdle);
    if (!contentsArray())
        return;
    // Includes items set aside by an unfinished listing; they still have this folder as delegate
    // although they may no longer be in the contents.
    const PLFileArray former = contentsArray()->lockCreateArrayCopy() + takeUnlisted();
    for (const PLFilePtr& f : former)
        if (f)
            f->removeDelegate(this, false);
    contentsArray()->lockRemoveAllObjects();
    listedFolders_ = 0;
    PLFileManager::defaultManager()->purgeFiles(former);
}

void PLFolder::file(const QString& path, qint64 changed)
{
    PLFile::file(path, changed);
    // The base class has handled the event by now. Deletion, attribute and link changes and code 4
    // do not alter the list of entries, so they end here; a write or a rename, for instance, lists
    // the folder again.
    if (changed == changeDeleted || changed == 4 || changed == changeAttributes || changed == changeLink)
        return;
    refresh();
}

void PLFolder::fileDidLoad(PLFile* file)
{
    const ForwardOnce once(this);
    if (deleted() || !once.first())
        return;
    // Passes on the item that loaded, not this folder, so a delegate several folders up still
    // learns which file it was.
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
    // Delegates are told while the item is still in the contents; it is taken out afterwards.
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileWillBeDeleted(file);
    MutLockArray<PLFilePtr>* items = contentsArray();
    if (!items || !file)
        return;
    // Declared outside the guarded block, so if this is the last reference, the node is destroyed
    // after the array's lock is released.
    PLFilePtr dropped;
    {
        auto g = items->writeGuard();
        const qsizetype i = items->indexOfIdenticalPtr(file);
        if (i != MutLockArray<PLFilePtr>::NotFound)
            dropped = items->array().takeAt(i);
    }
    // An item not found in the contents causes no refresh, so a repeated notice for the same file
    // does not list the folder again. Folders in any status but statusLoaded are left alone too.
    if (dropped && status() == statusLoaded)
        refresh();
}
