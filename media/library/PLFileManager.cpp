#include "media/library/PLFileManager.h"

#include "media/library/MediaLibrarySeams.h"

#include "media/library/PLFileMetadata.h"
#include "media/library/PLMediaOperationQueue.h"
#include "media/library/PLMediaUnloadOperation.h"
#include "media/library/PLPathProbe.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <thread>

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

}   // namespace

// ---------------------------------------------------------------------------------------------
// Creation

PLFileManager::PLFileManager() = default;

PLFileManager::~PLFileManager()
{
    queues_.cancelLoading();
}

namespace {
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

namespace {
std::atomic<bool> gManagerMade{false};
}   // namespace

bool PLFileManager::made()
{
    return gManagerMade.load();
}

bool PLFileManager::stopQueuesForQuit()
{
    return !made() || defaultManager()->stopQueuesForExit(kExitWaitSeconds);
}

void PLFileManager::endQueuesOrTheProcess()
{
    if (made())
        stopQueuesOrEndTheProcess(*defaultManager());
}

std::shared_ptr<PLFileManager> PLFileManager::defaultManager()
{
    gManagerMade.store(true);
    // Lives for the process: nodes that outlive static destruction may still call in. Its queues
    // do not: the program's quit stops them (stopQueuesForQuit, endQueuesOrTheProcess), and any
    // program stops them at exit, before the statics their loads use are destroyed.
    static std::shared_ptr<PLFileManager>* instance = [] {
        PLFile::initialize();
        auto* made = new std::shared_ptr<PLFileManager>(new PLFileManager());
        // Made before the hook is registered, so destroyed after it ran.
        NotificationCenter::defaultCenter();
        std::atexit([] { stopQueuesOrEndTheProcess(**instance); });
        // A program without the launch table stops them before its application object goes:
        // first with the short wait, while passes may still need a load, then for good.
        PLExitWork::add(PLExitWork::Order::StopLoads, [] { (*instance)->stopQueuesForExit(kExitWaitSeconds); });
        PLExitWork::add(PLExitWork::Order::EndLoadsOrTheProcess, [] { stopQueuesOrEndTheProcess(**instance); });
        return made;
    }();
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
    return makeGate_.makeOnce(path, resolved, registered, [&] {
        return byType ? PLFile::fileAtPath(resolved, ofType) : PLFile::fileAtPath(resolved);
    });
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
    // One hold for the batch: the unloads it queues (a clip's media's too) start after the last
    // purge, with one wake-up, rather than each waking the workers while the next is removed.
    PLMediaOperationQueue::Held held(queues_.fileUnloadingQueue());
    for (const PLFilePtr& f : files)
        purgeFile(f);
}

void PLFileManager::purgeFile(const PLFilePtr& file)
{
    if (!file)
        return;
    // A load or unload still waiting on its queue is a delegate that holds nothing: going, the
    // node cancels it (prepareToBeDeleted below). Counted as a user, it kept a node registered
    // whose last user had gone, and nothing purged it once the operation ended.
    if (!file->deletedByForce())
        for (const PLFileDelegatePtr& delegate : file->liveDelegates())
            if (!dynamic_cast<const PLMediaOperation*>(delegate.get()))
                return;
    if (file == root_)
        return;
    QStringList keys = file->localizedPaths();
    keys.append(file->filePath());
    PLFileArray dropped;   // released after the lock
    {
        PLMediaOperationQueue::Held held(queues_.fileUnloadingQueue());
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
    file->prepareToBeDeleted();
    if (auto op = PLMediaUnloadOperation::create(file))
        queues_.fileUnloadingQueue().addOperation(op);
}

void PLFileManager::file(const QString& path, qint64 changed)
{
    if (PLFilePtr f = filesDictionary_.lockObjectForKey(path))
        f->file(path, changed);
}

// ---------------------------------------------------------------------------------------------
// Queues

bool PLFileManager::isQuitting()
{
    return PLFileLoadingQueues::isQuitting();
}

// ---------------------------------------------------------------------------------------------
// Watches

void PLFileManager::watchFile(const PLFilePtr& file)
{
    // Changes come back through the registry, held weakly: a watch never keeps the manager.
    watches_.watchFile(file, [weak = weak_from_this()](const QString& path, qint64 changed) {
        if (auto manager = weak.lock())
            manager->file(path, changed);
    });
}
