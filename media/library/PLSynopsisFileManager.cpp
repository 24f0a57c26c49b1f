/*
 * A directory node whose children come from a live metadata query over the computer instead of
 * from a folder on disk. Loading starts the query and returns; its notifications then reach
 * queryNote(), which keeps the paths not seen before and hands them on as a batch to update the
 * contents. queryLock_ guards the query and its observer, and the query is called outside it once
 * it has been set up. Teardown ends the observation first, because the callback holds a plain
 * pointer to the node.
 */
#include "media/library/PLSynopsisFileManager.h"

#include "media/library/PLFileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/metadata/PLMetadataItem.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"
#include "ui/controls/additions/ImageAdditions.h"

using namespace PLMetadataKeys;

const PLFileClass& PLSynopsisFileManager::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLSynopsisFileManager>(QStringLiteral("PLSynopsisFileManager"),
                                                                 PLFile::typeSynopsisManager, QStringLiteral("Synopsis"));
        k.allowTypeCheck = false;
        k.isDirectoryClass = true;
        // Matches the bare word, case included, and no real path. Together with the predicate that
        // matches nothing, it keeps files found on disk from being taken for this node.
        k.canInitWithPath = [](const QString& path) { return path == QLatin1String("Synopsis"); };
        k.kindPredicate = PLPredicate::falsePredicate();
        return k;
    }();
    return c;
}

void PLSynopsisFileManager::initialize()
{
    PLFile::registerFileClass(fileClass());
}

// The three parts go in through one arg() call, which replaces all placeholders in a single pass.
// A percent sign within an inserted part is therefore not taken for a placeholder.
QString PLSynopsisFileManager::searchQueryString()
{
    const QString synopsis = QStringLiteral("(video_synopsis_version >= 0) || (video_synopsis_descriptors = \"*%1*\"cd)")
                                 .arg(QString());
    const QString excluded = QStringLiteral("(kMDItemSupportFileType != 'MDSystemFile') && (kMDItemContentType != "
                                            "'com.apple.mail.emlx') && (kMDItemContentType != 'public.vcard')");
    // The kinds' text is joined with " && ": written right after the closing parenthesis it would
    // make a query no search accepts.
    return QStringLiteral("%1 && %2 && %3").arg(synopsis, excluded, PLFile::searchStringForKinds(PLFile::supportedKinds()));
}

PLSynopsisFileManager::PLSynopsisFileManager()
{
    generalInit();
}

PLSynopsisFileManager::~PLSynopsisFileManager()
{
    // Inside a destructor the call resolves to this class's own version, so the observer and the
    // query are torn down here too.
    if (!deleted())
        prepareToBeDeleted();
}

void PLSynopsisFileManager::generalInit()
{
    setType(typeSynopsisManager);
    makeContentsArray();
}

bool PLSynopsisFileManager::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", "-[PLSynopsisFileManager initWithPath:]");
        return false;
    }
    // Set after the base class has initialised, so this name stands whatever the base derived from
    // the path or, below, from the item.
    setFileName(QStringLiteral("Synopsis"));
    return true;
}

bool PLSynopsisFileManager::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item || !PLFile::initWithMetadataItem(item))
        return false;
    setFileName(QStringLiteral("Synopsis"));
    return true;
}

void PLSynopsisFileManager::prepareToBeDeleted()
{
    PLFile::prepareToBeDeleted();
    std::shared_ptr<PLMetadataQuery> q;
    {
        std::lock_guard g(queryLock_);
        // Ends the observation, whose callback captured this node. The pointer is copied under the
        // lock and the query shut down after it, since queryNote() needs the same lock.
        queryObserver_.reset();
        q = diskQuery_;
    }
    if (q)
        q->prepareToBeDeleted();
}

// Creates the query on first use and returns the same one afterwards. A node deleted before that
// gets null, so callers have to check.
std::shared_ptr<PLMetadataQuery> PLSynopsisFileManager::query()
{
    std::lock_guard g(queryLock_);
    if (!diskQuery_ && !deleted()) {
        diskQuery_ = PLMetadataQuery::create();
        diskQuery_->setQueryOptionFlags(PLMetadataQuery::kLiveUpdates);
        diskQuery_->setNotificationBatchingInterval(5.0);
        // Observed through the raw pointer: the token goes in teardown, before the node.
        queryObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QString(), diskQuery_.get(), [this](const PLNotification& n) { queryNote(n); }));
    }
    return diskQuery_;
}

void PLSynopsisFileManager::startSearchFromQueryString()
{
    if (deleted())
        return;
    const auto q = query();
    // A started query is left alone, so loading the node again does not restart the search.
    if (!q || q->isStarted())
        return;
    q->stopQuery();
    // Text and scope must be in place before startQuery() below, as they define the search it
    // starts.
    q->setQueryString(searchQueryString());
    q->setSearchScopes({kMDQueryScopeComputer});
    if (!q->startQuery())
        PLLog("\t\terr: could not start plquery!");
}

void PLSynopsisFileManager::threadedLoadMethod()
{
    startSearchFromQueryString();
    // Loaded means here that the search was asked for, not that results are in. They arrive later
    // through queryNote().
    setStatus(statusLoaded);
}

void PLSynopsisFileManager::queryNote(const PLNotification& note)
{
    if (deleted() || note.name.isEmpty())
        return;
    std::shared_ptr<PLMetadataQuery> q;
    {
        std::lock_guard g(queryLock_);
        q = diskQuery_;
    }
    // Holds the result list still while it is read below. There is no return between here and the
    // matching enableUpdates(), which is skipped only if the node was deleted meanwhile.
    if (q)
        q->disableUpdates();
    QStringList batch;
    // Lets each path through once over the life of the node: with a known, the paths a, b, b give
    // a batch of just b. Empty paths are dropped.
    auto take = [&](const QString& path) {
        if (path.isEmpty() || foundFilePaths_.lockContainsObject(path))
            return;
        foundFilePaths_.lockAddObject(path);
        batch.append(path);
    };
    const bool withInfo = !note.userInfo.isEmpty();
    // A notification with user info names what was added, so only that is read. One without it
    // causes a walk through all results, where known paths fall out: three results with two known
    // leave a batch of one.
    if (withInfo) {
        for (const QVariant& raw : note.userInfo.value(kMDQueryUpdateAddedItems).toList())
            if (const auto item = PLMetadataItem::createWithRecord(raw.toMap()))
                take(item->path());
    } else if (q) {
        for (const auto& item : q->results())
            if (item)
                take(item->path());
    }
    QVariantMap dict;
    // An update that carries info but no added items leaves the key out, so it is not mistaken for
    // an addition. Without info the key is present even when the batch is empty.
    if (!withInfo || note.userInfo.contains(kMDQueryUpdateAddedItems))
        dict.insert(kMDQueryUpdateAddedItems, batch);
    const bool known = note.name == NSMetadataQueryDidStartGatheringNotification
                       || note.name == NSMetadataQueryGatheringProgressNotification
                       || note.name == NSMetadataQueryDidFinishGatheringNotification
                       || note.name == NSMetadataQueryDidUpdateNotification;
    if (known) {
        if (note.name == NSMetadataQueryDidFinishGatheringNotification)
            setStatus(statusLoaded);
        updateContentsWithDict(dict);
    }
    if (q && !deleted())
        q->enableUpdates();
}

void PLSynopsisFileManager::unload()
{
    PLFile::unload();
    MutLockArray<PLFilePtr>* children = contentsArray();
    // Works on a copy, which keeps the files alive after the array is emptied and lets the loop
    // run without the array's lock.
    const PLFileArray old = children ? children->lockCreateArrayCopy() : PLFileArray();
    // This node stops listening before the files are purged, so their purge does not come back to
    // it as changes of its children.
    for (const PLFilePtr& f : old)
        f->removeDelegate(this);
    if (children)
        children->lockRemoveAllObjects();
    if (!old.isEmpty())
        PLFileManager::defaultManager()->purgeFiles(old);
    setContentsMenuNeedsRefresh(true);
}

void PLSynopsisFileManager::fileDidLoad(PLFile* file)
{
    if (deleted() || !file)
        return;
    MutLockArray<PLFilePtr>* children = contentsArray();
    if (!children)
        return;
    bool held = false;
    children->lockMakeObjectsPerform([&](const PLFilePtr& f) { held = held || f.get() == file; });
    // Only files held as children are passed on. The pass over the array merely sets a flag, so
    // the delegates are told after it has ended and may use the array themselves.
    if (held)
        notifyDelegatesFileDidChange();
}

QImage PLSynopsisFileManager::copyLockRetainedIcon()
{
    return deleted() ? QImage() : PLImageNamed(QStringLiteral("SynopsisIcon"), QSize(128, 128));
}

PLFilePtr PLSynopsisFileManager::parent()
{
    // A parent that was set wins. Otherwise the root node serves if the manager knows it, and the
    // result is null if it does not, so callers must allow for that.
    if (PLFilePtr stored = PLFile::parent())
        return stored;
    auto manager = PLFileManager::defaultManager();
    if (manager->fileExistsAtPath(QStringLiteral("/Root")))
        return manager->fileAtPath(QStringLiteral("/Root"));
    return nullptr;
}
