#pragma once
// A bounded look for files by name in given folders, for files the metadata index has never
// crawled (a media folder moved somewhere under the home folder). The folders are walked in the
// order given, each breadth first, so the likeliest places come first; a folder already walked
// (as a root or below one) is not walked again. Hidden entries are passed over and links are never
// descended into. The walk stays on each root's volume, refuses degraded volumes at once, and
// ends at the first of: `maxDepth` levels below a root, `maxFolders` folders listed, `maxResults`
// matches, `seconds` of wall time, or `cancelled()` answering true (asked between folders).
// Threads: any; it blocks on the disk, so callers run it off the main thread.
#include <QString>
#include <QStringList>

#include <functional>

namespace PLFolderNameSearch {

struct Limits {
    int maxDepth = 6;
    int maxFolders = 20000;
    int maxResults = 64;
    double seconds = 8.0;
};

// Whether `fileName` is one of `names` (ignoring case), or its base name (before the last dot) is
// one of `baseNames` (ignoring case).
bool nameMatches(const QString& fileName, const QStringList& names, const QStringList& baseNames);

// The paths of regular files (or links to them) below the folders whose names match, in walk order.
QStringList find(const QStringList& names, const QStringList& baseNames, const QStringList& folders,
                 const Limits& limits, const std::function<bool()>& cancelled = {});

} // namespace PLFolderNameSearch
