#pragma once
// What the nodes of paths given to a media page become: clips of the same page list that move
// (unless copied), nodes to make clips of, folders that become pages of their own (when copied),
// and the folders and files to note in the recents.
//
// Threads: the page's load step.
#include "media/library/PLFile.h"

#include <QStringList>

#include <functional>
#include <optional>

struct PLMediaPageDrop {
    PLFileArray clipsToMove, forClips, foldersForPages;
    QStringList recentFolders, recentFiles;

    // `list` is the page's list (null when none); nullopt as soon as `stopped` answers true.
    static std::optional<PLMediaPageDrop> sort(const PLFileArray& nodes, bool copy, const PLFilePtr& list,
                                               const std::function<bool()>& stopped);
};
