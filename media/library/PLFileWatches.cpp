/*
 * Keeps a table from node to file system observer and turns the observer's event bits into change
 * codes. watchFile looks in the table, resolves the path with the lock released, then looks again
 * before it installs the new watch. Observers are stopped and added after the lock is dropped,
 * from shared pointers held locally. The canonical path is what gets observed, while the given
 * path is what gets compared and reported.
 */
#include "media/library/PLFileWatches.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

// The watch of one disk node: a PLKQueueCenter observer of the node's canonical path that turns
// the watcher's bits into the registry's change codes, reported with the path as it was given.
// Called on the watcher thread.
class PLFileWatch : public PLKQueueCenterDelegate {
public:
    PLFileWatch(const QString& path, bool isDirectory, PLFileWatches::Report report)
        : path_(path), isDirectory_(isDirectory), report_(std::move(report))
    {
    }
    QString path() const { return path_; }
    bool isDirectory() const { return isDirectory_; }
    void stop() { PLKQueueCenter::removeObserver(this); }

    void file(const QString& watchedPath, uint32_t changed) override
    {
        (void)watchedPath;
        QList<qint64> codes;
        // For a directory, deletion, renaming, attribute changes and revocation all become the one
        // code changeRenamed. NOTE_DELETE with NOTE_ATTRIB thus gives one report here, but
        // changeDeleted and then changeAttributes for a plain file.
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
            report_(path_, code);
    }

private:
    // Constant from construction on, so the watcher thread reads these members without a lock.
    const QString path_;
    const bool isDirectory_;
    const PLFileWatches::Report report_;
};

namespace {

// The canonical form of a path (links and relative parts resolved), bounded; null when none.
QString canonicalPathBounded(const QString& path)
{
    // The limit counts encoded bytes, not characters.
    const QByteArray encoded = PLNativeFileName::encode(path);
    if (encoded.isEmpty() || encoded.size() > 1024 || PLVolumeGuard::isPathOnDegradedVolume(path))
        return QString();
    // The block holds its own copy of the path, so it depends on nothing in this frame should it
    // outlast the wait.
    const QVariant answer = PLVolumeGuard::runBoundedBlock(
        [path]() -> QVariant {
            const QString resolved = PLNativeFileName::canonicalPath(path);
            return resolved.isNull() ? QVariant() : QVariant(resolved);
        },
        3.0);
    // An answer that is no string, such as the invalid variant returned for an unresolvable path,
    // becomes a null path, and watchFile then makes no watch.
    return answer.typeId() == QMetaType::QString ? answer.toString() : QString();
}

}   // namespace

PLFileWatches::PLFileWatches() = default;
PLFileWatches::~PLFileWatches() = default;

void PLFileWatches::watchFile(const PLFilePtr& file, Report report)
{
    if (!file || file->deleted())
        return;
    if (file->status() == PLFile::statusMissing)
        PLLog("err: attempted to watch missing file - %s", PLLogBoundedPath(file->description()).constData());
    const QString path = file->filePath();
    if (!file->isDiskBased() || path.isEmpty())
        return;
    {
        // Spares the disk work when the node is already watched at this path; an entry with
        // another path goes on to be replaced.
        std::lock_guard guard(lock_);
        const auto it = watches_.constFind(file.get());
        if (it != watches_.cend() && it.value()->path() == path)
            return;
    }
    // Made outside the lock: resolving the path touches the disk.
    std::shared_ptr<PLFileWatch> made;
    const QString canonical = canonicalPathBounded(path);
    if (!canonical.isEmpty()) {
        bool isDirectory = false;
        if (PLVolumeGuard::boundedFileExistsAtPath(canonical, &isDirectory))
            made = std::make_shared<PLFileWatch>(path, isDirectory, std::move(report));
    }
    std::shared_ptr<PLFileWatch> toStop;
    bool install = false;
    {
        // The table and the node may have changed while the disk was being asked. If the node was
        // deleted or another call has installed this path, the watch just made is the one given
        // up.
        std::lock_guard guard(lock_);
        const auto it = watches_.find(file.get());
        const bool current = it != watches_.end() && it.value()->path() == path;
        if (!file->deleted() && !current) {
            install = true;
            if (it != watches_.end())
                toStop = it.value();
            // When the new path gave no watch, the entry is removed all the same, as it belongs to
            // a path the node has left.
            if (made)
                watches_.insert(file.get(), made);
            else
                watches_.remove(file.get());
        } else {
            toStop = made;
        }
    }
    if (toStop)
        toStop->stop();
    if (install && made)
        PLKQueueCenter::addObserver(made, canonical);
}

// The pointer serves just as a table key and is not dereferenced. Taking the entry out under the
// lock leaves one caller to stop it; an unknown node gives null and nothing happens.
void PLFileWatches::stopWatchingFile(const PLFile* file)
{
    if (!file)
        return;
    std::shared_ptr<PLFileWatch> watch;
    {
        std::lock_guard guard(lock_);
        watch = watches_.take(file);
    }
    if (watch)
        watch->stop();
}

bool PLFileWatches::isWatchingFile(const PLFile* file) const
{
    std::lock_guard guard(lock_);
    return watches_.contains(file);
}
