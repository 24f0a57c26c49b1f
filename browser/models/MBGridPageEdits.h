#pragma once
// The clip grid's edits of its pages: sorting, closing gaps, adding a file and placing a drop,
// on the shown page or, in the combined view of several pages, on the page under the grid index.
// No widgets: the grid's menu and drop handler ask, the model's reload shows the result. Main
// thread.
#include "media/library/PLFile.h"

#include <QString>
#include <QStringList>

#include <functional>

class MediaBrowserTriggerViewModel;

class MBGridPageEdits {
public:
    // `selectedPages` gives the combined view's pages, in order.
    MBGridPageEdits(MediaBrowserTriggerViewModel& model, std::function<PLFileArray()> selectedPages);

    void sortByName();
    void sortByPath();
    void sortByDate();
    void sort(const PLFileLessThan& lessThan);
    void trimAllEmptyFiles();
    // The gap at grid index `gridIndex` (ignored below 0).
    void trimEmptyFilesAt(qint64 gridIndex);
    // Moves the clip at `path` to grid index `gridIndex` (0 for -1).
    void addFileAtPath(const QString& path, qint64 gridIndex);

    // The page and index a drop at grid index `gridIndex` lands in (-1: the end of the shown
    // page); a null page when there is none to take it.
    struct Placement {
        PLFilePtr page;
        qint64 index = 0;
    };
    Placement dropPlacement(qint64 gridIndex) const;

    // Writes `files` into a collection file at `path` (".fcol" added when missing); false when
    // the write failed.
    static bool writeCollection(const PLFileArray& files, const QString& path, QString* finalPath);

private:
    // After an edit: the grid reloads and the clips refresh their status.
    void reloadAndUpdateStatus();
    void pagesSelectionDidChange();

    MediaBrowserTriggerViewModel& model_;
    std::function<PLFileArray()> selectedPages_;
};
