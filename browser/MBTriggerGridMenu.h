#pragma once
// The clip grid's context menu and its commands: selection, inspect, duplicate, show in the file
// manager, favourites, saving the selection as a collection, delete, loading files, the
// favourites/sources/recent submenus, sorting, closing gaps and the column count. The page edits
// themselves are MBGridPageEdits'; this side asks the performer (dialogs, alerts). Main thread.
#include "media/library/PLFile.h"

#include <QPointF>
#include <QString>

class MediaBrowserTriggerView;
class QMenu;
class QWidget;

class MBTriggerGridMenu {
public:
    explicit MBTriggerGridMenu(MediaBrowserTriggerView& view);

    // The menu for a right click at `point`: a clip there joins the selection.
    QMenu* menuForPoint(const QPointF& point);

    void duplicateSelectedFilesAction();
    void deletedSelectedFiles();
    void revealInFinder();
    void revealErrorLogInFinder();
    void addToFavoritesUsed();
    void writeSelectedFilesToDisk();
    void loadFilesFromDiskMenuUsed();
    void addFilesMenuUsed(const QString& path);
    // Tag 0: the automatic item; otherwise a column count.
    void columnsMenuUsed(int tag, bool automatic);

private:
    void fillContextMenu(QMenu* menu);
    QMenu* fileSubmenu(const QString& title, const PLFileArray& folders, qint64 depth, QWidget* parent);
    PLFileArray selectionOrClickedFiles();

    MediaBrowserTriggerView& view_;
};
