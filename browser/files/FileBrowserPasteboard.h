#pragma once
// What the file browser's views share for dragging and dropping media nodes: the node drag type
// "com.palund.PLFileDragType" (a property-list array of node paths, used verbatim as the MIME
// type), reading the paths of a drop in the order the views hand them on, handing them to a
// target node, the media node behind a clip, and the file URLs to show in the desktop's file
// manager (platform/files/PLFileReveal shows them). Pure functions.
#include "media/library/PLFile.h"

#include <QStringList>
#include <QUrl>

class QMimeData;

namespace FileBrowserPasteboard {

inline const QString kPLFileDragType = QStringLiteral("com.palund.PLFileDragType");

// The MIME types a node view registers for drops, in order: file URLs, URL, the node type.
QStringList acceptedDragTypes();

// The nodes' paths under the node type alone; a node without a path is skipped with the log line
// of the original. Null when no path remains (the drag is refused).
QMimeData* mimeDataForFiles(const PLFileArray& files);

// The dropped paths from the first type present: file URLs (their paths), the node type (its
// array), a URL (its full text, one entry). Sorted by their last component, case-insensitively,
// except the single URL. Empty when none of the three is there.
QStringList pathsFromMimeData(const QMimeData* data);

// Hands the paths to the target node at the index: copied when the drag offered copying and
// nothing else, moved otherwise. False for no target or no paths.
bool dropPathsOnFile(const PLFilePtr& target, const QStringList& paths, qint64 toIndex, Qt::DropActions sourceActions);

// A clip's media node; any other node itself.
PLFilePtr mediaNodeForFile(const PLFilePtr& file);

// The disk-based nodes' file URLs (clips replaced by their media node).
QList<QUrl> fileURLsForFiles(const PLFileArray& files);

} // namespace FileBrowserPasteboard
