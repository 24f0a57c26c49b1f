/*
 * Keeps a grid of clips in which empty clips stand for holes, and fills it from paths or from a
 * followed folder. Requests are queued by path; the threaded load takes them, sorts the nodes
 * behind them, makes clips and hands these to insertClips. The page is a delegate of its clips and
 * of the folder: clip events are passed on to its own delegates, while folder events start a
 * refresh that compares folder and grid. Edits change the grid under its write guard and release
 * or announce clips after it, because a clip's announcement comes back to fileWillBeDeleted, which
 * takes the same guard.
 */
#include "media/library/PLMediaPage.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLLibraryPaths.h"
#include "media/library/PLMediaPageDrop.h"
#include "media/library/PLMediaPageRecents.h"
#include "media/library/PLMediaPageSlots.h"
#include "media/library/PLPageController.h"
#include "media/library/PLPathProbe.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSet>

#include <algorithm>

namespace {

PLFileDelegatePtr asDelegate(const PLFilePtr& file)
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(file);
}

} // namespace

PLMediaPage::PLMediaPage()
{
    generalInit();
}

PLMediaPage::~PLMediaPage() = default;

void PLMediaPage::generalInit()
{
    setType(typeMediaPage);
    makeContentsArray();
    setContentsIsSearchable(false);
}

// Built once, on the first call. Both init tests answer false, so neither a path nor a metadata
// item is claimed by this kind.
const PLFileClass& PLMediaPage::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLMediaPage>(QStringLiteral("PLMediaPage"), typeMediaPage, QStringLiteral("Page"));
        k.isDirectoryClass = true;
        k.canInitWithPath = [](const QString&) { return false; };
        k.canInitWithMetadataItem = [](const PLMetadataItem&) { return false; };
        k.supportedUTIs = {QStringLiteral("com.palund.mirx-mediapage")};
        k.supportedFileExtensions = {QStringLiteral("plpg")};
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentTypeTree"), k.supportedUTIs);
        return k;
    }();
    return c;
}

std::shared_ptr<PLMediaPage> PLMediaPage::createWithName(const QString& name)
{
    initialize();
    auto page = std::make_shared<PLMediaPage>();
    page->initWithPath(name);
    page->setFileName(name);
    return page;
}

// The base setFileName is called directly, so the name is neither made unique nor announced. A
// null path leaves the name as it was.
bool PLMediaPage::initWithPath(const QString& path)
{
    // A page is never a disk file, whatever its path looks like.
    setFilePath(path);
    if (!path.isNull())
        PLFile::setFileName(PLLibraryPaths::lastPathComponent(path));
    return true;
}

// A page has no write protection of its own: it takes its parent's answer, and without a parent it
// is writable.
bool PLMediaPage::isReadOnly() const
{
    const PLFilePtr up = const_cast<PLMediaPage*>(this)->parent();
    return up ? up->isReadOnly() : false;
}

// ---------------------------------------------------------------------------------------------
// Grid editing

void PLMediaPage::insertClips(const PLFileArray& clips, qint64 atIndex)
{
    MutLockArray<PLFilePtr>* grid = contentsArray();
    const PLFilePtr self = sharedFile();
    if (deleted() || clips.isEmpty() || !grid || !self)
        return;
    PLFileArray adopted;
    QList<std::pair<PLFilePtr, PLFilePtr>> leftPages;   // (previous page, clip)
    PLFileArray replaced;                               // released after the lock
    // Holes are made before the lock: a new clip announces itself, and observers may read grids.
    // A slot far past the end (outside input: a stored or sent index) is brought near it.
    const auto cappedIndex = [](qint64 index, qint64 count) {
        // A negative index means the end of the grid.
        return index < 0 ? count : std::min<qint64>(index, count + kMaxHolesPastEnd);
    };
    // One for each slot up to the index and each clip that moves within the page, not one per clip.
    qint64 moving = 0;
    for (const PLFilePtr& clip : clips)
        if (clip && clip->parent() == self)
            ++moving;
    PLFileArray holes = emptyClips(cappedIndex(atIndex, contentsCount()) - contentsCount() + moving);
    auto takeHole = [&holes]() -> PLFilePtr { return holes.isEmpty() ? PLFileClip::createEmptyClip() : holes.takeLast(); };
    {
        auto g = grid->writeGuard();
        QList<PLFilePtr>& list = grid->array();
        // The grid may have changed since contentsCount() was read without the guard, so the index
        // is capped again from the size seen here.
        const qsizetype oldCount = list.size();
        const qsizetype index = qsizetype(cappedIndex(atIndex, oldCount));
        PLFileArray items;
        QList<qsizetype> targets;
        // With 5 slots and index 8, holes go to slots 5, 6 and 7 and the first clip to slot 8.
        for (qsizetype slot = oldCount; slot < index; ++slot) {
            items.append(takeHole());
            targets.append(slot);
        }
        qsizetype next = index;
        // A clip listed twice is placed once; nulls and the page itself are passed over without
        // using up a slot.
        QSet<const PLFile*> taken;
        for (const PLFilePtr& clip : clips) {
            if (!clip || clip.get() == this || taken.contains(clip.get()))
                continue;
            taken.insert(clip.get());
            items.append(clip);
            targets.append(next++);
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            const PLFilePtr& clip = items.at(i);
            const qsizetype target = targets.at(i);
            const PLFilePtr oldParent = clip->parent();
            // Looked up at each step, since earlier insertions may have shifted the slots.
            const qsizetype oldSlot = oldParent == self ? list.indexOf(clip) : -1;
            clip->setParent(nullptr);
            if (!clip->isEmptyFile()) {
                clip->setParent(self);
                adopted.append(clip);
            }
            // Moving within the page leaves a hole where the clip was.
            if (oldSlot >= 0)
                list[oldSlot] = takeHole();
            else if (oldParent && oldParent != self)
                leftPages.append({oldParent, clip});
            // Holes are filled and occupied slots pushed to the right. Inserting X and Y at 1 into
            // [A, hole, B] puts X into the hole, then finds B at 2 and inserts Y before it: [A, X,
            // Y, B].
            if (target < oldCount && target < list.size()) {
                if (!list.at(target) || list.at(target)->isEmptyFile()) {
                    replaced.append(list.at(target));
                    list[target] = clip;
                } else {
                    list.insert(target, clip);
                }
            } else {
                list.append(clip);
            }
        }
    }
    if (deleted())
        return;
    // This comes before the clips leave their previous pages: releaseClips there purges what
    // nobody follows, so the new page must already be a delegate.
    for (const PLFilePtr& clip : adopted)
        clip->addDelegate(asDelegate(self));
    for (const auto& [page, clip] : leftPages)
        page->removeFilesFromArray({clip});
    trimExcessEmptyFiles();
    NotificationCenter::defaultCenter().post(PLMediaPageContentsDidChangeNotification, this);
    notifyDelegatesFileDidChange();
}

// A negative count, which insertClips can pass for an index inside the grid, gives an empty list.
PLFileArray PLMediaPage::emptyClips(qint64 count)
{
    PLFileArray out;
    for (qint64 i = 0; i < count; ++i)
        out.append(PLFileClip::createEmptyClip());
    return out;
}

// With `replace` this also takes the clips out, leaving a hole in each slot; without it the grid
// stays as it is. A clip that sits in two slots is found, and replaced, in the first one only. The
// answer is in grid order, not in the order asked for.
PLFileArray PLMediaPage::findClips(const PLFileArray& clips, bool replace)
{
    PLFileArray found;
    MutLockArray<PLFilePtr>* grid = contentsArray();
    if (!grid)
        return found;
    PLFileArray holes = replace ? emptyClips(clips.size()) : PLFileArray();
    auto g = grid->writeGuard();
    QList<PLFilePtr>& list = grid->array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const PLFilePtr& slot = list.at(i);
        if (!slot || !clips.contains(slot) || found.contains(slot))
            continue;
        // The copy in `found` keeps the clip alive when its slot is overwritten, so it is not
        // released under the guard.
        found.append(slot);
        if (replace)
            list[i] = holes.isEmpty() ? PLFileClip::createEmptyClip() : holes.takeLast();
    }
    return found;
}

// The indexes are turned into clips first and the clips then searched for by identity, so a grid
// that changes in between does not give up whatever clip has moved to that index.
PLFileArray PLMediaPage::findClipsAtIndexes(const QList<qint64>& indexes, bool replace)
{
    PLFileArray wanted;
    for (const PLFilePtr& f : filesAtIndexes(indexes))
        if (f)
            wanted.append(f);
    return findClips(wanted, replace);
}

// Call without the grid's guard. With `announce` each delegate of the clip is told that it goes
// away, this page included; without it, other followers keep the clip and it merely updates its
// status.
void PLMediaPage::releaseClips(const PLFileArray& clips, bool announce)
{
    auto manager = PLFileManager::defaultManager();
    for (const PLFilePtr& clip : clips) {
        // Announced while the page still hears it, so that it leaves the grid.
        if (announce)
            clip->notifyDelegatesFileWillBeDeleted();
        // A clip nobody else follows is purged below: probing its media's path first is waste
        // (a page of clips probed the disk once per clip on every project open).
        clip->removeDelegate(this, false);
        if (clip->delegateCount() > 0)
            clip->updateStatus();
    }
    manager->purgeFiles(clips);
}

// Removing is quiet towards the clips' other followers, and always leaves holes, which
// trimExcessEmptyFiles may then reduce. The delete methods announce the clips' end instead.
void PLMediaPage::removeFilesAtIndexes(const QList<qint64>& indexes)
{
    if (deleted())
        return;
    releaseClips(findClipsAtIndexes(indexes, true), false);
    trimExcessEmptyFiles();
    notifyDelegatesFileDidChange();
}

void PLMediaPage::removeFilesFromArray(const PLFileArray& files)
{
    if (deleted())
        return;
    releaseClips(findClips(files, true), false);
    trimExcessEmptyFiles();
    notifyDelegatesFileDidChange();
}

// With replacement, deleting B from [A, B, C] leaves a hole between A and C before trimming.
// Without it B is still in the grid when releaseClips announces it, and fileWillBeDeleted takes
// the slot out: [A, C].
void PLMediaPage::deleteFilesAtIndexes(const QList<qint64>& indexes, bool replaceWithEmptyFiles)
{
    if (deleted())
        return;
    releaseClips(findClipsAtIndexes(indexes, replaceWithEmptyFiles), true);
    trimExcessEmptyFiles();
    notifyDelegatesFileDidChange();
}

void PLMediaPage::deleteFilesFromArray(const PLFileArray& files, bool replaceWithEmptyFiles)
{
    if (deleted())
        return;
    releaseClips(findClips(files, replaceWithEmptyFiles), true);
    trimExcessEmptyFiles();
    notifyDelegatesFileDidChange();
}

void PLMediaPage::queueRequest(const QStringList& paths, qint64 toIndex, bool copy)
{
    if (deleted() || paths.isEmpty())
        return;
    // Brought into the 32-bit range first. Then -1 means the end as it is now, not when the
    // request runs, and any other negative index means the first slot.
    qint64 index = qint64(qint32(std::clamp<qint64>(toIndex, INT32_MIN, INT32_MAX)));
    if (index == -1)
        index = contentsCount();
    if (index < 0)
        index = 0;
    // Appended before the refresh, so that the load it starts finds the request in takeAll().
    requests_.append(paths, index, copy);
    refresh();
}

// Files travel as paths, so a node without one is left out.
void PLMediaPage::moveFiles(const PLFileArray& files, qint64 toIndex)
{
    QStringList paths;
    for (const PLFilePtr& f : files)
        if (f && !f->filePath().isNull())
            paths.append(f->filePath());
    queueRequest(paths, toIndex, false);
}

void PLMediaPage::moveFilesAtPaths(const QStringList& paths, qint64 toIndex)
{
    queueRequest(paths, toIndex, false);
}

void PLMediaPage::copyFilesAtPaths(const QStringList& paths, qint64 toIndex)
{
    queueRequest(paths, toIndex, true);
}

PLFileArray PLMediaPage::clipsWithUniqueIDs(const QList<qint64>& uniqueIDs) const
{
    return filteredContentsUsingPredicate([&uniqueIDs](const PLFilePtr& f) { return f && uniqueIDs.contains(f->uniqueFileID()); });
}

// ---------------------------------------------------------------------------------------------
// Naming

void PLMediaPage::setFileName(const QString& name)
{
    // A null old name becomes an empty string for the notification below.
    QString old = PLFile::fileName();
    if (old.isNull())
        old = QStringLiteral("");
    QString taken = name;
    const PLFilePtr up = parent();
    if (up && !up->filePath().isEmpty()) {
        // The parent may alter the name to keep it unique, so the path and the notification use
        // the name actually taken, not the one asked for.
        taken = up->nextUniqueNameWithBaseString(name);
        PLFile::setFileName(taken);
        setFilePath(QStringLiteral("%1/%2").arg(up->filePath(), taken));
    } else {
        PLFile::setFileName(taken);
    }
    NotificationCenter::defaultCenter().post(PLMediaPageNameChangedNotification, this,
                                             {{QStringLiteral("oldName"), old}, {QStringLiteral("newName"), taken}});
    notifyDelegatesFileDidChange();
}

// ---------------------------------------------------------------------------------------------
// Snapshot

QVariantMap PLMediaPage::createSnapshot()
{
    QVariantMap snap = PLFile::createSnapshot();
    snap.insert(QStringLiteral("autoDeleteOnSyncFileChange"), autoDeleteOnSyncFileChange());
    snap.insert(QStringLiteral("autoLoadOnSyncFileChange"), autoLoadOnSyncFileChange());
    snap.insert(QStringLiteral("sortDirection"), sortDirection());
    snap.insert(QStringLiteral("sortMode"), qint64(qint32(sortMode())));
    const QString name = fileName();
    if (!name.isNull())
        snap.insert(QStringLiteral("kPLMediaPageName"), name);
    // The folder's whole snapshot is nested here; loadSnapshot gets a node back from it through
    // fileForSnapshot.
    if (const PLFilePtr folder = syncFile())
        snap.insert(QStringLiteral("syncFile"), folder->createSnapshot());
    return snap;
}

// Settings for which no usable value comes back keep their current state. The followed folder is
// set before the flags, so setSyncFile goes by the auto-load flag the page already had.
void PLMediaPage::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const QVariant folder = snapshot.value(QStringLiteral("syncFile"));
    if (folder.typeId() == QMetaType::QVariantMap) {
        const PLFilePtr node = PLFileManager::defaultManager()->fileForSnapshot(folder.toMap());
        // A page must not follow itself.
        if (node && node.get() != this)
            setSyncFile(node);
    }
    if (const auto v = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("autoDeleteOnSyncFileChange"))))
        setAutoDeleteOnSyncFileChange(*v);
    if (const auto v = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("autoLoadOnSyncFileChange"))))
        setAutoLoadOnSyncFileChange(*v);
    if (const auto v = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("sortDirection"))))
        setSortDirection(*v);
    if (const auto v = PLSnapshotValue::integer(snapshot.value(QStringLiteral("sortMode")), 0, 3))
        setSortMode(*v);
    // The name comes from "name" without renaming the page inside its list.
    QVariantMap rest = snapshot;
    if (const auto name = PLSnapshotValue::string(snapshot.value(QStringLiteral("name")))) {
        PLFile::setFileName(*name);
        rest.remove(QStringLiteral("name"));
    }
    // Taken out of the map so that the base load does not see the slots; they are restored after
    // it, once the rest of the state is in place.
    const QVariant savedSlots = rest.take(QStringLiteral("contents"));
    PLFile::loadSnapshot(rest);
    if (savedSlots.typeId() == QMetaType::QVariantList)
        loadSlotsFromSnapshot(savedSlots.toList());
}

void PLMediaPage::loadSlotsFromSnapshot(const QVariantList& savedSlots)
{
    const PLFilePtr self = sharedFile();
    MutLockArray<PLFilePtr>* grid = contentsArray();
    if (!self || !grid)
        return;
    // Each clip's media path is asked about once, not once per status update while it is made.
    const PLPathProbe::Scope probeScope;
    const PLFileArray restored = PLMediaPageSlots::read(savedSlots, self);
    // This copy keeps the old clips alive past the replacement, so that the page can leave them
    // afterwards without the grid locked.
    const PLFileArray dropped = grid->lockCreateArrayCopy();
    grid->lockReplaceWithObjectsFromArray(restored);
    // A clip that is in both the old and the new grid keeps its delegate.
    for (const PLFilePtr& old : dropped)
        if (old && !restored.contains(old))
            old->removeDelegate(this, false);
    for (const PLFilePtr& clip : restored)
        if (!clip->isEmptyFile())
            clip->addDelegate(asDelegate(self));
    notifyDelegatesFileDidChange();
}

// ---------------------------------------------------------------------------------------------
// Following a folder

void PLMediaPage::dropSyncFile(bool purge)
{
    // Taken out before anything else is called: whatever calls back from here sees no followed
    // folder, and a second call does nothing.
    const PLFilePtr old = folderSync_.take();
    if (!old)
        return;
    old->removeDelegate(this);
    if (purge)
        PLFileManager::defaultManager()->purgeFile(old);
}

void PLMediaPage::setSyncFile(const PLFilePtr& file)
{
    // Setting the same folder again is no change, so it is not dropped and purged. Null ends the
    // following.
    if (file && syncFile() == file)
        return;
    dropSyncFile(true);
    // Checked after the drop, so even a deleted page lets go of its old folder.
    if (deleted())
        return;
    const PLFilePtr self = sharedFile();
    // The folder is stored only when it is disk based and accepts the page as a delegate;
    // otherwise the page is left without one.
    if (file && self && file->isDiskBased() && file->addDelegate(asDelegate(self))) {
        folderSync_.set(file);
        if (autoLoadOnSyncFileChange()) {
            file->refresh();
            refresh();
        }
    }
    notifyDelegatesFileDidChange();
}

// Asks the folder alone to refresh; the page follows when the folder reports back through
// fileDidLoad or fileDidChange.
void PLMediaPage::prepareToUpdateContentsWithSyncFile()
{
    if (deleted() || !autoLoadOnSyncFileChange())
        return;
    if (const PLFilePtr folder = syncFile())
        folder->refresh();
}

void PLMediaPage::updateContentsWithSyncFile()
{
    const PLFilePtr folder = syncFile();
    if (deleted() || !folder || !autoLoadOnSyncFileChange())
        return;
    // A folder that is not loaded yet is no reason to empty the grid. Its fileDidLoad refreshes
    // the page, which brings the load back here.
    const qint64 folderStatus = folder->status();
    if (folderStatus != statusLoaded && folderStatus != statusCached)
        return;
    const PLMediaPageFolderSync::Changes changes =
        PLMediaPageFolderSync::changesFor(folder, contents(), autoLoadFileType(), autoDeleteOnSyncFileChange());
    if (!changes.leaving.isEmpty())
        deleteFilesFromArray(changes.leaving, true);
    // Arriving files go to the end when sortDirection is set, otherwise to the front. This settles
    // their place when no sort order applies below.
    if (!changes.arriving.isEmpty())
        doThreadedCreateClipsForPaths(changes.arriving, sortDirection() ? contentsCount() : 0, true);
    // A sort mode without a comparison gives an empty function, and the grid keeps its order.
    if (const PLFileLessThan lessThan = PLMediaPageFolderSync::sortDescriptor(sortMode(), sortDirection())) {
        sortContentsWithDescriptors(lessThan);
        notifyDelegatesFileDidChange();
    }
    if (autoDeleteOnSyncFileChange())
        trimAllEmptyFiles();
}

// ---------------------------------------------------------------------------------------------
// Page loading

void PLMediaPage::threadedLoadMethod()
{
    // Runs the base load, then the comparison with the folder, then the queued requests in turn.
    // The cancel flag is cleared at the start, so a cancel applies to the load in progress and not
    // to the next one.
    if (deleted())
        return;
    cancelLoad_.store(false);
    lowerPriorityIfBackgroundOperation();
    PLFile::threadedLoadMethod();
    if (autoLoadOnSyncFileChange())
        updateContentsWithSyncFile();
    for (const QVariantMap& request : requests_.takeAll())
        threadedCreateClips(request);
}

void PLMediaPage::threadedCreateClips(const QVariantMap& request)
{
    const auto read = PLMediaPageRequests::read(request);
    if (deleted() || !read)
        return;
    doThreadedCreateClipsForPaths(read->paths, read->startIndex, read->copy);
    setWaitingForFirstLoad(false);
}

// Turns paths into clips at `atIndex`: look up the nodes, sort them, perhaps adopt a folder, give
// further folders pages of their own, make the clips, insert them. No value means the page had
// stopped before any work; an empty list means nothing was found or the load stopped on the way.
// Each slow step is followed by a check, as the page can be deleted or cancelled from another
// thread meanwhile.
std::optional<PLFileArray> PLMediaPage::doThreadedCreateClipsForPaths(const QStringList& paths, qint64 atIndex, bool copy)
{
    if (stopped()) {
        PLLog("err: page was deleted before doThreadedCreateClipsForPaths!");
        return std::nullopt;
    }
    // The step's looks at the disk are remembered until it ends: making the nodes and their clips
    // asks about each path once.
    const PLPathProbe::Scope probeScope;
    auto manager = PLFileManager::defaultManager();
    const PLFileArray looked = manager->filesAtPaths(paths, true);
    if (looked.isEmpty()) {
        PLLog("\t\terr: files to create was empty");
        return PLFileArray();
    }
    // For exits after the lookup: gives the looked-up nodes back to the manager and answers an
    // empty list.
    auto cancelled = [&](const char* line) {
        if (line)
            PLLog("%s", line);
        manager->purgeFiles(looked);
        return PLFileArray();
    };
    if (stopped())
        return cancelled(nullptr);
    const PLFilePtr self = sharedFile();
    const PLFilePtr list = parent();

    const auto sorted = PLMediaPageDrop::sort(looked, copy, list, [this] { return stopped(); });
    if (!sorted) {
        PLLog("err: page was deleted during load parsing");
        return PLFileArray();
    }
    PLFileArray clipsToMove = sorted->clipsToMove, forClips = sorted->forClips, foldersForPages = sorted->foldersForPages;
    const QStringList& recentFolders = sorted->recentFolders;
    const QStringList& recentFiles = sorted->recentFiles;
    const char* kAfterSorting = "err: page load cancelled during load after preliminary sorting";
    if (stopped())
        return cancelled(kAfterSorting);

    // Adopting a dropped folder: its files come here and the page follows it.
    PLFileArray walked;   // folders loaded only to be walked: purged at the end
    // Runs only when no loose files were dropped, and ends at the first folder that holds a file.
    // Subfolders join the end of the queue. If A holds just the folders B and C, and B has files,
    // then A is walked, the page takes over B, and C remains to become a page of its own.
    while (forClips.isEmpty() && !foldersForPages.isEmpty()) {
        if (deleted()) {
            PLLog("err: page %s was deleted during load loop", PLLogBounded(fileName()).constData());
            return cancelled(kAfterSorting);
        }
        const PLFilePtr folder = foldersForPages.takeFirst();
        // Followed without demand while it is walked; the branch below ends this for a folder that
        // is not adopted.
        if (self)
            folder->addDelegate(asDelegate(self), false);
        // A failed load is only logged; whatever contents the folder has are still walked.
        if (!folder->loadIfNeeded())
            PLLog("err: Could not load directory to create new page %s", PLLogBoundedPath(folder->filePath()).constData());
        for (const PLFilePtr& item : folder->contents()) {
            if (deleted())
                return PLFileArray();
            if (!item)
                continue;
            if (item->isDirectory()) {
                foldersForPages.append(item);
            } else {
                forClips.append(item);
                setWaitingForFirstLoad(false);
            }
            if (cancelLoad_.load()) {
                PLLog("err: page load cancelled during preliminary sorting");
                return PLFileArray();
            }
        }
        // A page that already follows a folder keeps its name and its folder, and just takes the
        // files.
        if (forClips.isEmpty() || syncFile()) {
            folder->removeDelegate(this, false);
            walked.append(folder);
        } else {
            setFileName(folder->fileName());
            setSyncFile(folder);
        }
    }
    if (stopped()) {
        manager->purgeFiles(walked);
        return cancelled(kAfterSorting);
    }

    // Further folders become pages of their own at the end of the list.
    if (!foldersForPages.isEmpty()) {
        // New pages go to the list this page is in, or to the default controller when its parent
        // is not a page controller.
        const auto controller = std::dynamic_pointer_cast<PLPageController>(list);
        const auto pages = controller ? controller : PLPageController::defaultController();
        for (const PLFilePtr& folder : foldersForPages) {
            if (stopped()) {
                PLLog("err: page load cancelled while creating new pages");
                break;
            }
            if (pages)
                pages->addNewPageWithPaths({folder->filePath()}, -1);
        }
    }
    if (stopped()) {
        manager->purgeFiles(walked);
        return cancelled("err: page load cancelled after creating new pages");
    }

    PLFileArray made = fileClipsForFiles(forClips, self);
    if (stopped()) {
        // These clips were never in the grid, so they are released without an announcement.
        releaseClips(made, false);
        PLLog("err: page deleted during load after clip creation but before insertion");
        manager->purgeFiles(walked);
        return cancelled(nullptr);
    }
    // Clips moved from elsewhere come after the newly made ones; insertClips takes them out of
    // their old slot or page.
    made += clipsToMove;
    insertClips(made, atIndex);
    if (!stopped()) {
        PLMediaPageRecents::add(PLMediaPageRecents::placesPath(), recentFolders, syncFile());
        PLMediaPageRecents::add(PLMediaPageRecents::filesPath(), recentFiles, syncFile());
    }
    // Folders walked only for their files go back now that the clips hold what they need.
    manager->purgeFiles(walked);
    manager->purgeFiles(looked);
    return made;
}

// Folders are replaced by the clips of their files, in place, down to a limited depth. Starting at
// 2, a/b/x is still reached: a is met at 2, b at 1, x at 0. The contents of a/b/c would be asked
// for at -1 and give nothing. Files for which no clip can be made are left out.
PLFileArray PLMediaPage::fileClipsForFiles(const PLFileArray& files, qint64 depth, const PLFilePtr& parent)
{
    PLFileArray out;
    if (deleted() || depth < 0)
        return out;
    PLFileArray walked;
    for (const PLFilePtr& file : files) {
        if (deleted())
            break;
        if (!file)
            continue;
        if (file->isDirectory()) {
            walked.append(file);
            if (file->loadIfNeeded() && !deleted())
                out += fileClipsForFiles(file->contents(), depth - 1, parent);
        } else if (file->isEmptyFile()) {
            out.append(PLFileClip::createEmptyClip());
        } else if (auto clip = PLFileClip::createFileClipWithFile(file, parent)) {
            out.append(clip);
        }
    }
    // Purged after the loop, when the clips from these folders have been made.
    PLFileManager::defaultManager()->purgeFiles(walked);
    return out;
}

PLFileArray PLMediaPage::fileClipsForFiles(const PLFileArray& files, const PLFilePtr& parent)
{
    return fileClipsForFiles(files, 2, parent);
}

// ---------------------------------------------------------------------------------------------
// Status

qint64 PLMediaPage::statusForFile(PLFile* file)
{
    // Answers which status the page wants for one of the nodes it follows. The parent gets no
    // demand, the followed folder is wanted loaded if auto-load is on, and clips count only while
    // the page sits in a page controller. Clips are wanted cached only while the page itself is
    // cached or on its way there.
    if (deleted() || !file)
        return statusIdle;
    const PLFilePtr up = parent();
    if (up && up.get() == file)
        return statusIdle;
    if (const PLFilePtr folder = syncFile(); folder && folder.get() == file)
        return autoLoadOnSyncFileChange() ? statusLoaded : statusIdle;
    if (!up || up->type() != typePageController)
        return statusIdle;
    const qint64 own = status();
    if (own != statusCacheQueued && own != statusLoadAndCacheQueued && own != statusCaching && own != statusCached)
        return statusLoaded;
    if (!file->canBePreloaded())
        return statusLoaded;
    const qint64 limit = PLSnapshotValue::integer(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("MaxFilePreloadPerPage")), 0)
                             .value_or(kDefaultMaxPreload);
    // Counts the movies and images in front of this clip. With a limit of 2 and the grid movie,
    // image, text, movie, the first two see 0 and 1 and are cached; the last sees 2 and is just
    // loaded.
    qint64 count = 0;
    for (const PLFilePtr& clip : contents()) {
        if (!clip || clip.get() == file || count > limit)
            break;
        if (clip->isEmptyFile())
            continue;
        const qint64 kind = clip->mediaFileType();
        if (kind == typeMovie || kind == typeImage)
            ++count;
    }
    return count < limit ? statusCached : statusLoaded;
}

bool PLMediaPage::threadedCacheMethod()
{
    // Set before the clips update theirs, because statusForFile decides by the page's own status.
    setStatus(statusCached);
    for (const PLFilePtr& clip : contents())
        if (clip)
            clip->updateStatus();
    return PLFile::threadedCacheMethod();
}

void PLMediaPage::clearCache()
{
    PLFile::clearCache();
    if (deleted())
        return;
    for (const PLFilePtr& clip : contents())
        if (clip)
            clip->updateStatus();
}

void PLMediaPage::unload()
{
    if (deleted())
        return;
    // The grid is emptied before the base unload, whose cache clearing would update the status
    // of every clip about to be released.
    PLFileArray grid;
    if (MutLockArray<PLFilePtr>* array = contentsArray()) {
        grid = array->lockCreateArrayCopy();
        array->lockRemoveAllObjects();
    }
    // The grid is already empty here, so when releaseClips announces the clips below,
    // fileWillBeDeleted finds no slot to take out.
    PLFile::unload();
    dropSyncFile(true);
    PLFileArray clips;
    for (const PLFilePtr& c : grid)
        if (c)
            clips.append(c);
    releaseClips(clips, true);
}

// Only raises the flag; a running load notices it at its next check and ends by itself.
bool PLMediaPage::cancelLoad()
{
    cancelLoad_.store(true);
    return false;
}

void PLMediaPage::finishCancelLoad()
{
    PLFileArray queued;
    for (const PLFilePtr& c : contents())
        if (c && c->status() == statusLoadQueued)
            queued.append(c);
    // Clips still queued for loading are deleted and their slots closed up, leaving no holes.
    if (!queued.isEmpty())
        deleteFilesFromArray(queued, false);
    notifyDelegatesFileDidChange();
}

void PLMediaPage::notifyDelegatesFileWillBeDeleted()
{
    if (deleted() || deletedByForce())
        return;
    // Unloading comes first, so the clips and the folder are let go before the page's own
    // delegates hear that it goes away.
    unload();
    PLFile::notifyDelegatesFileWillBeDeleted();
}

void PLMediaPage::prepareToBeDeleted()
{
    if (deleted())
        return;
    dropSyncFile(true);
    PLFile::prepareToBeDeleted();
}

QImage PLMediaPage::copyLockRetainedIcon()
{
    if (deleted())
        return {};
    // A page that loads from a folder shows that folder's icon.
    if (const PLFilePtr folder = syncFile(); folder && autoLoadOnSyncFileChange())
        return folder->copyLockRetainedIcon();
    const QImage own = PLFile::copyLockRetainedIcon();
    // Theme icons and pixmaps need a QGuiApplication; in a process without one the page's own
    // image is returned even if it is null.
    if (!own.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return own;
    const QIcon icon = QIcon::fromTheme(QStringLiteral("view-grid"), QIcon::fromTheme(QStringLiteral("folder")));
    return icon.isNull() ? QImage() : icon.pixmap(QSize(128, 128)).toImage();
}

// ---------------------------------------------------------------------------------------------
// As a delegate

void PLMediaPage::fileDidLoad(PLFile* file)
{
    if (deleted() || !file)
        return;
    // News of the folder concerns the page's contents, so it starts a refresh and goes no further.
    // News of clips is passed on to the page's delegates.
    if (const PLFilePtr folder = syncFile(); folder && folder.get() == file) {
        if (autoLoadOnSyncFileChange())
            refresh();
        return;
    }
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidLoad(file);
}

void PLMediaPage::fileDidChange(PLFile* file)
{
    if (deleted() || !file)
        return;
    if (const PLFilePtr folder = syncFile(); folder && folder.get() == file) {
        if (folder->isDiskBased() && autoLoadOnSyncFileChange())
            refresh();
        return;
    }
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileDidChange(file);
}

// Not filtered by sender: the folder's icon can be the page's own, so its change is passed on as
// well.
void PLMediaPage::fileIconDidChange(PLFile* file)
{
    if (deleted())
        return;
    for (const PLFileDelegatePtr& d : liveDelegates())
        d->fileIconDidChange(file);
}

void PLMediaPage::fileWillBeDeleted(PLFile* file)
{
    if (deleted() || !file)
        return;
    if (const PLFilePtr folder = syncFile(); folder && folder.get() == file) {
        PLLog("err: Sync file was deleted");
        // Not purged, since the folder is already being deleted.
        dropSyncFile(false);
    }
    PLFilePtr dropped;   // released after the lock
    if (MutLockArray<PLFilePtr>* grid = contentsArray()) {
        auto g = grid->writeGuard();
        QList<PLFilePtr>& list = grid->array();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).get() == file) {
                // The slot itself goes and later clips move up by one; no hole is left. A clip
                // that was already replaced by a hole is not found, and the grid stays as it is.
                dropped = list.takeAt(i);
                break;
            }
    }
    notifyDelegatesFileDidChange();
}
