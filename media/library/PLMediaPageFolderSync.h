#pragma once
// The folder a media page follows and what following it means: the page's clips that the folder
// no longer holds (or of another kind than the page takes), the folder's files the page has no
// clip of yet, and the order a sort mode puts clips in.
//
// Threads: any thread; the holder's lock is a leaf. The planning reads only what it is given.
#include "media/library/PLFile.h"

#include <QStringList>

#include <mutex>

class PLMediaPageFolderSync {
public:
    PLFilePtr file() const;
    void set(const PLFilePtr& folder);
    // The folder held, no longer held.
    PLFilePtr take();

    struct Changes {
        PLFileArray leaving;     // clips to leave the grid (their slots become holes)
        QStringList arriving;    // paths of the folder's files to become clips
    };
    // `folder` is loaded. With `autoDelete`, clips whose file left the folder go, but only when
    // the listing is whole (not still filling, not the empty listing of a folder that is gone).
    // `wantedType` 0 takes every kind.
    static Changes changesFor(const PLFilePtr& folder, const PLFileArray& grid, qint64 wantedType, bool autoDelete);
    // 1 by name, 2 by kind, 3 by modification date; empty for no sorting (0 or unknown).
    static PLFileLessThan sortDescriptor(qint64 mode, bool ascending);

private:
    mutable std::mutex lock_;   // folder_; a leaf
    PLFilePtr folder_;
};
