#pragma once
// The name a library node shows, from its metadata item and path: a node made for a path prefers
// the file-system name, one made from a search result its display name; both fall back to the
// path's last component without extension, and the file system's root to its volume label.
// Null or empty answers mean no name could be found (the node logs it). Any thread.
#include <QString>

class PLMetadataItem;

namespace PLFileNaming {

// For a node made for `path` with its item.
QString forPath(const PLMetadataItem& item, const QString& path);
// For a node made for `path` without an item.
QString forPathWithoutItem(const QString& path);
// For a node made from a search result whose item gives `path`.
QString forMetadataItem(const PLMetadataItem& item, const QString& path);
// After a refresh, from the item and the path it gives now; empty when it names nothing.
QString forRefresh(const PLMetadataItem& item, const QString& itemPath);
// The item's display name without extension: a refreshed node that still has no name.
QString displayName(const PLMetadataItem& item);

} // namespace PLFileNaming
