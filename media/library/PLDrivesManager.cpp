/*
 * Lists mounted volumes and the user's standard folders as the children of one node. A load gets
 * paths from a replaceable source or from mountedVolumePaths, filters and sorts them, turns them
 * into folder nodes and swaps these in for the previous list. The first load also starts a watch
 * on the mount folders, whose events call refresh, which queues the next load. sourceLock guards
 * the path source shared by the whole process, and watchLock_ guards the node's own watch.
 */
#include "media/library/PLDrivesManager.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLFolder.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QStorageInfo>

namespace {

std::mutex sourceLock;
// Callers hold sourceLock while they use the returned reference. An empty function means that
// mountedVolumePaths is used.
PLDrivesManager::VolumePathsSource& volumeSource()
{
    static PLDrivesManager::VolumePathsSource source;
    return source;
}

QString lastComponent(const QString& path)
{
    // Cleaning removes a trailing slash first, so "/media/usb/" gives "usb". The root "/" gives an
    // empty string, which the load's filter and sort have to allow for.
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? clean : clean.mid(slash + 1);
}

// Folders under which desktops mount removable and network volumes.
QStringList mountFolders()
{
    const QString user = qEnvironmentVariable("USER");
    QStringList folders = {QStringLiteral("/media"), QStringLiteral("/mnt")};
    // With USER set to "guest" the list gains "/media/guest" and "/run/media/guest"; without it
    // only the two common folders remain.
    if (!user.isEmpty())
        folders << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    return folders;
}

}   // namespace

// Re-lists the node when an entry of a mount folder comes or goes. Watcher thread.
class PLDrivesManager::MountWatch : public PLKQueueCenterDelegate {
public:
    // The node owns the watch, so the watch refers back weakly; a strong pointer would keep both
    // alive for good.
    explicit MountWatch(std::weak_ptr<PLFile> node) : node_(std::move(node)) {}
    void file(const QString& path, uint32_t changed) override
    {
        (void)path;
        // The value is a set of flags, so one wanted bit is enough. A directory reports NOTE_WRITE
        // when an entry is added or removed.
        if (!(changed & (NOTE_WRITE | NOTE_DELETE | NOTE_RENAME)))
            return;
        if (auto node = node_.lock())
            node->refresh();
    }

private:
    std::weak_ptr<PLFile> node_;
};

PLDrivesManager::PLDrivesManager()
{
    generalInit();
}

PLDrivesManager::~PLDrivesManager()
{
    // This serves a node destroyed without prepareToBeDeleted, which would have left the pointer
    // empty.
    if (mountWatch_)
        PLKQueueCenter::removeObserver(mountWatch_.get());
}

void PLDrivesManager::generalInit()
{
    setType(typeVolumes);
}

const PLFileClass& PLDrivesManager::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLDrivesManager>(QStringLiteral("PLDrivesManager"), typeVolumes,
                                                           QStringLiteral("Volumes"));
        k.isDirectoryClass = true;
        // The match is exact, so "/Volumes/" and paths below it are not claimed.
        k.canInitWithPath = [](const QString& path) { return path == QLatin1String("/Volumes"); };
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) {
            return PLFileMetadata::path(item) == QLatin1String("/Volumes");
        };
        k.kindPredicate = PLPredicate::falsePredicate();
        return k;
    }();
    return c;
}

void PLDrivesManager::setVolumePathsSource(VolumePathsSource source)
{
    // The new source is used from the next load on; nodes already loaded are not refreshed here.
    std::lock_guard guard(sourceLock);
    volumeSource() = std::move(source);
}

QStringList PLDrivesManager::mountedVolumePaths()
{
    static const QStringList networkTypes = {
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs"), QStringLiteral("9p"),
    };
    // The root is listed whatever its file system is, even where it would fail the test for a
    // local device. It may turn up again among the mounted volumes, so the result can hold
    // duplicates, which the load removes.
    QStringList paths = {QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        const QString type = QString::fromLatin1(volume.fileSystemType());
        const QString device = QString::fromLatin1(volume.device());
        // "/dev/sda1" counts as local, while "/dev/loop3" and a tmpfs, whose device is not under
        // "/dev/", do not.
        const bool local = device.startsWith(QLatin1String("/dev/")) && !device.startsWith(QLatin1String("/dev/loop"))
            && type != QLatin1String("squashfs");
        // These are prefix tests, so "/boot/efi" is dropped along with "/boot". They apply to
        // network mounts as well.
        const bool system = root.startsWith(QLatin1String("/boot")) || root.startsWith(QLatin1String("/snap"))
            || root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys"))
            || root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/etc"));
        if ((local || networkTypes.contains(type)) && !system)
            paths << root;
    }
    for (auto location : {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                          QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        bool isDirectory = false;
        // A standard folder is listed only if it exists and is a directory.
        if (!path.isEmpty() && PLVolumeGuard::boundedFileExistsAtPath(path, &isDirectory) && isDirectory)
            paths << path;
    }
    return paths;
}

bool PLDrivesManager::initWithPath(const QString& path)
{
    if (path.isNull() || !PLFile::initWithPath(path)) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return false;
    }
    return true;
}

bool PLDrivesManager::initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return item && PLFile::initWithMetadataItem(item);
}

void PLDrivesManager::prepareToBeDeleted()
{
    std::shared_ptr<MountWatch> watch;
    {
        std::lock_guard guard(watchLock_);
        // The watch is taken out under the lock but unregistered after it is released, so
        // removeObserver never runs with watchLock_ held. The local pointer keeps the watch alive
        // for that call, and the destructor then finds nothing left to remove.
        watch.swap(mountWatch_);
    }
    if (watch)
        PLKQueueCenter::removeObserver(watch.get());
    PLFile::prepareToBeDeleted();
}

PLFilePtr PLDrivesManager::parent()
{
    if (deleted())
        return nullptr;
    return PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Root"));
}

QImage PLDrivesManager::copyLockRetainedIcon()
{
    // Pixmaps need a QGuiApplication, so a process with only a core application gets a null image.
    if (deleted() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    const QIcon icon = QIcon::fromTheme(QStringLiteral("drive-harddisk"));
    return icon.isNull() ? QImage() : icon.pixmap(QSize(128, 128)).toImage();
}

void PLDrivesManager::startMountWatches()
{
    std::lock_guard guard(watchLock_);
    // Loads repeat, but the watch is set up once; a deleted node must not start one.
    if (mountWatch_ || deleted())
        return;
    // One watch object observes all the folders, which is why a single removeObserver call is made
    // at teardown.
    mountWatch_ = std::make_shared<MountWatch>(weak_from_this());
    for (const QString& folder : mountFolders()) {
        bool isDirectory = false;
        if (PLVolumeGuard::boundedFileExistsAtPath(folder, &isDirectory) && isDirectory)
            PLKQueueCenter::addObserver(mountWatch_, folder);
    }
}

void PLDrivesManager::threadedLoadMethod()
{
    PLFile::threadedLoadMethod();
    if (filePath().isEmpty())
        return;
    setStatus(statusLoading);
    // The array must exist before the swap below, which uses contentsArray() without a null test.
    makeContentsArray();
    startMountWatches();
    VolumePathsSource source;
    {
        std::lock_guard guard(sourceLock);
        // The source is copied under the lock and called outside it, so a slow source does not
        // block setVolumePathsSource, and one that calls it does not deadlock.
        source = volumeSource();
    }
    QStringList paths = source ? source() : mountedVolumePaths();
    paths.removeDuplicates();
    // The root is exempt because its last component is empty and says nothing about visibility.
    paths.removeIf([](const QString& p) { return p != QLatin1String("/") && !PLFolder::isVisibleEntryName(lastComponent(p)); });
    // Sorting goes by last component without regard to case: "/" has an empty key and comes first,
    // then "/mnt/Backup", then "/media/usb". Equal names, such as "/mnt/usb" and "/media/usb",
    // keep the order in which they were listed.
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return lastComponent(a).compare(lastComponent(b), Qt::CaseInsensitive) < 0;
    });
    auto manager = PLFileManager::defaultManager();
    PLFilePtr self = sharedFile();
    PLFileArray volumes;
    for (const QString& path : paths) {
        PLFilePtr folder = manager->fileAtPath(path, typeFolder);
        // A folder is listed only if it accepts this node as delegate. The node may not become its
        // own child, and two paths that lead to the same folder node give one entry.
        if (folder && self && folder.get() != this && folder->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(self))
            && !volumes.contains(folder))
            volumes.append(folder);
    }
    // The earlier list is saved before it is replaced, since it is needed below to find the
    // folders that dropped out.
    const PLFileArray previous = contentsArray()->lockCreateArrayCopy();
    contentsArray()->lockReplaceWithObjectsFromArray(volumes);
    for (const PLFilePtr& v : volumes)
        v->setParent(self);
    // Only folders absent from the new list lose this node as delegate; those in both lists stay
    // attached.
    for (const PLFilePtr& old : previous)
        if (old && !volumes.contains(old))
            old->removeDelegate(this);
    QString description = QStringLiteral("Format: Volumes Manager\nDescription: Shows detected drives\n");
    description += volumes.isEmpty() ? QStringLiteral("Contents: No Volumes detected\n")
                                     : QStringLiteral("Contents: %1 Volumes\n").arg(volumes.size());
    setExtendedFileDescription(description);
}

void PLDrivesManager::unload()
{
    // The mount watch stays registered, so a volume that comes or goes can still queue a load
    // after an unload.
    PLFile::unload();
    setStatus(statusIdle);
}

void PLDrivesManager::refresh()
{
    PLFile::refresh();
    // The volumes are not listed on the calling thread, which may be the watcher's; that is left
    // to the loading queue.
    if (PLFilePtr self = sharedFile())
        PLFileManager::defaultManager()->addFileToLoadingQueue(self);
}

void PLDrivesManager::file(const QString& path, qint64 changed)
{
    PLFile::file(path, changed);
    // These four kinds of change go to the base class and stop there. Any other value also queues
    // a new listing.
    if (changed == changeDeleted || changed == 4 || changed == changeAttributes || changed == changeLink)
        return;
    refresh();
}
