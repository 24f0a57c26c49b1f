#include "media/library/PLFileManager.h"

#include "media/library/MediaLibrarySeams.h"

#include "media/library/PLFileMetadata.h"
#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLMediaLoadOperation.h"
#include "media/library/PLMediaUnloadOperation.h"
#include "media/library/PLPathProbe.h"
#include "media/library/PLMovieAsset.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

// The watch of one disk node: a PLKQueueCenter observer of the node's canonical path that turns
// the watcher's bits into the registry's change codes, reported with the path as it was given.
// Called on the watcher thread; holds the manager weakly.
class PLFileWatch : public PLKQueueCenterDelegate {
public:
    PLFileWatch(const QString& path, bool isDirectory, std::weak_ptr<PLFileManager> manager)
        : path_(path), isDirectory_(isDirectory), manager_(std::move(manager))
    {
    }
    QString path() const { return path_; }
    bool isDirectory() const { return isDirectory_; }
    void stop() { PLKQueueCenter::removeObserver(this); }

    void file(const QString& watchedPath, uint32_t changed) override
    {
        (void)watchedPath;
        auto manager = manager_.lock();
        if (!manager)
            return;
        QList<qint64> codes;
        if (isDirectory_) {
            if (changed & (NOTE_DELETE | NOTE_RENAME | NOTE_ATTRIB | NOTE_REVOKE))
                codes << PLFile::changeRenamed;
            if (changed & NOTE_WRITE)
                codes << PLFile::changeWritten;
        } else {
            if (changed & NOTE_DELETE)
                codes << PLFile::changeDeleted;
            if (changed & NOTE_RENAME)
                codes << PLFile::changeRenamed;
            if (changed & (NOTE_WRITE | NOTE_EXTEND))
                codes << PLFile::changeWritten;
            if (changed & NOTE_ATTRIB)
                codes << PLFile::changeAttributes;
        }
        for (qint64 code : codes)
            manager->file(path_, code);
    }

private:
    const QString path_;
    const bool isDirectory_;
    const std::weak_ptr<PLFileManager> manager_;
};

namespace {

// Where the built-in sources live, in menu order. "vide" is the video media-type identifier
// the live-input manager is registered under.
const QStringList& builtInSourcePaths()
{
    static const QStringList paths = {
        QStringLiteral("vide"),         QStringLiteral("/ISFSources"),  QStringLiteral("/CISources"),
        QStringLiteral("/FreeFrame"),   QStringLiteral("/Text"),        QStringLiteral("/QCSources"),
        QStringLiteral("/VuoSources"),  QStringLiteral("/TouchDesignerSources"), QStringLiteral("/Layers"),
        QStringLiteral("/Plugins"),     QStringLiteral("/Syphon"),      QStringLiteral("/NDI\u00AE"),
        QStringLiteral("/kWindowsInputs"), QStringLiteral("/DisplayInputs"), QStringLiteral("/Web"),
    };
    return paths;
}

// The canonical form of a path (links and relative parts resolved), bounded; null when none.
QString canonicalPathBounded(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() > 1024 || PLVolumeGuard::isPathOnDegradedVolume(path))
        return QString();
    const QVariant answer = PLVolumeGuard::runBoundedBlock(
        [encoded]() -> QVariant {
            char resolved[PATH_MAX];
            if (!::realpath(encoded.constData(), resolved))
                return QVariant();
            return QFile::decodeName(resolved);
        },
        3.0);
    return answer.typeId() == QMetaType::QString ? answer.toString() : QString();
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Creation

PLFileManager::PLFileManager()
    : builtInQueue_(QStringLiteral("PLBuiltInLoad"), 1),
      highPriorityQueue_(QStringLiteral("PLHighPriLoad"), 2),
      fileLoadingQueue_(QStringLiteral("PLFileLoad"), 2),
      directoryLoadingQueue_(QStringLiteral("PLDirLoad"), 2),
      fileUnloadingQueue_(QStringLiteral("PLFileUnload"), 4)
{
}

PLFileManager::~PLFileManager()
{
    cancelLoading();
}

namespace {
std::atomic<bool> gQuitting{false};
// Long enough for a load under way to finish on a machine busy on every core (a shader link in
// software GL takes seconds then); a hung one does not hold the exit longer.
constexpr double kExitWaitSeconds = 30.0;

// The last point before the display connection closes or the statics go: a load still running
// would draw through a closed display or into destroyed statics (a hang in the driver or a crash
// after the program's work is done), so the process ends here without that teardown.
void stopQueuesOrEndTheProcess(PLFileManager& manager)
{
    if (manager.stopQueuesForExit(kExitWaitSeconds))
        return;
    PLLog("err: the media library still runs a load %.0f s into the exit: ending without tearing down", kExitWaitSeconds);
    std::fflush(nullptr);
    std::_Exit(70);
}
}   // namespace

std::shared_ptr<PLFileManager> PLFileManager::defaultManager()
{
    // Lives for the process: nodes that outlive static destruction may still call in. Its queues
    // do not: they stop at exit, before the statics their loads use are destroyed.
    static std::shared_ptr<PLFileManager>* instance = [] {
        PLFile::initialize();
        auto* made = new std::shared_ptr<PLFileManager>(new PLFileManager());
        // Made before the hook is registered, so destroyed after it ran.
        NotificationCenter::defaultCenter();
        std::atexit([] { stopQueuesOrEndTheProcess(**instance); });
        return made;
    }();
    // With an application (once one exists): stop when its event loop ends, while it is still
    // whole, or else when it is destroyed, which comes before every static's teardown (also of
    // the statics first used after this hook; exit() alone does not promise that).
    static std::atomic<bool> quitHooked{false};
    if (!quitHooked.load()) {
        if (QCoreApplication* app = QCoreApplication::instance(); app && !quitHooked.exchange(true)) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { (*instance)->stopQueuesForExit(kExitWaitSeconds); });
            qAddPostRoutine([] { stopQueuesOrEndTheProcess(**instance); });
        }
    }
    // The root is made once, by the first caller, after the instance exists: making it calls back
    // in here (nodes register themselves), from this thread and from loading threads.
    static std::atomic<bool> rootStarted{false};
    if (!rootStarted.exchange(true)) {
        const std::shared_ptr<PLFileManager>& manager = *instance;
        PLFilePtr root = manager->fileAtPath(QStringLiteral("/Root"), PLFile::typeRoot);
        if (root) {
            manager->root_ = root;
            root->addDelegate(manager);
            root->loadIfNeeded();
        } else {
            PLLog("err: could not load root directory");
        }
    }
    return *instance;
}

// ---------------------------------------------------------------------------------------------
// Lookup

bool PLFileManager::fileExistsAtPath(const QString& path) const
{
    if (path.isNull())
        return false;
    return filesDictionary_.lockObjectForKey(path) != nullptr;
}

PLFilePtr PLFileManager::fileAtPath(const QString& path)
{
    return makeFileAtPath(path, 0, false);
}

PLFilePtr PLFileManager::fileAtPath(const QString& path, qint64 ofType)
{
    return makeFileAtPath(path, ofType, true);
}

struct PLFileManager::PendingMake {
    std::thread::id maker = std::this_thread::get_id();
    bool done = false;
};

PLFilePtr PLFileManager::makeFileAtPath(const QString& path, qint64 ofType, bool byType)
{
    if (path.isNull())
        return nullptr;
    auto registered = [this](const QString& p) -> PLFilePtr {
        PLFilePtr found = filesDictionary_.lockObjectForKey(p);
        if (found && found->deletedByForce())
            PLLog("err: %s was already deleted on fileAtPath:", PLLogBoundedPath(found->description()).constData());
        return found;
    };
    if (PLFilePtr found = registered(path))
        return found;
    // Resolving, typing and making the node look at the path once.
    const PLPathProbe::Scope probeScope;
    const QString resolved = PLFile::resolveAliasFilePath(path);
    std::shared_ptr<PendingMake> mine;
    {
        std::unique_lock guard(pendingLock_);
        for (;;) {
            if (PLFilePtr found = registered(path))
                return found;
            if (resolved != path)
                if (PLFilePtr found = registered(resolved))
                    return found;
            const std::shared_ptr<PendingMake> other = pending_.value(resolved);
            if (!other || other->maker == std::this_thread::get_id())
                break;   // nobody else makes it (or this thread does, further up: make another)
            pendingDone_.wait(guard, [&] { return other->done; });
            if (!registered(resolved))
                return nullptr;   // the other maker found no kind for it either
        }
        if (!pending_.contains(resolved)) {
            mine = std::make_shared<PendingMake>();
            pending_.insert(resolved, mine);
        }
    }
    PLFilePtr made = byType ? PLFile::fileAtPath(resolved, ofType) : PLFile::fileAtPath(resolved);
    if (mine) {
        std::lock_guard guard(pendingLock_);
        mine->done = true;
        pending_.remove(resolved);
    }
    pendingDone_.notify_all();
    return made;
}

PLFilePtr PLFileManager::closestDiskBasedParentForFileAtPath(const QString& path)
{
    if (path.isNull())
        return nullptr;
    QString p = path;
    while (p.size() > 1) {
        if (PLFilePtr f = fileAtPath(p); f && f->isDiskBased())
            return f;
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        p = p.left(slash);
    }
    return nullptr;
}

PLFilePtr PLFileManager::fileForMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item)
        return nullptr;
    const QString path = PLFile::resolveAliasFilePath(PLFileMetadata::path(*item));
    if (!path.isNull()) {
        if (PLFilePtr found = filesDictionary_.lockObjectForKey(path)) {
            if (found->deleted() || found->deletedByForce())
                PLLog("err: %s was already deleted on fileForMetadataItem:",
                      PLLogBoundedPath(found->description()).constData());
            return found;
        }
    }
    return PLFile::fileForMetadataItem(item);
}

PLFileArray PLFileManager::filesAtPaths(const QStringList& paths, bool includeFallback)
{
    // One bounded look at the disk for all the paths instead of several per path.
    const PLPathProbe::Scope probeScope;
    if (paths.size() > 1)
        PLPathProbe::probeAll(paths);
    PLFileArray out;
    PLFileArray loadedAncestors;
    for (const QString& path : paths) {
        if (path.isNull())
            continue;
        if (PLFilePtr f = fileAtPath(path)) {
            out.append(f);
            continue;
        }
        if (!includeFallback || !PLFile::classForFileAtPath(path))
            continue;
        PLFilePtr ancestor = closestDiskBasedParentForFileAtPath(path);
        if (ancestor && ancestor->loadIfNeeded()) {
            loadedAncestors.append(ancestor);
            if (PLFilePtr f = fileAtPath(path))
                out.append(f);
        }
    }
    purgeFiles(loadedAncestors);
    return out;
}

PLFileArray PLFileManager::filesForMetadataItems(const QList<std::shared_ptr<PLMetadataItem>>& items)
{
    PLFileArray out;
    for (const auto& item : items)
        if (PLFilePtr f = fileForMetadataItem(item))
            out.append(f);
    return out;
}

PLFilePtr PLFileManager::fileForSnapshot(const QVariantMap& snapshot)
{
    const auto storedPath = PLSnapshotValue::string(snapshot.value(QStringLiteral("path")));
    if (!storedPath)
        return PLFile::createEmptyFile();
    QString path = *storedPath;
    if (!fileExistsAtPath(path) && path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    const qint64 type = PLSnapshotValue::integer(snapshot.value(QStringLiteral("type"))).value_or(0);
    PLFilePtr file;
    if (type == PLFile::typeRetiredMovie) {
        file = fileAtPath(path);
    } else if (type == PLFile::typeMovie) {
        const PLFileClass* movie = PLFile::classForFileType(PLFile::typeMovie);
        const QString extension = QFileInfo(path).suffix().toLower();
        bool isMovie = false;
        if (movie)
            for (const QString& e : movie->supportedFileExtensions)
                isMovie = isMovie || e.toLower() == extension;
        file = isMovie ? fileAtPath(path, PLFile::typeMovie) : fileAtPath(path);
    } else if (type == PLFile::typeNone) {
        file = fileAtPath(path);
        if (!file)
            file = PLFile::createEmptyFile();
    } else {
        file = fileAtPath(path, type);
    }
    QStringList lPaths;
    for (const QVariant& v : snapshot.value(QStringLiteral("lPaths")).toList())
        if (v.typeId() == QMetaType::QString)
            lPaths << v.toString();
    if ((file && file->status() != PLFile::statusMissing) || lPaths.isEmpty())
        return file;
    const PLFileArray similar = filesAtPaths(lPaths);
    if (similar.isEmpty())
        return file;
    PLLog("err: File %s could not be found at original path; Found similar localized file at path: %s",
          PLLogBoundedPath(path).constData(),
          PLLogBoundedPath(similar.first()->filePath()).constData());
    return similar.first();
}

PLFilePtr PLFileManager::loadFileAtPath(const QString& path)
{
    PLFilePtr f = fileAtPath(path);
    if (!f)
        PLLog("err: file %s could not be loaded", PLLogBoundedPath(path).constData());
    return f;
}

PLFileArray PLFileManager::loadFilesAtPaths(const QStringList& paths)
{
    PLFileArray out;
    for (const QString& p : paths)
        if (PLFilePtr f = loadFileAtPath(p))
            out.append(f);
    return out;
}

PLFileArray PLFileManager::contentsOfDirectoryAtPath(const QString& path)
{
    PLFilePtr dir = fileAtPath(path);
    if (!dir || !dir->isDirectory())
        return {};
    if (dir->status() != PLFile::statusLoaded) {
        auto g = dir->writeGuard();
        dir->threadedLoadMethod();
    }
    return dir->contents();
}

PLFileArray PLFileManager::filesMatchingPredicate(const PLFilePredicate& predicate) const
{
    PLFileArray out;
    if (!predicate)
        return out;
    const auto copy = filesDictionary_.lockCreateDictCopy();
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        if (it.value() && predicate(it.value()))
            out.append(it.value());
    return out;
}

PLFileArray PLFileManager::missingFiles() const
{
    return filesMatchingPredicate([](const PLFilePtr& f) { return f->status() == PLFile::statusMissing; });
}

PLFileArray PLFileManager::builtInSourceFiles()
{
    // The Vuo and TouchDesigner sources show only once a scan has found some.
    QStringList paths = builtInSourcePaths();
    for (const QString& hidden : {QStringLiteral("/VuoSources"), QStringLiteral("/TouchDesignerSources")})
        if (!MediaLibrarySeams::showBuiltInSource(hidden).value_or(false))
            paths.removeAll(hidden);
    PLFileArray out;
    for (const QString& p : paths)
        if (PLFilePtr f = filesDictionary_.lockObjectForKey(p))
            out.append(f);
    return out;
}

PLFileArray PLFileManager::limitedBuiltInSourceFiles()
{
    PLFileArray out;
    for (const QString& p : builtInSourcePaths())
        if (PLFilePtr f = filesDictionary_.lockObjectForKey(p))
            out.append(f);
    return out;
}

bool PLFileManager::isFileBuiltInSource(const PLFilePtr& file)
{
    if (!file)
        return false;
    for (const PLFilePtr& source : builtInSourceFiles())
        if (source->parentOfFile(file))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Registry upkeep

bool PLFileManager::addFileToDictionary(const PLFilePtr& file)
{
    const QString path = file ? file->filePath() : QString();
    if (path.isEmpty()) {
        PLLog("err:attempted to add file with no unique file path to dictionary");
        return false;
    }
    filesDictionary_.lockSetObject(file, path);
    return true;
}

bool PLFileManager::moveFileAtPath(const QString& oldPath, const QString& toPath)
{
    return moveFile(nullptr, oldPath, toPath);
}

bool PLFileManager::moveFile(const PLFilePtr& expected, const QString& oldPath, const QString& toPath)
{
    if (oldPath == toPath)
        return false;
    if (toPath.isNull()) {
        PLLog("err: new file path was nil on moveFileAtPath:toPath:");
        return false;
    }
    PLFilePtr moved;
    PLFilePtr displaced;
    {
        auto g = filesDictionary_.writeGuard();
        moved = filesDictionary_.objectForKey(oldPath);
        if (!moved || (expected && moved != expected))
            return false;
        displaced = filesDictionary_.objectForKey(toPath);
        filesDictionary_.removeObjectForKey(oldPath);
        filesDictionary_.setObject(moved, toPath);
    }
    if (displaced && displaced != moved) {
        PLLog("err: overwriting plfile at path : %s", PLLogBoundedPath(toPath).constData());
        displaced->notifyDelegatesFileWillBeDeleted();
        purgeFile(displaced);
    }
    if (moved->isDiskBased() && isWatchingFile(moved.get()))
        watchFile(moved);
    return true;
}

void PLFileManager::relinkFileAtPath(const QString& oldPath, const QString& toPath)
{
    PLFilePtr old = filesDictionary_.lockObjectForKey(oldPath);
    if (!old)
        return;
    if (oldPath == toPath) {
        old->updateStatus();
        return;
    }
    PLFilePtr made = fileAtPath(toPath);
    if (!made) {
        PLLog("err: tried to relink %s with unsupported file type", PLLogBoundedPath(old->filePath()).constData());
        return;
    }
    if (made->type() != old->type()) {
        PLLog("err: tried to relink %s with wrong file type", PLLogBoundedPath(old->filePath()).constData());
        return;
    }
    if (made != old) {
        old->setFilePath(toPath);
        old->updateStatus();
    }
}

bool PLFileManager::addLocalizedPath(const QString& path, const PLFilePtr& forFile)
{
    if (path.isEmpty() || !forFile)
        return false;
    auto g = filesDictionary_.writeGuard();
    const PLFilePtr existing = filesDictionary_.objectForKey(path);
    if (!existing)
        filesDictionary_.setObject(forFile, path);
    g.reset();
    if (existing) {
        PLLog("err: Attempted to created alias for path %s but file %s already existed",
              PLLogBoundedPath(path).constData(),
              PLLogBoundedPath(existing->description()).constData());
        return false;
    }
    return true;
}

bool PLFileManager::removeLocalizedPath(const QString& path, const PLFile* forFile)
{
    if (path.isEmpty() || !forFile)
        return false;
    PLFilePtr dropped;
    auto g = filesDictionary_.writeGuard();
    const PLFilePtr existing = filesDictionary_.objectForKey(path);
    const bool ours = existing.get() == forFile;
    if (ours) {
        dropped = existing;
        filesDictionary_.removeObjectForKey(path);
    }
    g.reset();
    if (!ours)
        PLLog("err: Attempted to remove alias path %s from incorrect file %s", PLLogBoundedPath(path).constData(),
              PLLogBoundedPath(forFile->description()).constData());
    return ours;
}

void PLFileManager::purgeFileAtPath(const QString& path)
{
    purgeFile(fileAtPath(path));
}

void PLFileManager::purgeFiles(const PLFileArray& files)
{
    for (const PLFilePtr& f : files)
        purgeFile(f);
}

void PLFileManager::purgeFile(const PLFilePtr& file)
{
    if (!file || (!file->deletedByForce() && file->delegateCount() > 0))
        return;
    if (file == root_)
        return;
    QStringList keys = file->localizedPaths();
    keys.append(file->filePath());
    PLFileArray dropped;   // released after the lock
    fileUnloadingQueue_.setSuspended(true);
    {
        auto g = filesDictionary_.writeGuard();
        for (const QString& key : keys) {
            if (key.isNull())
                continue;
            const PLFilePtr registered = filesDictionary_.objectForKey(key);
            if (registered == file) {
                dropped.append(registered);
                filesDictionary_.removeObjectForKey(key);
            }
        }
    }
    fileUnloadingQueue_.setSuspended(false);
    file->prepareToBeDeleted();
    if (auto op = PLMediaUnloadOperation::create(file))
        fileUnloadingQueue_.addOperation(op);
}

void PLFileManager::file(const QString& path, qint64 changed)
{
    if (PLFilePtr f = filesDictionary_.lockObjectForKey(path))
        f->file(path, changed);
}

// ---------------------------------------------------------------------------------------------
// Queues

PLMediaOperationQueue& PLFileManager::queueForFile(const PLFile& file)
{
    const bool builtIn = file.isBuiltInFile();
    const bool container = file.isDirectory();
    if (builtIn)
        return container ? builtInQueue_ : highPriorityQueue_;
    return container ? directoryLoadingQueue_ : fileLoadingQueue_;
}

bool PLFileManager::addFileToLoadingQueue(const PLFilePtr& file)
{
    if (!file || file->deleted() || isQuitting())
        return false;
    PLMediaOperationQueue& queue = queueForFile(*file);
    // Asked of the queue itself, in a bulk load too: a list of the files queued during the bulk
    // load would go on naming a file whose load another thread took off the queue (an unload, a
    // poll without demand), and the file would wait as queued for a load that never comes.
    if (queue.hasWaitingOperationForFile(file.get()))
        return false;
    auto op = PLMediaLoadOperation::create(file);
    if (!op || !op->mediaFile())
        return false;
    queue.addOperation(op);
    const bool bulk = bulkLoading_ && isMainThread();
    if (!bulk && &queue == &fileLoadingQueue_)
        NotificationCenter::defaultCenter().post(PLFileManagerLoadingQueueChanged, file.get());
    return true;
}

bool PLFileManager::removeFileFromLoadingQueue(const PLFile* file)
{
    if (!file || file->deleted())
        return true;
    PLMediaOperationQueue& queue = queueForFile(*file);
    const qint64 cancelled =
        queue.cancelOperations([file](const PLMediaOperationPtr& op) { return op->mediaFile().get() == file; });
    if (cancelled > 0 && &queue == &fileLoadingQueue_)
        NotificationCenter::defaultCenter().post(PLFileManagerLoadingQueueChanged, file);
    return true;
}

bool PLFileManager::addFileToUnloadingQueue(const PLFilePtr& file)
{
    if (!file || file->deleted() || isQuitting())
        return false;
    for (const PLMediaOperationPtr& op : fileUnloadingQueue_.operations())
        if (op->mediaFile() == file)
            return false;
    auto op = PLMediaUnloadOperation::create(file);
    if (!op)
        return false;
    fileUnloadingQueue_.addOperation(op);
    return true;
}

bool PLFileManager::removeFileFromUnloadingQueue(const PLFile* file)
{
    if (!file)
        return true;
    // One step under the queue's lock: no unload of the node starts while its operations are
    // picked, so nothing needs suspending around it.
    fileUnloadingQueue_.cancelOperations([file](const PLMediaOperationPtr& op) { return op->mediaFile().get() == file; });
    return true;
}

void PLFileManager::pauseFileLoading()
{
    if (++pausedCount_ > 0) {
        builtInQueue_.setSuspended(true);
        highPriorityQueue_.setSuspended(true);
        fileLoadingQueue_.setSuspended(true);
        directoryLoadingQueue_.setSuspended(true);
    }
}

void PLFileManager::resumeFileLoading()
{
    // An unmatched resume never drives the count below zero (which would leave the next pause
    // without effect).
    qint32 current = pausedCount_.load();
    do {
        if (current <= 0)
            return;
    } while (!pausedCount_.compare_exchange_weak(current, current - 1));
    if (current - 1 == 0) {
        builtInQueue_.setSuspended(false);
        highPriorityQueue_.setSuspended(false);
        fileLoadingQueue_.setSuspended(false);
        directoryLoadingQueue_.setSuspended(false);
    }
}

void PLFileManager::beginBulkFileLoad()
{
    if (!isMainThread())
        return;
    bulkLoading_ = true;
}

void PLFileManager::endBulkFileLoad()
{
    if (!isMainThread())
        return;
    bulkLoading_ = false;
}

void PLFileManager::cancelLoading()
{
    pauseFileLoading();
    directoryLoadingQueue_.cancelAllOperations();
    fileLoadingQueue_.cancelAllOperations();
    resumeFileLoading();
}

void PLFileManager::drainLoadingQueuesWithTimeout(double seconds)
{
    pauseFileLoading();
    directoryLoadingQueue_.cancelAllOperations();
    fileLoadingQueue_.cancelAllOperations();
    if (seconds > 0 && std::isfinite(seconds)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::min(seconds, 3600.0));
        while (std::chrono::steady_clock::now() < deadline) {
            if (directoryLoadingQueue_.executingCount() + fileLoadingQueue_.executingCount() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    resumeFileLoading();
}

bool PLFileManager::stopQueuesForExit(double seconds)
{
    if (PLMediaOperationQueue::isWorkerThread())
        return false;
    gQuitting.store(true);
    PLMediaKindSupport::stopLoadersDrawingForExit();
    // A later call (the application's teardown after its aboutToQuit) waits again for what the
    // first one gave up on, and joins it; once stopped, every call answers at once.
    std::lock_guard exitGuard(exitLock_);
    if (stoppedForExit_)
        return true;
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    PLMediaOperationQueue* queues[] = {&builtInQueue_, &highPriorityQueue_, &fileLoadingQueue_, &directoryLoadingQueue_,
                                       &fileUnloadingQueue_};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Every queue is told first, so that all of them wind down while the first is waited for.
    bool stopped = true;
    bool idle[std::size(queues)];
    for (size_t i = 0; i < std::size(queues); ++i)
        idle[i] = queues[i]->shutDown(0);
    for (size_t i = 0; i < std::size(queues); ++i) {
        if (idle[i])
            continue;
        PLMediaOperationQueue* queue = queues[i];
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (!queue->shutDown(std::max(0.0, left))) {
            PLLog("err: %s still runs a load at exit", qPrintable(queue->name()));
            stopped = false;
        }
    }
    stoppedForExit_ = stopped;
    return stopped;
}

bool PLFileManager::isQuitting()
{
    return gQuitting.load();
}

PLFileArray PLFileManager::loadingFiles() const
{
    PLFileArray out;
    for (const PLMediaOperationPtr& op : fileLoadingQueue_.operations())
        if (PLFilePtr f = op->mediaFile())
            out.append(f);
    return out;
}

qint64 PLFileManager::loadingFileCount() const
{
    return fileLoadingQueue_.operationCount();
}

// ---------------------------------------------------------------------------------------------
// Watches

void PLFileManager::watchFile(const PLFilePtr& file)
{
    if (!file || file->deleted())
        return;
    if (file->status() == PLFile::statusMissing)
        PLLog("err: attempted to watch missing file - %s", PLLogBoundedPath(file->description()).constData());
    const QString path = file->filePath();
    if (!file->isDiskBased() || path.isEmpty())
        return;
    {
        std::lock_guard guard(watchedFilesLock_);
        const auto it = fileWatches_.constFind(file.get());
        if (it != fileWatches_.cend() && it.value()->path() == path)
            return;
    }
    // Made outside the lock: resolving the path touches the disk.
    std::shared_ptr<PLFileWatch> made;
    const QString canonical = canonicalPathBounded(path);
    if (!canonical.isEmpty()) {
        bool isDirectory = false;
        if (PLVolumeGuard::boundedFileExistsAtPath(canonical, &isDirectory))
            made = std::make_shared<PLFileWatch>(path, isDirectory, weak_from_this());
    }
    std::shared_ptr<PLFileWatch> toStop;
    bool install = false;
    {
        std::lock_guard guard(watchedFilesLock_);
        const auto it = fileWatches_.find(file.get());
        const bool current = it != fileWatches_.end() && it.value()->path() == path;
        if (!file->deleted() && !current) {
            install = true;
            if (it != fileWatches_.end())
                toStop = it.value();
            if (made)
                fileWatches_.insert(file.get(), made);
            else
                fileWatches_.remove(file.get());
        } else {
            toStop = made;
        }
    }
    if (toStop)
        toStop->stop();
    if (install && made)
        PLKQueueCenter::addObserver(made, canonical);
}

void PLFileManager::stopWatchingFile(const PLFile* file)
{
    if (!file)
        return;
    std::shared_ptr<PLFileWatch> watch;
    {
        std::lock_guard guard(watchedFilesLock_);
        watch = fileWatches_.take(file);
    }
    if (watch)
        watch->stop();
}

bool PLFileManager::isWatchingFile(const PLFile* file) const
{
    std::lock_guard guard(watchedFilesLock_);
    return fileWatches_.contains(file);
}

// ---------------------------------------------------------------------------------------------
// Menus

std::shared_ptr<PLMenuRep> PLFileManager::menuRepForFiles(const PLFileArray& files, qint64 withDepth,
                                                          const std::shared_ptr<MirxObject>& andDelegate,
                                                          const std::shared_ptr<MirxObject>& andTarget,
                                                          const PLMenuAction& andAction)
{
    auto menu = PLMenuRep::create();
    menu->setDelegate(andDelegate);
    if (withDepth < 1 && withDepth != -1)   // -1 never reaches 1: the whole tree
        return menu;
    for (const PLFilePtr& file : files) {
        if (!file)
            continue;
        if (file->isEmptyFile()) {
            menu->addItem(PLMenuItemRep::createSeparatorItem());
            continue;
        }
        const QString name = file->fileName();
        const QString path = file->filePath();
        auto item = PLMenuItemRep::createWithTitle(name.isNull() ? QString(QLatin1String("")) : name,
                                                   path.isNull() ? QString(QLatin1String("")) : path);
        if (andTarget)
            item->setTarget(andTarget);
        if (andAction)
            item->setAction(andAction);
        item->setEnabled(true);
        QImage image;
        if (file->showWarning()) {
            image = PLFile::cautionImage();
        } else {
            image = file->copyLockRetainedIcon();
        }
        if (!image.isNull())
            item->setImage(image.scaled(14, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (withDepth != 1 && file->isDirectory()) {
            const PLFileArray children = file->contents();
            if (!children.isEmpty()) {
                std::shared_ptr<PLMenuRep> submenu;
                if (withDepth == 2 && !andTarget && !andAction)
                    if (auto cached = file->cachedContentsMenu())
                        submenu = cached->copy();
                if (!submenu)
                    submenu = menuRepForFiles(children, withDepth - 1, andDelegate, andTarget, andAction);
                submenu->setDelegate(andDelegate);
                item->setSubmenu(submenu);
            } else if (const QString empty = file->emptyDirectoryString(); !empty.isNull()) {
                auto submenu = PLMenuRep::create();
                auto emptyItem = PLMenuItemRep::createWithTitle(empty);
                emptyItem->setEnabled(false);
                submenu->addItem(emptyItem);
                submenu->setDelegate(andDelegate);
                item->setSubmenu(submenu);
            }
        }
        menu->addItem(item);
    }
    return menu;
}

// ---------------------------------------------------------------------------------------------
// Previews

QImage PLFileManager::imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& ofSize)
{
    if (path.isEmpty()) {
        PLLog("\t\terr: %s URL or path was nil", __func__);
        return QImage();
    }
    const int side = int(std::clamp(std::max(ofSize.width(), ofSize.height()), 1.0, 4096.0));
    // Run where a hung volume cannot hold the caller; a late answer is dropped.
    const QVariant answer = PLVolumeGuard::runBoundedBlock(
        [path, side]() -> QVariant {
            QImageReader reader(path);
            if (reader.canRead()) {
                const QSize full = reader.size();
                if (full.isValid() && !full.isEmpty()) {
                    QSize scaled = full.scaled(side, side, Qt::KeepAspectRatio);
                    reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
                }
                QImage image;
                if (reader.read(&image))
                    return image;
                return QVariant();
            }
            if (auto asset = PLMovieAsset::assetWithPath(path)) {
                const auto video = asset->tracksWithMediaType(PLMovieTrack::Video);
                if (!video.isEmpty()) {
                    const QImage image = asset->imageAtTime(video.first().streamIndex, 0, side);
                    if (!image.isNull())
                        return image;
                }
            }
            return QVariant();
        },
        10.0);
    return answer.value<QImage>();
}
