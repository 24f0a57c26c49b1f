/*
 * Collects the files that match a search into one node's contents, from a metadata query over the
 * disk and a walk through the library's own nodes. A load starts either or both by scope: the
 * query reports through notifications, the walk runs on a serial queue and keeps its finds apart,
 * and updateContents() merges both with files added by hand into one sorted list without repeats.
 * A cancel flag shared by these threads is tested between steps, so a stopped search leaves early.
 * Teardown drops the observers before the queries, because their callbacks hold a raw pointer to
 * the node.
 */
#include "media/library/PLSearchFile.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLMetadataFeed.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/metadata/PLMetadataItem.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"

#include <QSet>

using namespace PLMetadataKeys;

namespace {

// One text serves twice, pasted into query strings and parsed by excludedSearchTypesPredicate(),
// so a change must be valid in both places.
const QString kExclusion = QStringLiteral(
    "(kMDItemKind != 'Application') && (kMDItemSupportFileType != 'MDSystemFile') && "
    "(kMDItemContentType != 'com.apple.mail.emlx') && (kMDItemContentType != 'public.vcard') && "
    "(kMDItemContentType != 'com.apple.application-bundle')");

// Refreshes from the second pass of the library search come at most every this many new finds.
constexpr qint64 kLibraryRefreshStep = 10;
// The incremental add sorts and tells its delegates every this many files.
constexpr int kIncrementalBatch = 21;

// The library search runs here, one search at a time, below the loading queues' priority.
SerialQueue& librarySearchQueue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral("com.palund.PLSearchFile"));   // lives for the process
    return *queue;
}

// A node as predicates read it: its own properties by name, else its attributes and metadata.
class FileValues : public PLKeyValueSource {
public:
    // Holds a plain reference, so it must not outlive the node; accepts() makes one for a single
    // evaluation.
    explicit FileValues(PLFile& file) : file_(file) {}
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("fileName") || key == QLatin1String("name"))
            return file_.fileName();
        if (key == QLatin1String("filePath"))
            return file_.filePath();
        if (key == QLatin1String("kind"))
            return file_.kind();
        if (key == QLatin1String("type"))
            return file_.type();
        if (key == QLatin1String("status"))
            return file_.status();
        if (key == QLatin1String("isDirectory"))
            return file_.isDirectory();
        if (key == QLatin1String("isDiskBased"))
            return file_.isDiskBased();
        if (key == QLatin1String("isBuiltInFile"))
            return file_.isBuiltInFile();
        if (key == QLatin1String("fileDescription"))
            return file_.fileDescription();
        return file_.valueForAttribute(key);
    }

private:
    PLFile& file_;
};

bool accepts(const PLPredicatePtr& predicate, const PLFilePtr& file)
{
    return predicate && file && predicate->evaluateWithObject(FileValues(*file));
}

QString foundLine(qsizetype count, bool searching)
{
    return QStringLiteral("Format: Search\n")
        + (searching ? QStringLiteral("Contents: %1 Files found, searching...\n").arg(count)
                     : QStringLiteral("Contents: %1 Files found\n").arg(count));
}

bool containsFile(const PLFileArray& files, const PLFilePtr& file)
{
    for (const PLFilePtr& f : files)
        if (f.get() == file.get())
            return true;
    return false;
}

} // namespace

PLSearchFile::PLSearchFile()
{
    generalInit();
}

// Catches a node dropped without prepareToBeDeleted(): the flag and the observer tokens go first,
// so no callback enters a node that is being destroyed, then the queries are torn down.
PLSearchFile::~PLSearchFile()
{
    if (!searchFileDeleted_.load()) {
        PLLog("err: search file did not receive prepare to be deleted before dealloc");
        doCancel_.store(true);
        queryObserver_.reset();
        diskQueryObserver_.reset();
        for (const auto& q : {query_, diskQuery_})
            if (q)
                q->prepareToBeDeleted();
        searchFileDeleted_.store(true);
    }
}

void PLSearchFile::generalInit()
{
    setType(typeSearch);
    makeContentsArray();
    query_ = PLMetadataQuery::create();
    diskQuery_ = PLMetadataQuery::create();
    query_->setNotificationBatchingInterval(1.0);
    setIsDiskBased(false);
    setContentsIsSearchable(false);
    setShouldStoreContentsInSnapshot(false);
    setIdleDescription();
    // Observed through the raw pointer: the node outlives its tokens (reset in teardown).
    queryObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString(), query_.get(), [this](const PLNotification& n) { queryNote(n); }));
    diskQueryObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString(), diskQuery_.get(), [this](const PLNotification& n) { queryNote(n); }));
}

const PLFileClass& PLSearchFile::fileClass()
{
    static const PLFileClass c = [] {
        PLMetadataFeed::install();
        PLFileClass k = PLFileClass::make<PLSearchFile>(QStringLiteral("PLSearchFile"), typeSearch, QStringLiteral("Search"));
        k.isDirectoryClass = true;
        // Searches are never made from a path by the type check; smart-folder files are.
        k.canInitWithPath = [](const QString&) { return false; };
        static const PLPredicatePtr smartFolder = PLPredicate::predicateWithFormat(
            QStringLiteral("%K contains[cd] %@"), {kMDItemContentType, QStringLiteral("com.apple.finder.smart-folder")});
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) { return smartFolder->evaluateWithObject(item); };
        k.kindPredicate = PLPredicate::falsePredicate();
        return k;
    }();
    return c;
}

// A node that fails to initialise is still torn down by hand, here and in the other three
// factories; the destructor would otherwise find searchFileDeleted_ unset and log an error.
std::shared_ptr<PLSearchFile> PLSearchFile::createWithPath(const QString& path)
{
    auto s = std::make_shared<PLSearchFile>();
    if (s->initWithPath(path))
        return s;
    s->prepareToBeDeleted();
    return nullptr;
}

std::shared_ptr<PLSearchFile> PLSearchFile::createWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    auto s = std::make_shared<PLSearchFile>();
    if (s->initWithMetadataItem(item))
        return s;
    s->prepareToBeDeleted();
    return nullptr;
}

std::shared_ptr<PLSearchFile> PLSearchFile::createWithPredicate(const PLPredicatePtr& predicate)
{
    auto s = std::make_shared<PLSearchFile>();
    if (s->initWithPredicate(predicate))
        return s;
    s->prepareToBeDeleted();
    return nullptr;
}

std::shared_ptr<PLSearchFile> PLSearchFile::createWithQueryString(const QString& queryString)
{
    auto s = std::make_shared<PLSearchFile>();
    if (s->initWithQueryString(queryString))
        return s;
    s->prepareToBeDeleted();
    return nullptr;
}

QString PLSearchFile::excludedSearchTypesString()
{
    return kExclusion;
}

PLPredicatePtr PLSearchFile::excludedSearchTypesPredicate()
{
    static const PLPredicatePtr p = PLPredicate::predicateWithFormat(kExclusion);
    return p;
}

// The same order as defaultSortOrder(), as descriptors: false is descending, and true ranks above
// false, so directories come first. The two must change together.
QList<PLSortDescriptor> PLSearchFile::defaultSortDescriptors()
{
    return {{QStringLiteral("isDirectory"), false}, {QStringLiteral("isDiskBased"), true}, {QStringLiteral("status"), false}};
}

PLFileLessThan PLSearchFile::defaultSortOrder()
{
    return [](const PLFilePtr& a, const PLFilePtr& b) {
        // Nulls go last, and two nulls compare as equal, since a comparison for sorting must not
        // put each before the other.
        if (!a || !b)
            return bool(a) && !b;
        if (a->isDirectory() != b->isDirectory())
            return a->isDirectory();   // folders first
        if (a->isDiskBased() != b->isDiskBased())
            return !a->isDiskBased();   // library nodes before disk files
        return a->status() > b->status();
    };
}

// Depth counts the levels below files: 0 tests only the given nodes, 1 their children too, 2 the
// grandchildren, and a negative depth finds nothing. A folder that matches is listed and still
// entered. With ignoreDuplicates, finds from below are compared with those already gathered at
// this level, so a node reached through two folders is kept once.
PLFileArray PLSearchFile::searchFiles(const PLFileArray& files, const PLPredicatePtr& predicate, qint64 depth,
                                      bool ignoreDuplicates)
{
    PLFileArray found;
    if (depth < 0 || !predicate)
        return found;
    for (const PLFilePtr& file : files) {
        if (!file)
            continue;
        if (accepts(predicate, file))
            found.append(file);
        // Disk folders are not entered, which keeps the library walk from going through the file
        // system; a folder closed by setContentsIsSearchable(false) is passed over as well.
        if (file->isDirectory() && depth != 0 && !file->isDiskBased() && file->contentsIsSearchable()) {
            file->loadIfNeeded();
            const PLFileArray below = searchFiles(file->contents(), predicate, depth - 1, ignoreDuplicates);
            for (const PLFilePtr& f : below)
                if (!ignoreDuplicates || !containsFile(found, f))
                    found.append(f);
            file->updateStatus();   // a load nobody needs is dropped again
        }
    }
    return found;
}

bool PLSearchFile::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    return true;
}

bool PLSearchFile::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item || !PLFile::initWithMetadataItem(item)) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    return true;
}

bool PLSearchFile::initWithQueryString(const QString& queryString)
{
    if (queryString.isNull()) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    // The node stands for no file: with the disk flag off, threadedLoadMethod() does not take the
    // path, which is the query text itself, for a saved smart folder.
    setIsDiskBased(false);
    setQueryString(queryString);
    setFilePath(queryString);
    setSearchScopes({kMDQueryScopeComputer});
    return true;
}

bool PLSearchFile::initWithPredicate(const PLPredicatePtr& predicate)
{
    if (!predicate) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    setIsDiskBased(false);
    setPredicate(predicate);
    setFilePath(predicate->predicateFormat());
    setSearchScopes({kMDQueryScopeComputer});
    return true;
}

void PLSearchFile::prepareToBeDeleted()
{
    if (searchFileDeleted_.exchange(true))
        return;
    // Raised first, so loops on other threads leave; then the observers go, so the stop below
    // sends no note into the node. The queries are torn down after the base's part, so they still
    // work for anything it calls.
    doCancel_.store(true);
    queryObserver_.reset();
    diskQueryObserver_.reset();
    {
        auto g = readGuard();
        query_->stopQuery();
    }
    PLFile::prepareToBeDeleted();
    diskQuery_->prepareToBeDeleted();
    query_->prepareToBeDeleted();
}

PLFilePtr PLSearchFile::parent()
{
    if (!isDiskBased())
        return PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Root"));
    return PLFile::parent();
}

bool PLSearchFile::isGathering() const
{
    return query_->isGathering() || diskQuery_->isGathering();
}

void PLSearchFile::stop()
{
    if (isGathering())
        doCancel_.store(true);
    query_->stopQuery();
    diskQuery_->stopQuery();
}

bool PLSearchFile::cancelLoad()
{
    stop();
    return true;
}

void PLSearchFile::refresh()
{
    if (deleted())
        return;
    if (contentsCount() == 0)
        setStatus(statusIdle);
    updateStatus();
}

// The two halves are independent: the scope may ask for the disk query, the library walk or both.
// The disk half has three sources in order of rank: a smart folder file, a query string, then the
// predicate.
void PLSearchFile::threadedLoadMethod()
{
    if (cancelled())
        return;
    setStatus(statusLoading);
    doCancel_.store(false);
    PLFile::threadedLoadMethod();
    const qint32 scope = searchFileScope();
    if (scope == scopeDiskAndLibrary || scope == scopeDisk) {
        if (isDiskBased() && !filePath().isEmpty())
            startFromSmartFolder();
        else if (!queryString().isNull())
            startFromQueryString();
        else
            startFromPredicate();
    }
    // Results already held mean the walk has been done; unload() empties them, and the next load
    // walks again.
    if ((scope == scopeDiskAndLibrary || scope == scopeLibrary) && localFilesResults_.lockCount() == 0) {
        // Weak, so a search waiting its turn does not keep the node alive; if it is gone by then,
        // nothing runs.
        std::weak_ptr<PLFile> weak = sharedFile();
        librarySearchQueue().async([weak] {
            if (auto self = std::static_pointer_cast<PLSearchFile>(weak.lock()))
                self->runLibrarySearch();
        });
    }
}

// A query still gathering is left to finish and not started over. The brackets in the built text
// matter: for a query of A || B, && binds tighter, so without them a file matching A would skip
// the exclusions. All parts go in with one arg() call, so a %2 in the user's text is not filled
// in.
void PLSearchFile::startFromQueryString()
{
    if (cancelled() || diskQuery_->isGathering())
        return;
    const QString text = queryString();
    const QStringList scopes = searchScopes();
    if (text.isNull() || scopes.isEmpty())
        return;
    // The user's query, the exclusions and the kinds this library plays must all hold.
    const QString query = QStringLiteral("(%1) && (%2) && (%3)")
                              .arg(text, kExclusion, PLFile::searchStringForKinds(PLFile::supportedKinds()));
    PLLog("\t\tfmt string : %s", PLLogBounded(query).constData());
    diskQuery_->setQueryString(query);
    diskQuery_->setPredicate(nullptr);
    diskQuery_->setSearchScopes(scopes);
    diskQuery_->startQuery();
}

// Reads the query saved in the smart folder's property list, RawQuery and SearchScopes inside
// RawQueryDict. If the text is missing or the scopes are no list, no query is started.
void PLSearchFile::startFromSmartFolder()
{
    if (cancelled())
        return;
    const QVariantMap saved = PLPropertyList::readFile(filePath()).toMap();
    const QVariantMap raw = saved.value(QStringLiteral("RawQueryDict")).toMap();
    const auto rawQuery = PLSnapshotValue::string(raw.value(QStringLiteral("RawQuery")));
    const QVariant scopesValue = raw.value(QStringLiteral("SearchScopes"));
    if (!rawQuery || scopesValue.typeId() != QMetaType::QVariantList)
        return;
    QStringList scopes;
    for (const QVariant& s : scopesValue.toList())
        if (s.typeId() == QMetaType::QString)
            scopes.append(s.toString());
    const QString query = QStringLiteral("%1 && (%2) && (%3)")
                              .arg(*rawQuery, kExclusion, PLFile::searchStringForKinds(PLFile::supportedKinds()));
    diskQuery_->setQueryString(query);
    diskQuery_->setPredicate(nullptr);
    diskQuery_->setSearchScopes(scopes);
    if (!diskQuery_->startQuery())
        PLLog("\t\terr: could not start plquery!");
}

void PLSearchFile::startFromPredicate()
{
    if (cancelled())
        return;
    const PLPredicatePtr p = predicate();
    const QStringList scopes = searchScopes();
    if (!p || scopes.isEmpty())
        return;
    // The exclusions are joined in before the conversion, so they go through the same rewriting as
    // the search itself; a null result starts nothing.
    const PLPredicatePtr friendly =
        PLMetadataQuery::spotlightFriendlyPredicate(PLPredicate::andPredicate({p, excludedSearchTypesPredicate()}));
    if (!friendly)
        return;
    query_->setPredicate(friendly);
    query_->setSortDescriptors({{kMDItemFSName, true}});
    query_->setValueListAttributes({kMDItemFSName});
    query_->setSearchScopes(scopes);
    if (!query_->startQuery())
        PLLog("\t\terr: could not start spotlight query!");
}

// Both queries report here. A start or progress note counts as searching, an update note as
// neither searching nor finished, and other names are ignored.
void PLSearchFile::queryNote(const PLNotification& note)
{
    if (cancelled())
        return;
    bool searching = false, finished = false;
    if (note.name == NSMetadataQueryDidStartGatheringNotification || note.name == NSMetadataQueryGatheringProgressNotification)
        searching = true;
    else if (note.name == NSMetadataQueryDidFinishGatheringNotification)
        finished = true;
    else if (note.name != NSMetadataQueryDidUpdateNotification)
        return;
    updateContents();
    setExtendedFileDescription(foundLine(contentsCount(), searching));
    // Asked again, because the merge takes time and a search stopped meanwhile must not be
    // reported as loaded.
    if (cancelled())
        return;
    if (finished) {
        setStatus(statusLoaded);
        notifyDelegatesFileWasLoaded();
    } else {
        notifyDelegatesFileDidChange();
    }
}

// Rebuilds the list from scratch out of the query's records, the library walk's finds and the
// files added by hand. Cancelled while reading records, it returns before the contents are
// touched, so the old list stands.
void PLSearchFile::updateContents()
{
    if (cancelled())
        return;
    setStatus(statusLoading);
    auto manager = PLFileManager::defaultManager();
    PLFileArray fresh;
    QSet<const PLFile*> seen;
    auto take = [&](const PLFilePtr& f) {
        if (f && !seen.contains(f.get())) {
            seen.insert(f.get());
            fresh.append(f);
        }
    };
    // The same choice as in threadedLoadMethod(): smart folders and query strings ran on
    // diskQuery_, a predicate on query_.
    if (isDiskBased() || !queryString().isNull()) {
        // Updates are held off while the records are copied, so the result list does not shift
        // during the read.
        diskQuery_->disableUpdates();
        const QList<QVariantMap> records = diskQuery_->resultRecords();
        diskQuery_->enableUpdates();
        for (const QVariantMap& r : records) {
            if (cancelled())
                return;
            take(manager->fileForMetadataItem(PLMetadataItem::createWithRecord(r)));
        }
    } else {
        for (const QVariantMap& r : query_->resultRecords()) {
            if (cancelled())
                return;
            take(manager->fileAtPath(r.value(kMDItemPath).toString()));
        }
    }
    for (const PLFilePtr& f : localFilesResults_.lockCreateArrayCopy())
        take(f);
    for (const PLFilePtr& f : foundFiles_.lockCreateArrayCopy())
        take(f);

    MutLockArray<PLFilePtr>* contents = contentsArray();
    const PLFileArray previous = contents->lockCreateArrayCopy();
    PLFileArray removed;
    // With A, B, C listed before and B, D found now, A and C are the ones to let go.
    for (const PLFilePtr& f : previous)
        if (f && !seen.contains(f.get()))
            removed.append(f);
    std::stable_sort(fresh.begin(), fresh.end(), defaultSortOrder());
    contents->lockReplaceWithObjectsFromArray(fresh);
    const PLFileDelegatePtr self = std::static_pointer_cast<PLFileDelegateProtocol>(sharedFile());
    for (const PLFilePtr& f : fresh)
        f->addDelegate(self, false);
    for (const PLFilePtr& f : removed)
        f->removeDelegate(this);
    manager->purgeFiles(removed);
}

void PLSearchFile::addFoundFiles(const PLFileArray& files)
{
    if (cancelled() || files.isEmpty())
        return;
    // Kept in a list of their own, since updateContents() builds the contents anew and would drop
    // files found nowhere else.
    for (const PLFilePtr& f : files)
        if (f && !foundFiles_.lockContainsIdenticalPtr(f))
            foundFiles_.lockAddObject(f);
    updateContents();
    if (!cancelled())
        setStatus(statusLoaded);
}

// Appends the disk query's files without rebuilding the list. With 50 nodes the delegates hear
// after 21, after 42 and at the end; files already listed count towards the 21 too.
void PLSearchFile::addMetadataItemsToContents()
{
    auto manager = PLFileManager::defaultManager();
    const PLFileDelegatePtr self = std::static_pointer_cast<PLFileDelegateProtocol>(sharedFile());
    if (!self)
        return;
    MutLockArray<PLFilePtr>* contents = contentsArray();
    int count = 0;
    for (const QVariantMap& r : diskQuery_->resultRecords()) {
        const PLFilePtr f = manager->fileForMetadataItem(PLMetadataItem::createWithRecord(r));
        if (cancelled())
            return;
        if (!f)
            continue;
        // A file goes in only once addDelegate() has answered true; the identity test comes first,
        // so a listed file is not entered again.
        if (!contents->lockContainsIdenticalPtr(f) && f->addDelegate(self, false))
            contents->lockAddObject(f);
        if (++count == kIncrementalBatch) {
            count = 0;
            sortContents();
            notifyDelegatesFileDidChange();
        }
    }
    notifyDelegatesFileDidChange();
}

// Searches the library in two passes: a shallow one over all starting nodes at once, for early
// results, then a deeper one node by node with refreshes in between. Without a local predicate
// there is nothing to do.
void PLSearchFile::runLibrarySearch()
{
    const PLPredicatePtr local = localPredicate();
    if (!local || cancelled())
        return;
    auto manager = PLFileManager::defaultManager();
    const QStringList scopes = searchScopes();
    PLFileArray start;
    // Named scopes are taken as node paths to start from; no scope, or the whole computer, starts
    // from the root's children.
    if (!scopes.isEmpty() && !scopes.contains(kMDQueryScopeComputer)) {
        start = manager->filesAtPaths(scopes);
    } else if (PLFilePtr root = manager->fileAtPath(QStringLiteral("/Root"))) {
        start = root->contents();
    }
    const PLFileDelegatePtr self = std::static_pointer_cast<PLFileDelegateProtocol>(sharedFile());
    if (!self)
        return;

    const PLFileArray first = searchFiles(start, local, 1, true);
    if (cancelled())
        return;
    // These finds go straight into the contents, so they show without a rebuild, and into
    // localFilesResults_, from which updateContents() takes them again later.
    if (!first.isEmpty()) {
        for (const PLFilePtr& f : first) {
            if (!localFilesResults_.lockContainsIdenticalPtr(f))
                localFilesResults_.lockAddObject(f);
            if (!contentsArray()->lockContainsIdenticalPtr(f))
                contentsArray()->lockAddObject(f);
            f->addDelegate(self, false);
        }
        sortContents();
        notifyDelegatesFileDidChange();
    }

    // At the test below, total counts the finds before the current node and recorded is total at
    // the last refresh. Nodes with 4, 3, 9 and 2 finds: the first two refresh because recorded is
    // still 0, the third does not, as 7 is not above 4 + 10, the fourth does at 16, and the end
    // refreshes for 18.
    qint64 total = 0, recorded = 0;
    for (const PLFilePtr& file : start) {
        if (cancelled())
            return;
        const PLFileArray finds = searchFiles({file}, local, 2, true);
        if (finds.isEmpty())
            continue;
        for (const PLFilePtr& f : finds) {
            if (!localFilesResults_.lockContainsIdenticalPtr(f))
                localFilesResults_.lockAddObject(f);
            f->addDelegate(self, false);
        }
        if (recorded == 0 || total > recorded + kLibraryRefreshStep) {
            updateContents();
            notifyDelegatesFileDidChange();
            recorded = total;
        }
        total += finds.size();
    }
    if (total != recorded && !cancelled()) {
        updateContents();
        notifyDelegatesFileDidChange();
    }
}

void PLSearchFile::sortContents()
{
    contentsArray()->lockSortUsing(defaultSortOrder());
}

void PLSearchFile::unload()
{
    stop();
    PLFile::unload();
    const PLFileArray former = contentsArray()->lockCreateArrayCopy();
    for (const PLFilePtr& f : former)
        if (f)
            f->removeDelegate(this);
    contentsArray()->lockRemoveAllObjects();
    // Emptying these lets the next load walk the library again. foundFiles_ is not touched, so
    // files added by hand return with the next updateContents().
    localFilesResults_.lockRemoveAllObjects();
    PLFileManager::defaultManager()->purgeFiles(former);
    setContentsMenuNeedsRefresh(true);
    setIdleDescription();
    // Stopped searches may load again: the cancellation belonged to the run that was unloaded.
    if (!deleted())
        doCancel_.store(false);
}

// Predicates are stored as their format text, which loadSnapshot() parses again. Unset fields are
// left out, and a missing key leaves the field alone on loading.
QVariantMap PLSearchFile::createSnapshot()
{
    QVariantMap snap = PLFile::createSnapshot();
    const QString text = queryString();
    if (!text.isNull())
        snap.insert(QStringLiteral("queryString"), text);
    if (const PLPredicatePtr p = predicate())
        snap.insert(QStringLiteral("predicate"), p->predicateFormat());
    if (const PLPredicatePtr p = localPredicate())
        snap.insert(QStringLiteral("localPredicate"), p->predicateFormat());
    const QStringList scopes = searchScopes();
    if (!scopes.isEmpty())
        snap.insert(QStringLiteral("searchScopes"), scopes);
    snap.insert(QStringLiteral("searchFileScope"), qint64(searchFileScope()));
    return snap;
}

void PLSearchFile::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    PLFile::loadSnapshot(snapshot);
    setIsDiskBased(false);
    if (const auto text = PLSnapshotValue::string(snapshot.value(QStringLiteral("queryString"))))
        setQueryString(*text);
    if (const auto text = PLSnapshotValue::string(snapshot.value(QStringLiteral("predicate"))))
        if (const PLPredicatePtr p = PLPredicate::predicateWithFormat(*text))
            setPredicate(p);
    if (const auto text = PLSnapshotValue::string(snapshot.value(QStringLiteral("localPredicate"))))
        if (const PLPredicatePtr p = PLPredicate::predicateWithFormat(*text))
            setLocalPredicate(p);
    const QVariant scopes = snapshot.value(QStringLiteral("searchScopes"));
    // A list of variants is taken as well as the string list createSnapshot() writes, since a
    // stored snapshot may come back in either form.
    if (scopes.typeId() == QMetaType::QVariantList || scopes.typeId() == QMetaType::QStringList) {
        QStringList list;
        for (const QVariant& s : scopes.toList())
            if (s.typeId() == QMetaType::QString)
                list.append(s.toString());
        setSearchScopes(list);
    }
    if (const auto name = PLSnapshotValue::string(snapshot.value(QStringLiteral("name"))))
        setFileName(*name);
    // The range keeps the cast to 32 bits exact.
    if (const auto scope = PLSnapshotValue::integer(snapshot.value(QStringLiteral("searchFileScope")), INT32_MIN, INT32_MAX))
        setSearchFileScope(qint32(*scope));
    // Lowered before refresh(), as a load started under a raised flag would return at once.
    doCancel_.store(false);
    refresh();
}

void PLSearchFile::setIdleDescription()
{
    setExtendedFileDescription(QStringLiteral("Format: Search\nContents: Waiting...\n"));
}

// This and the accessors below copy a field under fieldLock_, since loading threads read what
// others set. A caller works on its copy, and a predicate replaced meanwhile stays alive through
// its shared pointer. Two getters called in a row may see different settings.
QString PLSearchFile::queryString() const
{
    std::lock_guard g(fieldLock_);
    return queryString_;
}

void PLSearchFile::setQueryString(const QString& queryString)
{
    std::lock_guard g(fieldLock_);
    queryString_ = queryString;
}

PLPredicatePtr PLSearchFile::predicate() const
{
    std::lock_guard g(fieldLock_);
    return predicate_;
}

void PLSearchFile::setPredicate(const PLPredicatePtr& predicate)
{
    std::lock_guard g(fieldLock_);
    predicate_ = predicate;
}

PLPredicatePtr PLSearchFile::localPredicate() const
{
    std::lock_guard g(fieldLock_);
    return localPredicate_;
}

void PLSearchFile::setLocalPredicate(const PLPredicatePtr& predicate)
{
    std::lock_guard g(fieldLock_);
    localPredicate_ = predicate;
}

QStringList PLSearchFile::searchScopes() const
{
    std::lock_guard g(fieldLock_);
    return searchScopes_;
}

void PLSearchFile::setSearchScopes(const QStringList& scopes)
{
    std::lock_guard g(fieldLock_);
    searchScopes_ = scopes;
}

QString PLSearchFile::description() const
{
    return QStringLiteral("<PLSearchFile %1>").arg(filePath());
}
