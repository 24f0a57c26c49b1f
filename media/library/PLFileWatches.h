#pragma once
// The watches of loaded disk nodes: one PLKQueueCenter observer per node, on the node's canonical
// path, whose bits come back as the registry's change codes (PLFile::change…) with the path as
// the node gave it. A node moved to another path is watched there instead.
//
// Threads: any thread; reports come on the watcher thread. The table's lock is a leaf: the disk
// is looked at and observers are added or stopped outside it.
#include "media/library/PLFile.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class PLFileWatch;

class PLFileWatches {
public:
    // Called on the watcher thread with the watched path and one change code.
    using Report = std::function<void(const QString& path, qint64 changed)>;

    PLFileWatches();
    ~PLFileWatches();
    PLFileWatches(const PLFileWatches&) = delete;
    PLFileWatches& operator=(const PLFileWatches&) = delete;

    void watchFile(const PLFilePtr& file, Report report);
    void stopWatchingFile(const PLFile* file);
    bool isWatchingFile(const PLFile* file) const;

private:
    mutable std::mutex lock_;   // watches_; a leaf
    QHash<const PLFile*, std::shared_ptr<PLFileWatch>> watches_;
};
