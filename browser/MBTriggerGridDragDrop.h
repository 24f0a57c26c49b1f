#pragma once
// The clip grid's drag and drop: a drag of the selected clips carries their paths out (as clip
// paths and, for real files, file URLs), files and clip paths dropped on the grid go into the page
// under the pointer, with a marker where they land. Main thread.
#include "media/library/PLFile.h"

#include <QString>
#include <QStringList>

class MediaBrowserTriggerView;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

class MBTriggerGridDragDrop {
public:
    // The drag type of clip paths: a property-list array of path strings.
    static constexpr const char* kFileDragType = "com.palund.PLFileDragType";

    explicit MBTriggerGridDragDrop(MediaBrowserTriggerView& view);

    // The drag data of clip paths (the drag type and text/uri-list).
    static QMimeData* mimeDataForPaths(const QStringList& paths);
    // Paths of a drop: file URLs' paths, else the clip paths, else a URL's text; `ok` false when
    // a URL was offered but could not be read.
    static QStringList pathsFromMimeData(const QMimeData* mime, bool* ok);
    // The paths of the files that have one, in order.
    static QStringList filePaths(const PLFileArray& files);

    // Drags the selected clips out, the icon of the cell at `actionIndex` under the pointer.
    void startClipDrag(int actionIndex);
    void dragEnterEvent(QDragEnterEvent* event);
    void dragMoveEvent(QDragMoveEvent* event);
    void dragLeaveEvent(QDragLeaveEvent* event);
    void dropEvent(QDropEvent* event);

    // The drop index the marker shows, -1 for none.
    qint64 proposedDropIndex() const { return proposedDropIndex_; }
    bool draggingEntered() const { return draggingEntered_; }

private:
    void clearDropState();

    MediaBrowserTriggerView& view_;
    qint64 proposedDropIndex_ = -1;
    bool draggingEntered_ = false;
};
