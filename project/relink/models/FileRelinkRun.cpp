/*
 * Works through a queue of missing clips, head first: each head is searched for or asked about,
 * then relinked or skipped, and the next step begins. A search goes from a first query to a wider
 * fallback and, for files on disk, to a scan of folders. Slow steps run on detached threads and
 * delegate calls on main, so they can arrive late; the generation number they carry lets cancel()
 * and teardown make them void. The search reports back through the file delegate callbacks, and
 * waitingForNext_ lets only one outcome per head through.
 */
#include "project/relink/models/FileRelinkRun.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLPageController.h"
#include "media/library/PLSearchFile.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"

#include <QDateTime>
#include <QFileInfo>

#include <thread>

namespace {

std::mutex& hookLock()
{
    static std::mutex m;
    return m;
}

FileRelinkRun::StepHook& stepHook()
{
    static FileRelinkRun::StepHook hook;
    return hook;
}

// Returns a copy, so the hook runs without hookLock() held and may itself call
// setStepHookForTesting().
FileRelinkRun::StepHook currentStepHook()
{
    std::lock_guard g(hookLock());
    return stepHook();
}

QString baseName(const QString& path)
{
    return FileRelinkSearch::baseName(path);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

std::shared_ptr<FileRelinkRun> FileRelinkRun::create()
{
    return std::shared_ptr<FileRelinkRun>(new FileRelinkRun());
}

FileRelinkRun::~FileRelinkRun()
{
    // The shared count is already zero here, so shared_from_this() would throw; the teardown below
    // therefore works with the raw this only.
    if (!deleted_.load())
        prepareToBeDeleted();
}

void FileRelinkRun::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    doCancel_.store(true);
    // Makes steps already under way or queued fail isCurrent() before the search and the lists are
    // taken down.
    runGeneration_.fetch_add(1);
    {
        std::lock_guard g(searchLock_);
        if (searchFile_) {
            searchFile_->stop();
            searchFile_->removeDelegate(this);
            searchFile_->prepareToBeDeleted();
            searchFile_.reset();
        }
    }
    for (const PLFilePtr& clip : allMissingClips_.lockCreateArrayCopy())
        if (clip)
            clip->removeDelegate(this);
    allMissingClips_.lockRemoveAllObjects();
    fileRelinkingQueue_.lockRemoveAllObjects();
}

void FileRelinkRun::setDelegate(const std::weak_ptr<FileRelinkRunDelegate>& delegate)
{
    delegate_ = delegate;
}

// Needs a run owned by a shared_ptr, which create() ensures.
PLFileDelegatePtr FileRelinkRun::selfDelegate()
{
    return std::static_pointer_cast<PLFileDelegateProtocol>(shared_from_this());
}

// Runs fn on main if the run still exists and the generation still holds. The test is made when
// the block runs, not when it is queued, so a cancel in between drops it. Generation 0 skips the
// test, for messages that must arrive even after a cancel.
void FileRelinkRun::onMain(std::function<void(FileRelinkRun&)> fn, quint64 generation)
{
    std::weak_ptr<FileRelinkRun> weak = weak_from_this();
    runOnMain([weak, fn = std::move(fn), generation] {
        auto self = weak.lock();
        if (!self || self->deleted() || (generation != 0 && !self->isCurrent(generation)))
            return;
        fn(*self);
    }, true);
}

void FileRelinkRun::toDelegate(std::function<void(FileRelinkRunDelegate&)> fn, quint64 generation)
{
    onMain([fn = std::move(fn)](FileRelinkRun& run) {
        if (auto d = run.delegate_.lock())
            fn(*d);
    }, generation);
}

// Runs one step on its own detached thread. The pointer in step is kept, not the text, so pass a
// string literal. The run is held strongly only while fn works: it cannot vanish under the step,
// but the last reference may be released on this thread, and the destructor then runs here.
void FileRelinkRun::startWorker(const char* step, std::function<void(FileRelinkRun&)> fn, quint64 generation)
{
    std::weak_ptr<FileRelinkRun> weak = weak_from_this();
    std::thread([weak, step, fn = std::move(fn), generation] {
        const StepHook hook = currentStepHook();
        if (hook)
            hook(step);
        if (PLFileManager::isQuitting()) {
            if (hook)
                hook("done");
            return;
        }
        {
            auto self = weak.lock();
            if (self && !self->deleted() && self->isCurrent(generation))
                fn(*self);
        }
        // Comes after the block above has released the run. "done" is also reported when the step
        // was skipped as stale, so every hooked start has its end.
        if (hook)
            hook("done");
    }).detach();
}

// Both tests are needed. A step begun at generation 4 stays void after cancel() has moved the
// number to 5, even when a new start() has cleared doCancel_ again.
bool FileRelinkRun::isCurrent(quint64 generation) const
{
    return generation == runGeneration_.load() && !doCancel_.load();
}

// A step reads the hook once, when its thread begins; a change reaches only steps that begin
// later.
void FileRelinkRun::setStepHookForTesting(StepHook hook)
{
    std::lock_guard g(hookLock());
    stepHook() = std::move(hook);
}

// Hands out a shared reference, so the search outlives a stopSearch() on another thread while the
// caller uses it.
std::shared_ptr<PLSearchFile> FileRelinkRun::searchFile() const
{
    std::lock_guard g(searchLock_);
    return searchFile_;
}

// ---------------------------------------------------------------------------------------------
// Status text

QString FileRelinkRun::statusText() const
{
    std::lock_guard g(statusLock_);
    return statusText_;
}

void FileRelinkRun::setStatusText(const QString& text, bool spinning)
{
    {
        std::lock_guard g(statusLock_);
        statusText_ = text;
    }
    toDelegate([text, spinning](FileRelinkRunDelegate& d) { d.statusTextChanged(text, spinning); });
}

void FileRelinkRun::refreshStatus()
{
    if (const PLFilePtr head = queueHead())
        setStatusText(QStringLiteral("Finding %1").arg(head->fileName()), true);
    else
        setStatusText(QString(), false);
}

// Counts every clip still missing, not just those of this run: with one clip queued and ten still
// missing on the pages, the text is "10 Files Not Relinked". Call it after
// updateAllMissingClips(), or the number is that of an earlier step.
void FileRelinkRun::showFinishedStatus()
{
    const qsizetype missing = allMissingClips_.lockCount();
    setStatusText(missing == 0 ? QStringLiteral("Found All Files") : QStringLiteral("%1 Files Not Relinked").arg(missing),
                  false);
}

// ---------------------------------------------------------------------------------------------
// Missing clips

void FileRelinkRun::updateAllMissingClips()
{
    if (deleted())
        return;
    // Shared with the relinking step, so the list is not rebuilt halfway through a pass over
    // related files.
    std::lock_guard lock(threadLock_);
    const PLFileArray old = allMissingClips_.lockCreateArrayCopy();
    for (const PLFilePtr& clip : old)
        if (clip)
            clip->removeDelegate(this, false);
    allMissingClips_.lockRemoveAllObjects();
    PLFileManager::defaultManager()->purgeFiles(old);
    const auto pages = PLPageController::defaultController();
    // The list has been emptied by now, so without a page controller it counts as nothing missing.
    if (!pages)
        return;
    const PLFileArray missing = pages->allMissingClips();
    const PLFileDelegatePtr self = selfDelegate();
    // Registering with each clip is what brings fileWillBeDeleted(), which takes a dying clip off
    // the list.
    for (const PLFilePtr& clip : missing)
        if (clip)
            clip->addDelegate(self, false);
    allMissingClips_.lockReplaceWithObjectsFromArray(missing);
}

// ---------------------------------------------------------------------------------------------
// Runs

void FileRelinkRun::start(const PLFileArray& clips, bool useSpotlight, bool automaticallyResolveConflicts,
                          bool relinkRelatedFiles)
{
    // The clips are appended, so a start during a run lengthens the queue, and the new options
    // then hold for the clips already waiting too. doCancel_ must be cleared before
    // _relinkNextFile(), which does nothing while it is set.
    if (deleted() || clips.isEmpty())
        return;
    doCancel_.store(false);
    useSpotlight_.store(useSpotlight);
    automaticallyResolveConflicts_.store(automaticallyResolveConflicts);
    automaticallyRelinkRelatedFiles_.store(relinkRelatedFiles);
    fileRelinkingQueue_.lockAddObjectsFromArray(clips);
    _relinkNextFile();
}

void FileRelinkRun::cancel()
{
    // The flag and the new generation come first, so that running steps stop before the search and
    // queue go away. The delegate messages below carry no generation, as a test against it would
    // drop them. refreshStatus() must follow the emptying of the queue: only then does it clear
    // the text.
    doCancel_.store(true);
    runGeneration_.fetch_add(1);
    stopSearch();
    toDelegate([](FileRelinkRunDelegate& d) { d.closeQuestions(); });
    fileRelinkingQueue_.lockRemoveAllObjects();
    refreshStatus();
    toDelegate([](FileRelinkRunDelegate& d) { d.clipsChanged(true); });
    waitingForNext_.store(false);
    searchStarted_.store(false);
    searchFallbackStarted_.store(false);
    updateAllMissingClips();
}

PLFilePtr FileRelinkRun::queueHead() const
{
    return fileRelinkingQueue_.lockObjectAtIndex(0);
}

// Null when the queue is empty, when the head is not a clip, or when the clip has no media file;
// callers treat all three alike.
PLFilePtr FileRelinkRun::queueHeadMediaFile() const
{
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    return clip ? clip->mediaFile() : nullptr;
}

// Starts a new thread instead of calling the step directly, so a long queue does not deepen the
// stack, and a caller may hold threadLock_ although the step takes it itself. The generation is
// read here once and follows the head through its whole search.
void FileRelinkRun::_relinkNextFile()
{
    if (doCancel_.load() || deleted())
        return;
    const quint64 generation = runGeneration_.load();
    startWorker("_threadedRelinkNextFile", [generation](FileRelinkRun& r) { r._threadedRelinkNextFile(generation); },
                generation);
    toDelegate([](FileRelinkRunDelegate& d) { d.clipsChanged(false); });
}

void FileRelinkRun::_threadedRelinkNextFile(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    const PLFilePtr head = queueHead();
    // Opens the gate for the new head; while this is set, reports from a search are ignored.
    waitingForNext_.store(false);
    searchStarted_.store(false);
    toDelegate([](FileRelinkRunDelegate& d) { d.closeQuestions(); });
    stopSearch();
    refreshStatus();
    updateAllMissingClips();
    // Rebuilding the list takes time in which the run may have been cancelled.
    if (!isCurrent(generation))
        return;
    // A null head means the queue is used up. The list was refreshed just above, so the final
    // count is current.
    if (!head) {
        showFinishedStatus();
        fileRelinkingQueue_.lockRemoveAllObjects();
        finishedRuns_.fetch_add(1);
        toDelegate([](FileRelinkRunDelegate& d) { d.clipsChanged(false); });
        return;
    }
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(head);
    if (!clip || head->type() != PLFile::typeClip) {
        PLLog("err: File not a clip in _threadedRelinkNextFile");
        // Removed by identity, not as index 0, because the queue may have changed since the head
        // was read.
        fileRelinkingQueue_.lockRemoveIdenticalPtr(head);
        _relinkNextFile();
        return;
    }
    const PLFilePtr media = clip->mediaFile();
    if (!media) {
        // Nothing to search for: the clip has no media reference at all.
        PLLog("\t\terr: clip without media file in %s", __func__);
        skip(generation);
        return;
    }
    // Only a file on disk can be asked for with a file panel; other media go to the library search
    // even when Spotlight is turned off.
    if (media->isDiskBased() && !useSpotlight_.load())
        toDelegate([generation](FileRelinkRunDelegate& d) { d.askForFile(generation); }, generation);
    else
        _beginSpotlightFileRelinking(generation);
}

// Gives up on the head, which stays missing, and moves on. It removes whatever stands at index 0,
// so the generation test matters: a late skip from a cancelled run would otherwise take a clip out
// of the next one.
void FileRelinkRun::skip(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    toDelegate([](FileRelinkRunDelegate& d) { d.closeQuestions(); });
    fileRelinkingQueue_.lockRemoveObjectAtIndex(0);
    _relinkNextFile();
}

// ---------------------------------------------------------------------------------------------
// Searches

QString FileRelinkRun::nameTerm(const QString& name)
{
    // The trailing * makes it a prefix match, and cd ignores case and accents: "Shot" also finds
    // "shot 2.mov". The name is escaped because it lands between quotes.
    return QStringLiteral("(kMDItemDisplayName = \"%1*\"cd)").arg(PLMetadataQuery::escapedQueryText(name));
}

// The full name matches by itself, the base name only together with the kind. All three texts go
// into one arg() call, which substitutes in a single pass; chained calls would take a "%2" inside
// a file name for a placeholder.
QString FileRelinkRun::spotlightQueryString(const QString& fileName, const QString& kindTerm)
{
    return QStringLiteral("(%1||(%2&&%3))").arg(nameTerm(fileName), nameTerm(baseName(fileName)), kindTerm);
}

void FileRelinkRun::startSearch(const std::shared_ptr<PLSearchFile>& search)
{
    if (!search)
        return;
    {
        std::lock_guard g(searchLock_);
        // Must be set before addDelegate(): statusForFile() answers "loaded" only for the search
        // stored here. The lock is released first because that callback takes it too.
        searchFile_ = search;
    }
    // Answering 11 for it makes the library load it, which runs it.
    search->addDelegate(selfDelegate());
}

void FileRelinkRun::stopSearch()
{
    std::shared_ptr<PLSearchFile> search;
    {
        std::lock_guard g(searchLock_);
        // The move leaves searchFile_ null, so callbacks from the old search no longer match. The
        // calls on it are made without the lock, which the callbacks need.
        search = std::move(searchFile_);
    }
    toDelegate([](FileRelinkRunDelegate& d) { d.candidatesCleared(); });
    if (!search)
        return;
    search->cancelLoad();
    search->removeDelegate(this);
    PLFileManager::defaultManager()->purgeFile(search);
    // Ours alone: its queries end with it.
    runOnMain([search] { search->prepareToBeDeleted(); }, true);
}

// Looks for library items of the same type that are not missing themselves; the path condition
// narrows this to items with exactly the same path.
void FileRelinkRun::_beginLibraryFileRelinking(const PLFilePtr& media, bool withPathCondition)
{
    QList<PLPredicatePtr> terms{
        PLPredicate::comparison(QStringLiteral("type"), PLPredicate::Operator::Equal, QVariant::fromValue<qint64>(media->type())),
        PLPredicate::comparison(QStringLiteral("status"), PLPredicate::Operator::NotEqual,
                                QVariant::fromValue<qint64>(PLFile::statusMissing))};
    if (withPathCondition)
        terms.append(PLPredicate::comparison(QStringLiteral("filePath"), PLPredicate::Operator::Equal, media->filePath()));
    const PLPredicatePtr predicate = PLPredicate::andPredicate(terms);
    auto search = PLSearchFile::createWithPredicate(predicate);
    if (!search)
        return;
    search->setLocalPredicate(predicate);
    search->setSearchFileScope(PLSearchFile::scopeLibrary);
    startSearch(search);
}

// Stops the old search in any case, then gives the head's media, or null when the step is stale or
// there is nothing to look for.
PLFilePtr FileRelinkRun::stopSearchForHead(quint64 generation)
{
    stopSearch();
    return isCurrent(generation) ? queueHeadMediaFile() : nullptr;
}

void FileRelinkRun::_beginSpotlightFileRelinking(quint64 generation)
{
    const PLFilePtr media = stopSearchForHead(generation);
    if (!media)
        return;
    // A new head gets its own fallback and its own folder scan; each happens at most once per
    // head.
    searchFallbackStarted_.store(false);
    folderSearchStarted_.store(false);
    if (media->isDiskBased()) {
        const QString name = QFileInfo(media->filePath()).fileName();
        const QString query = spotlightQueryString(name, PLFile::searchStringForKinds({media->kind()}));
        startSearch(PLSearchFile::createWithQueryString(query));
    } else {
        // Media that must not be relinked automatically first has to match by path; the fallback
        // drops that condition.
        _beginLibraryFileRelinking(media, !media->allowAutomaticRelinking());
    }
}

void FileRelinkRun::_beginSpotlightFileRelinkingWithFallback(quint64 generation)
{
    const PLFilePtr media = stopSearchForHead(generation);
    if (!media)
        return;
    // Tells fileDidLoad() that an empty result now leads on to the folders instead of to another
    // fallback.
    searchFallbackStarted_.store(true);
    if (!media->isDiskBased()) {
        _beginLibraryFileRelinking(media, false);
        return;
    }
    const QVariant hint = media->relinkHint();
    // The hint can be empty or of another type; without a valid date the search goes by base name
    // and kind.
    if (hint.typeId() == QMetaType::QDateTime && hint.toDateTime().isValid()) {
        // The content creation date within 0.05 s of the one recorded; the name is not used. The
        // query language has no dates, so this is a predicate search of the same index.
        const QDateTime when = hint.toDateTime();
        const PLPredicatePtr predicate = PLPredicate::andPredicate(
            {PLPredicate::comparison(PLMetadataKeys::kMDItemContentCreationDate, PLPredicate::Operator::GreaterOrEqual,
                                     when.addMSecs(-50)),
             PLPredicate::comparison(PLMetadataKeys::kMDItemContentCreationDate, PLPredicate::Operator::LessOrEqual,
                                     when.addMSecs(50)),
             PLFile::searchPredicateForKinds({media->kind()})});
        startSearch(PLSearchFile::createWithPredicate(predicate));
        return;
    }
    const QString query = QStringLiteral("(%1&&%2)").arg(nameTerm(baseName(media->filePath())),
                                                         PLFile::searchStringForKinds({media->kind()}));
    startSearch(PLSearchFile::createWithQueryString(query));
}

// The run is also a delegate of the missing clips; they get the idle answer, as does a search that
// has been replaced.
qint64 FileRelinkRun::statusForFile(PLFile* file)
{
    std::lock_guard g(searchLock_);
    return (file && searchFile_ && file == searchFile_.get()) ? PLFile::statusLoaded : PLFile::statusIdle;
}

void FileRelinkRun::fileWillBeDeleted(PLFile* file)
{
    if (file)
        allMissingClips_.lockRemoveIdenticalPtr(file);
}

void FileRelinkRun::_askAmongCandidates(quint64 generation)
{
    // The generation is both tested on main and handed over, so the answer can be tied to this
    // question.
    toDelegate([generation](FileRelinkRunDelegate& d) { d.askAmongCandidates(generation); }, generation);
}

// Acts on the first candidate without waiting for the search to finish. In automatic mode the head
// is settled at once; otherwise the question opens while results still come in. With reports at 1,
// 2 and 3 candidates, only the first asks, as the exchange lets one caller through.
void FileRelinkRun::fileDidChange(PLFile* file)
{
    const auto search = searchFile();
    if (!file || !search || file != search.get() || waitingForNext_.load() || search->contentsCount() < 1)
        return;
    const quint64 generation = runGeneration_.load();
    if (automaticallyResolveConflicts_.load())
        _automaticallyResolveConflict(generation);
    else if (!waitingForNext_.exchange(true))
        _askAmongCandidates(generation);
}

void FileRelinkRun::fileDidLoad(PLFile* file)
{
    const auto search = searchFile();
    if (!file || !search || file != search.get() || waitingForNext_.load())
        return;
    const quint64 generation = runGeneration_.load();
    // The first load report only marks the search as started; the second is taken as its result.
    // That is why the flag is cleared again before the fallback, whose own first report must be
    // passed over too.
    if (!searchStarted_.exchange(true))
        return;
    const qint64 results = search->contentsCount();
    // The exchange stands last so that the scan is marked as used only when the fallback has
    // really come back empty.
    if (results == 0 && searchFallbackStarted_.load() && !folderSearchStarted_.exchange(true)) {
        // The index knows nothing of it: look in the likely folders on the disk itself.
        if (const PLFilePtr media = queueHeadMediaFile(); media && media->isDiskBased()) {
            startWorker("_threadedSearchFoldersForHead",
                        [search, generation](FileRelinkRun& r) { r._threadedSearchFoldersForHead(search, generation); },
                        generation);
            return;
        }
    }
    if (results == 0 && !searchFallbackStarted_.load()) {
        searchStarted_.store(false);
        // Set here already, not just on main, so that another empty report cannot queue a second
        // fallback.
        searchFallbackStarted_.store(true);
        onMain([generation](FileRelinkRun& r) { r._beginSpotlightFileRelinkingWithFallback(generation); }, generation);
        return;
    }
    // A single result needs no question. Several go to the user unless conflicts are resolved
    // automatically, and so does an empty fallback for media that is not on disk.
    if (automaticallyResolveConflicts_.load() || results == 1)
        _automaticallyResolveConflict(generation);
    else if (!waitingForNext_.exchange(true))
        _askAmongCandidates(generation);
}

void FileRelinkRun::_automaticallyResolveConflict(quint64 generation)
{
    // Claims the head: whichever report comes first settles it, later ones return here.
    if (waitingForNext_.exchange(true))
        return;
    const auto search = searchFile();
    const PLFileArray results = search ? search->contents() : PLFileArray();
    if (results.isEmpty()) {
        onMain([generation](FileRelinkRun& r) { r.skip(generation); }, generation);
        return;
    }
    _resolveAutomaticallyAmong(results, generation);
}

void FileRelinkRun::_resolveAutomaticallyAmong(const PLFileArray& results, quint64 generation)
{
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    const QString missingPath = clip ? clip->mediaFilePath() : QString();
    const qsizetype chosen = FileRelinkSearch::chooseResult(results, missingPath);
    const PLFilePtr result = chosen >= 0 ? results.at(chosen) : nullptr;
    // A result that does not allow automatic relinking is not used; the clip is skipped and stays
    // missing.
    if (result && result->allowAutomaticRelinking())
        relinkHead(result->filePath(), generation);
    else
        onMain([generation](FileRelinkRun& r) { r.skip(generation); }, generation);
}

void FileRelinkRun::_threadedSearchFoldersForHead(const std::shared_ptr<PLSearchFile>& search, quint64 generation)
{
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(queueHead());
    const PLFilePtr media = clip ? clip->mediaFile() : nullptr;
    // The step belongs to one particular search; if another has replaced it, its findings have no
    // place to go. The same test follows the scan, which may take long and polls the callback to
    // stop early.
    if (!media || !isCurrent(generation) || searchFile() != search)
        return;
    const QStringList found = search_.namedFilesForRun(fileRelinkingQueue_.lockCreateArrayCopy(), generation, [this, generation] {
        return !isCurrent(generation) || PLFileManager::isQuitting();
    });
    if (!isCurrent(generation) || searchFile() != search)
        return;
    const PLFileArray files = FileRelinkSearch::candidatesFor(media, clip->mediaFilePath(), found);
    // The search's own reports of the added files are not a new result.
    waitingForNext_.store(true);
    search->addFoundFiles(files);
    const PLFileArray results = search->contents();
    // Calls _resolveAutomaticallyAmong() directly, since waitingForNext_ is already set and
    // _automaticallyResolveConflict() would return at once. An empty list goes this way too, not
    // to the user.
    if (results.isEmpty() || automaticallyResolveConflicts_.load() || results.size() == 1)
        _resolveAutomaticallyAmong(results, generation);
    else
        _askAmongCandidates(generation);
}

// ---------------------------------------------------------------------------------------------
// Relinking

void FileRelinkRun::relinkHead(const QString& path, quint64 generation)
{
    startWorker("_relinkFilesWithPath",
                [path, generation](FileRelinkRun& r) { r._threadedRelinkFilesWithPath(path, generation); }, generation);
}

void FileRelinkRun::_threadedRelinkFilesWithPath(const QString& path, quint64 generation)
{
    auto manager = PLFileManager::defaultManager();
    const PLFilePtr found = path.isEmpty() ? nullptr : manager->fileAtPath(path);
    // When no file is found the head stays queued, so the next step takes up the same clip again.
    // After a cancel, _relinkNextFile() does nothing.
    if (!isCurrent(generation) || !found) {
        _relinkNextFile();
        return;
    }
    {
        std::lock_guard lock(threadLock_);
        // Tested again because a cancel may have come while this thread waited for the lock.
        if (!isCurrent(generation))
            return;
        waitingForNext_.store(true);
        const auto head = std::dynamic_pointer_cast<PLFileClip>(queueHead());
        if (!head) {
            _relinkNextFile();
            return;
        }
        // Read before setMediaFile() changes it: related files are found by comparing the old path
        // with the new one.
        const QString oldPath = head->mediaFilePath();
        head->setMediaFile(found);
        fileRelinkingQueue_.lockRemoveIdenticalPtr(head);
        if (automaticallyRelinkRelatedFiles_.load()) {
            setStatusText(QStringLiteral("Comparing %1").arg(head->fileName()), true);
            // Covers all missing clips, queued or not, and walks a copy because the list can lose
            // clips meanwhile. A cancel ends the loop, but clips already relinked keep their new
            // media.
            for (const PLFilePtr& other : allMissingClips_.lockCreateArrayCopy()) {
                if (doCancel_.load())
                    break;
                const auto clip = std::dynamic_pointer_cast<PLFileClip>(other);
                if (!clip || clip == head)
                    continue;
                const QString candidate = FileRelinkSearch::relatedCandidatePath(oldPath, path, clip->mediaFilePath());
                if (candidate.isNull())
                    continue;
                const PLFilePtr related = manager->fileAtPath(candidate);
                // The derived path is only a proposal; a clip changes its media only if a file
                // that is not missing is there. Leaving the queue then spares it a search of its
                // own.
                if (related && related->status() != PLFile::statusMissing) {
                    clip->setMediaFile(related);
                    fileRelinkingQueue_.lockRemoveIdenticalPtr(clip);
                }
            }
        }
    }
    _relinkNextFile();
}
