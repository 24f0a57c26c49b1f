/*
 * Keeps a system and a user tree of templates in step with two folders on disk and publishes their
 * merge. `start` reads both, sets up the watch and posts the notification; after that, events from
 * the watcher reach `watchedPathChanged`, which works out the affected entries and has
 * `templatePathsChanged` patch the backing tree and rebuild the merge. `handlerLock_` lets one
 * update run at a time and is taken before `lock_`, which guards the three tree pointers for short
 * moments. The set of watched paths has a lock of its own in `Watch`.
 */
#include "project/templates/TemplateManager.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLKQueueCenterDelegate.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

// Cleaned so that paths can be compared as strings: "/a/b/../c/" becomes "/a/c". A URL that is not
// local gives an empty path.
QString pathOf(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

QUrl urlOf(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).path();
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    // A link with a missing target counts as present here, though the loader makes no node for it.
    return info.exists() || info.isSymLink();
}

TemplateDir::Ptr folderAt(const TemplateDir::Ptr& tree, const QString& path)
{
    if (!tree)
        return nullptr;
    const TemplateObject::Ptr node = tree->findTemplateWithURL(urlOf(path));
    return node && node->isTemplateDir() ? std::static_pointer_cast<TemplateDir>(node) : nullptr;
}

// Every folder at or below the root on disk and the files in them (hidden ones and link loops
// left out; the root's own files only when `rootFiles`).
void collectWatchedPaths(const QString& path, QSet<QString>& canonicals, QStringList& out, int depth, bool rootFiles)
{
    const QFileInfo info(path);
    // The same depth limit as in the loader, so folders too deep to be loaded are not watched
    // either.
    if (!info.isDir() || depth > 32)
        return;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || canonicals.contains(canonical))
        return;
    canonicals.insert(canonical);
    // Folders without templates are listed too, although the loader drops them; otherwise the
    // first template saved into one would go unnoticed.
    out.append(QDir::cleanPath(path));
    for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        // `rootFiles` matters at depth 0 alone; below the root, files always count.
        if (entry.isDir())
            collectWatchedPaths(entry.filePath(), canonicals, out, depth + 1, true);
        else if (depth > 0 || rootFiles)
            out.append(QDir::cleanPath(entry.filePath()));
    }
    // As in the loader, only folders on the current branch are remembered, so one reached by two
    // paths is watched under both.
    canonicals.remove(canonical);
}

// The same templates: kinds, paths, names, plugin classes, and a folder's children in order.
bool sameNodes(const TemplateObject::Ptr& a, const TemplateObject::Ptr& b)
{
    if (!a || !b)
        return !a && !b;
    // For a plugin leaf this also ensures that `b` is one, which the casts below rely on.
    if (!a->isEqual(b.get()))
        return false;
    if (a->isPluginTemplateFile())
        return std::static_pointer_cast<PluginTemplateFile>(a)->pluginClassName()
            == std::static_pointer_cast<PluginTemplateFile>(b)->pluginClassName();
    if (!a->isTemplateDir())
        return true;
    const QList<TemplateObject::Ptr> mine = a->contents(), theirs = b->contents();
    if (mine.size() != theirs.size())
        return false;
    // Compared position by position; that works because the loader sorts the children of a folder.
    for (qsizetype i = 0; i < mine.size(); ++i)
        if (!sameNodes(mine[i], theirs[i]))
            return false;
    return true;
}

} // namespace

bool PLMakeTemplateFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // A folder that is already there keeps its mode.
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // Makes the missing parents first: for "/a/b/c" with just "/a" present, "/a/b" is made and
    // then "/a/b/c". The comparison with `path` ends the recursion at the file system's root.
    if (parent != path && !QFileInfo(parent).isDir() && !PLMakeTemplateFolder(parent, error))
        return false;
    const QByteArray native = QFile::encodeName(path);
    // If someone else made the folder between the check above and this call, `mkdir` fails but the
    // folder is there, and that counts as success.
    if (::mkdir(native.constData(), 0755) != 0 && !QFileInfo(path).isDir()) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // mkdir's mode goes through the umask.
    ::chmod(native.constData(), 0755);
    return true;
}

// Watches every folder and file of both roots; a folder's change is handed over as the paths of
// its entries (now and before), so each is read again. Called on the watcher's thread.
class TemplateManager::Watch : public PLKQueueCenterDelegate {
public:
    explicit Watch(TemplateManager* manager) : manager_(manager) {}
    void file(const QString& path, uint32_t bits) override
    {
        std::lock_guard<std::recursive_mutex> g(calling_);
        // Tested with `calling_` held: once `end` has returned, no further call gets through to
        // the manager.
        if (alive_.load())
            manager_->watchedPathChanged(path, bits, false);
    }
    void watchStarted(const QString& path) override
    {
        std::lock_guard<std::recursive_mutex> g(calling_);
        // Changes made between reading the disk and the start of the watch produce no event, so
        // the path is read once more; the last argument marks this as a check, not a change.
        if (alive_.load())
            manager_->watchedPathChanged(path, 0, true);
    }
    // Answers whether the watch was alive. A call the watcher's thread is making into the manager
    // is waited for: removing the observer only queues the request, and the manager may be
    // destroyed right after (recursive, for a manager let go inside its own call).
    bool end()
    {
        std::lock_guard<std::recursive_mutex> g(calling_);
        // True for the first caller alone, so the observer's removal is requested once.
        return alive_.exchange(false);
    }
    // Under lock_: the paths not yet watched and the watched ones that are gone.
    void diff(const QStringList& now, QStringList& added, QStringList& gone)
    {
        // With A and B watched and A and C on disk now, C is added, B is gone, and the set becomes
        // A and C. The set is updated at once, so the caller must queue both lists.
        const QSet<QString> set(now.cbegin(), now.cend());
        for (const QString& p : now)
            if (!watched_.contains(p))
                added.append(p);
        for (const QString& p : std::as_const(watched_))
            if (!set.contains(p))
                gone.append(p);
        watched_ = set;
    }
    // Atomic because `watchFolders` reads it without holding `calling_`.
    std::atomic<bool> alive_{true};
    // Held from reading the disk to queueing the requests, so that the watcher's thread and a
    // reload never queue them from two differing reads out of order. Then only the center's leaf.
    std::mutex lock_;
    QSet<QString> watched_;

private:
    std::recursive_mutex calling_;   // held through each call into the manager
    TemplateManager* manager_;
};

// Reads nothing yet: virtual calls made from here would not reach a subclass's overrides such as
// `keepsFilesInRoot`, so the loading is left to `start`.
TemplateManager::TemplateManager(const QUrl& systemURL, const QUrl& userURL, TemplateLeafKind kind,
                                 const char* notification, const char* initName)
    : systemURL_(systemURL), userURL_(userURL), kind_(kind), notification_(notification), initName_(initName)
{
}

TemplateManager::~TemplateManager()
{
    stopWatching();
}

PLKQueueCenter* TemplateManager::watchCenter() const
{
    return PLKQueueCenter::mainCenter();
}

void TemplateManager::stopWatching()
{
    // `end` comes first: it waits for a running call and shuts out later ones before the removal
    // is queued. A second call, for example from the base destructor after a subclass's, does
    // nothing.
    if (watch_ && watch_->end() && center_)
        center_->queueRemoveObserver(watch_.get());
}

void TemplateManager::start()
{
    const QString user = pathOf(userURL_);
    if (!exists(user)) {
        QString why;
        if (!PLMakeTemplateFolder(user, &why))
            PLLog("ERR: %s, unable to create dir, %s", initName_, PLLogBounded(why).constData());
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        public_.reset();
        system_.reset();
        user_.reset();
    }
    // Without a center there is no `watch_`, and `watchFolders` and `stopWatching` then do
    // nothing.
    if (watchesFolders() && (center_ = watchCenter()))
        watch_ = std::make_shared<Watch>(this);
    // The trees are complete before listeners hear of them, and what changes before a watch takes
    // hold is caught by `watchStarted`.
    reloadAllFromDisk();
    watchFolders();
    postChanged();
}

TemplateDir::Ptr TemplateManager::publicTree() const
{
    // Copies the pointer under the lock. A rebuild puts another tree in its place, so whoever
    // holds this one can go on using it.
    std::lock_guard<std::mutex> g(lock_);
    return public_;
}

TemplateDir::Ptr TemplateManager::systemTree() const
{
    std::lock_guard<std::mutex> g(lock_);
    return system_;
}

TemplateDir::Ptr TemplateManager::userTree() const
{
    std::lock_guard<std::mutex> g(lock_);
    return user_;
}

void TemplateManager::reloadAllFromDisk()
{
    // Held over all three steps, so that no single-path update slips in between reading a root and
    // merging.
    std::lock_guard<std::mutex> h(handlerLock_);
    _reloadBackingTreeForRootURL(systemURL_);
    _reloadBackingTreeForRootURL(userURL_);
    _rebuildMergedPublicTree();
}

void TemplateManager::reloadTemplates()
{
    reloadAllFromDisk();
    watchFolders();
    postChanged();
}

void TemplateManager::_reloadBackingTreeForRootURL(const QUrl& root)
{
    const QString rootPath = pathOf(root);
    const QUrl url = urlOf(rootPath);
    TemplateObject::Ptr node = LoadTemplateTree(url, kind_);
    // An empty or missing root still gets a folder node; without it `_backingTreeOwningURL` would
    // not recognise paths below that root and later additions would have no place to go.
    TemplateDir::Ptr tree = node && node->isTemplateDir() ? std::static_pointer_cast<TemplateDir>(node) : MakeTemplateDir(url);
    if (!keepsFilesInRoot())
        for (const TemplateObject::Ptr& child : tree->contents())
            if (!child->isTemplateDir())
                tree->removeChildTemplate(child);
    // The lock is taken after the slow disk work, and readers never see a half-filled tree.
    std::lock_guard<std::mutex> g(lock_);
    if (rootPath == pathOf(systemURL_))
        system_ = tree;
    else if (rootPath == pathOf(userURL_))
        user_ = tree;
}

void TemplateManager::_rebuildMergedPublicTree()
{
    // The pointers are copied so that the merge itself runs without `lock_` and readers are not
    // held up.
    TemplateDir::Ptr system, user;
    {
        std::lock_guard<std::mutex> g(lock_);
        system = system_;
        user = user_;
    }
    TemplateDir::Ptr merged = MergeTemplateDirs(system, user);
    if (!merged)
        merged = MakeTemplateDir(urlOf(pathOf(userURL_)));
    std::lock_guard<std::mutex> g(lock_);
    public_ = merged;
}

TemplateDir::Ptr TemplateManager::_backingTreeOwningURL(const QUrl& url) const
{
    const QString path = pathOf(url);
    const TemplateDir::Ptr user = userTree();
    if (user && pathHasRootDirPath(path, user->path()))
        return user;
    const TemplateDir::Ptr system = systemTree();
    if (system && pathHasRootDirPath(path, system->path()))
        return system;
    return nullptr;
}

bool TemplateManager::_pruneEmptyAncestorsFromURL(const QUrl& url, const TemplateDir::Ptr& backing)
{
    if (!backing)
        return false;
    const QString root = backing->path();
    QString u = pathOf(url);
    bool pruned = false;
    // Climbs from the given folder towards the root but never removes the root. When the last
    // template in "A/B" has gone, B is taken out, and then A if B was all it held.
    while (u != root && pathHasRootDirPath(u, root)) {
        const TemplateDir::Ptr node = folderAt(backing, u);
        if (!node || !node->contents().isEmpty())
            break;
        const TemplateDir::Ptr parent = folderAt(backing, parentOf(u));
        if (!parent)
            break;
        // The removal stands before `|| pruned`; the other way round, it would be skipped after
        // the first success.
        pruned = parent->removeChildTemplate(node) || pruned;
        u = parentOf(u);
    }
    return pruned;
}

bool TemplateManager::templatePathsChanged(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    bool changed = false;
    {
        std::lock_guard<std::mutex> h(handlerLock_);
        for (const QString& raw : paths) {
            const QString path = QDir::cleanPath(raw);
            const QUrl url = urlOf(path);
            const TemplateDir::Ptr tree = _backingTreeOwningURL(url);
            if (!tree)
                continue;
            const QString root = tree->path();
            const QString parent = parentOf(path);
            if (isDroppedRootFile(path))
                continue;
            if (exists(path)) {
                // The parent is already in the tree: this one entry is loaded again and put in
                // place of the old one.
                if (const TemplateDir::Ptr folder = path != root ? folderAt(tree, parent) : nullptr) {
                    // Loaded first and swapped in under the folder's lock: a reader never finds it missing.
                    if (const TemplateObject::Ptr node = LoadTemplateTree(url, kind_)) {
                        folder->insertChildTemplate(node);
                        changed = true;
                    } else if (folder->removeTemplateAtURL(url)) {
                        changed = true;
                    }
                    changed = _pruneEmptyAncestorsFromURL(urlOf(parent), tree) || changed;
                } else if (path == root) {
                    changed = true;
                } else {
                    // A new branch: bring in its topmost folder that the tree does not hold yet.
                    QString u = parent;
                    // Climbs until a held folder is met, with `last` trailing one step below. For
                    // "A/B/x" with nothing of A held, `last` ends as A and `found` as the root, so
                    // A is loaded whole and put in with B and x inside.
                    QString last;
                    TemplateDir::Ptr found;
                    while (!u.isEmpty()) {
                        if (u == root) {
                            found = tree;
                            break;
                        }
                        if ((found = folderAt(tree, u)))
                            break;
                        last = u;
                        const QString up = parentOf(u);
                        // Leaving the root ends the climb with `found` null, and nothing is
                        // inserted.
                        if (up == u || !pathHasRootDirPath(up, root))
                            break;
                        u = up;
                    }
                    if (found && !last.isEmpty())
                        if (const TemplateObject::Ptr node = LoadTemplateTree(urlOf(last), kind_)) {
                            found->insertChildTemplate(node);
                            changed = true;
                        }
                }
            } else {
                const TemplateObject::Ptr node = tree->findTemplateWithURL(url);
                const TemplateDir::Ptr folder = folderAt(tree, parent);
                // The root node stays even when its folder has gone from the disk, so that things
                // made there later have a parent.
                if (node && folder && node != tree) {
                    folder->removeChildTemplate(node);
                    _pruneEmptyAncestorsFromURL(urlOf(parent), tree);
                    changed = true;
                }
            }
        }
        // One rebuild for the whole batch of paths, still under `handlerLock_` so that merges are
        // stored in order.
        if (changed)
            _rebuildMergedPublicTree();
    }
    // Posted after `handlerLock_` is released: the mutex is not recursive, and a listener may ask
    // for a reload.
    if (changed)
        postChanged();
    return changed;
}

bool TemplateManager::isDroppedRootFile(const QString& path) const
{
    if (keepsFilesInRoot())
        return false;
    const QString parent = parentOf(path);
    return (parent == pathOf(systemURL_) || parent == pathOf(userURL_)) && !QFileInfo(path).isDir();
}

void TemplateManager::watchedPathChanged(const QString& path, uint32_t bits, bool rereadOnly)
{
    const QString clean = QDir::cleanPath(path);
    if (bits & (NOTE_DELETE | NOTE_RENAME)) {
        // The kernel's watch went with the file; one made again at the path needs a new one.
        std::lock_guard<std::mutex> g(watch_->lock_);
        // Forgetting the path makes the next `diff` report it as new if a file is there again,
        // which is what brings a fresh watch.
        if (watch_->watched_.remove(clean))
            center_->queueRemoveObserver(watch_.get(), clean);
    }
    const bool folder = QFileInfo(clean).isDir();
    // An event on a folder does not say which entry changed, so all its entries are handed on.
    QStringList changed = folder ? changedEntriesOfFolder(clean) : QStringList{clean};
    if (!rereadOnly) {
        templatePathsChanged(changed);
        watchFolders();
        return;
    }
    bool unwatched = false;
    if (folder) {
        std::lock_guard<std::mutex> g(watch_->lock_);
        // An entry that exists but is not watched appeared after the last scan, so the folders
        // must be scanned again below.
        for (const QString& p : std::as_const(changed))
            if (!watch_->watched_.contains(p) && exists(p) && !isDroppedRootFile(p))
                unwatched = true;
    }
    // Only real differences go on. Otherwise every watch that starts would reload its entries and
    // post a change, even when nothing had happened.
    templatePathsChanged(pathsDifferingFromTheTrees(changed));
    if (unwatched)
        watchFolders();
}

QStringList TemplateManager::pathsDifferingFromTheTrees(const QStringList& paths) const
{
    QStringList out;
    for (const QString& p : paths) {
        const QUrl url = urlOf(p);
        const TemplateDir::Ptr tree = _backingTreeOwningURL(url);
        if (!tree || isDroppedRootFile(p))
            continue;
        const TemplateObject::Ptr held = tree->findTemplateWithURL(url);
        // An entry that has no node and yields none from disk counts as the same, so files that
        // are no templates are not reported.
        if (!sameNodes(held, LoadTemplateTree(url, kind_)))
            out.append(p);
    }
    return out;
}

QStringList TemplateManager::changedEntriesOfFolder(const QString& folder) const
{
    QStringList out;
    QSet<QString> seen;
    const QString clean = QDir::cleanPath(folder);
    for (const QFileInfo& entry : QDir(clean).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System))
        if (!entry.fileName().startsWith(QLatin1Char('.'))) {
            const QString p = QDir::cleanPath(entry.filePath());
            if (!seen.contains(p)) {
                seen.insert(p);
                out.append(p);
            }
        }
    // Adds what the tree still holds but the disk does not. With a and b on disk and b and c in
    // the tree, the result is a, b and c, and `templatePathsChanged` then finds c missing.
    if (const TemplateDir::Ptr tree = _backingTreeOwningURL(urlOf(clean)))
        if (const TemplateDir::Ptr node = folderAt(tree, clean))
            for (const TemplateObject::Ptr& child : node->contents())
                if (!seen.contains(child->path())) {
                    seen.insert(child->path());
                    out.append(child->path());
                }
    return out;
}

void TemplateManager::watchFolders()
{
    if (!watch_ || !watch_->alive_.load())
        return;
    std::lock_guard<std::mutex> g(watch_->lock_);
    QStringList paths;
    for (const QUrl& root : {systemURL_, userURL_}) {
        // Fresh for each root, so a folder linked from both is watched under both paths.
        QSet<QString> canonicals;
        collectWatchedPaths(pathOf(root), canonicals, paths, 0, keepsFilesInRoot());
    }
    QStringList added, gone;
    watch_->diff(paths, added, gone);
    for (const QString& p : gone)
        center_->queueRemoveObserver(watch_.get(), p);
    for (const QString& p : added)
        center_->queueAddObserver(watch_, p);
}

void TemplateManager::postChanged()
{
    const QString name = QString::fromLatin1(notification_);
    const TemplateManager* self = this;
    // Tree changes can come from the watcher's thread, while listeners are to be called on the
    // main thread. The name is captured as a copy and the manager goes along as the sender.
    runOnMain([name, self] { NotificationCenter::defaultCenter().post(name, self); });
}
