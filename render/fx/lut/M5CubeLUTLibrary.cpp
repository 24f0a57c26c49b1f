#include "render/fx/lut/M5CubeLUTLibrary.h"

#include "platform/basics/GCDThrottle.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>

M5CubeLUTLibrary::M5CubeLUTLibrary(QStringList folders) : folders_(std::move(folders))
{
    if (auto identity = M5CubeLUT::identity())
        list_.append(identity);
}

M5CubeLUTLibrary::~M5CubeLUTLibrary()
{
    PLKQueueCenter::removeObserver(this);
}

std::shared_ptr<M5CubeLUTLibrary> M5CubeLUTLibrary::create(QStringList folders)
{
    for (QString& f : folders)
        f = QDir::cleanPath(f);
    return std::shared_ptr<M5CubeLUTLibrary>(new M5CubeLUTLibrary(std::move(folders)));
}

std::shared_ptr<M5CubeLUTLibrary> M5CubeLUTLibrary::shared()
{
    static const std::shared_ptr<M5CubeLUTLibrary> library = create(M5CubeLUT::lutFolders());
    // The first rebuild runs outside the static set-up, so that an observer of its notification
    // may call luts() again; a second thread asking meanwhile sees [Identity] and then the post.
    static std::atomic<bool> loaded{false};
    if (!loaded.exchange(true))
        library->_loadLUTsFromDisk();
    return library;
}

QList<std::shared_ptr<M5CubeLUT>> M5CubeLUTLibrary::luts() const
{
    std::lock_guard g(listLock_);
    return list_;
}

QStringList M5CubeLUTLibrary::lutPaths() const
{
    QStringList paths;
    QSet<QString> seen;
    for (const QString& folder : folders_) {
        if (!QFileInfo(folder).isDir())
            continue;
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                continue;
            if (QFileInfo(name).suffix().compare(QLatin1String("cube"), Qt::CaseInsensitive) != 0)
                continue;
            const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
            if (seen.contains(path))
                continue;
            seen.insert(path);
            paths.append(path);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void M5CubeLUTLibrary::_loadLUTsFromDisk()
{
    QStringList files;
    {
        std::lock_guard rebuild(rebuildLock_);
        QList<std::shared_ptr<M5CubeLUT>> fresh;
        if (auto identity = M5CubeLUT::identity())
            fresh.append(identity);
        files = lutPaths();
        for (const QString& path : files)
            if (auto entry = M5CubeLUT::createWithURL(QUrl::fromLocalFile(path)))
                fresh.append(std::move(entry));
        std::lock_guard g(listLock_);
        list_.swap(fresh);
        // The old entries go when `fresh` does, outside the list lock; effects that hold one keep it.
    }
    NotificationCenter::defaultCenter().post(kCubeLUTReloadNotification, nullptr);
    renewWatches(files);
}

// Watches every folder and every listed file: a folder's watch reports entries added, removed
// or renamed, a file's watch its contents rewritten in place. Live watches are kept rather than
// withdrawn and renewed, since a change made in between would go unnoticed; a folder that has no
// live watch (missing before, or dropped by the kernel) is asked for again.
void M5CubeLUTLibrary::renewWatches(const QStringList& files)
{
    PLKQueueCenter* center = PLKQueueCenter::mainCenter();
    if (!center)
        return;
    const auto* me = static_cast<const PLKQueueCenterDelegate*>(this);
    QSet<QString> live;
    {
        const auto g = center->entries().readGuard();
        for (const auto& e : center->entries().array())
            if (e->delegateIs(me))
                live.insert(e->path());
    }
    QSet<QString> wanted(folders_.begin(), folders_.end());
    for (const QString& f : files)
        wanted.insert(f);
    for (const QString& path : live)
        if (!wanted.contains(path))
            center->queueRemoveObserver(me, path);
    auto self = shared_from_this();
    for (const QString& path : wanted)
        if (!live.contains(path))
            center->queueAddObserver(self, path);
}

void M5CubeLUTLibrary::file(const QString&, uint32_t)
{
    std::weak_ptr<M5CubeLUTLibrary> weak = weak_from_this();
    GCDThrottle::throttle(kThrottleInterval, this, 0, GCDThrottle::Queue::Main, [weak] {
        if (auto library = weak.lock())
            library->_loadLUTsFromDisk();
    });
}
