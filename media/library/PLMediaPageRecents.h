#pragma once
// The recents collections ("/Recent Places" for folders, "/Recent Files" for files) that a media
// page fills with what it took: the newest first, at most kMaxRecents each. They are read-only
// to the user, not to the pages.
//
// Threads: the page's load step; the collections lock themselves.
#include "media/library/PLFile.h"

#include <QString>
#include <QStringList>

class PLMediaPageRecents {
public:
    static constexpr qsizetype kMaxRecents = 10;
    static const QString& placesPath();
    static const QString& filesPath();
    // Whether a node taken goes into the recents: a disk node that is not a recents collection.
    static bool recentable(const PLFilePtr& file);
    // Puts `paths` first in the collection at `collectionPath`; nothing when the page follows
    // that collection (`followed`).
    static void add(const QString& collectionPath, const QStringList& paths, const PLFilePtr& followed);
};
