#pragma once
// The one ordered list of cube LUTs the LUT effects offer: the identity entry, then every
// ".cube" file found one level deep in the LUT folders, ordered by full path. Every rebuild makes
// fresh entries (and textures) for the files, keeps the identity entry, posts
// kCubeLUTReloadNotification (object nil) on the rebuilding thread, then renews its watches (the
// folders, and the listed files so that a table rewritten in place is noticed too). A change
// schedules one rebuild per 0.15-second burst, on main.
//
// Threads: luts() from any thread. file() arrives on the watcher thread and only hands the work to
// the throttle. Rebuilds run on main, except the first one of shared(), which runs on the thread
// that first asks. Locks: rebuildLock_ (serialises rebuilds) is taken before listLock_; neither
// is held while the notification is posted. Observers of the notification may call luts().
#include "platform/files/PLKQueueCenterDelegate.h"
#include "render/fx/lut/M5CubeLUT.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <mutex>

class M5CubeLUTLibrary : public PLKQueueCenterDelegate, public std::enable_shared_from_this<M5CubeLUTLibrary> {
public:
    // The library of M5CubeLUT::lutFolders(), built on first use.
    static std::shared_ptr<M5CubeLUTLibrary> shared();
    // A library over other folders; its list is [Identity] until the first rebuild.
    static std::shared_ptr<M5CubeLUTLibrary> create(QStringList folders);
    ~M5CubeLUTLibrary() override;

    QList<std::shared_ptr<M5CubeLUT>> luts() const;
    QStringList folders() const { return folders_; }

    // Rebuilds the list from disk now, on the calling thread.
    void _loadLUTsFromDisk();
    // The ".cube" paths a rebuild would load, in list order.
    QStringList lutPaths() const;

    // The watcher's report: path and bits are not needed, any change means a rebuild.
    void file(const QString& path, uint32_t changed) override;

    static constexpr double kThrottleInterval = 0.15;

private:
    explicit M5CubeLUTLibrary(QStringList folders);
    void renewWatches(const QStringList& files);

    const QStringList folders_;
    std::mutex rebuildLock_;
    mutable std::mutex listLock_;
    QList<std::shared_ptr<M5CubeLUT>> list_;
};
