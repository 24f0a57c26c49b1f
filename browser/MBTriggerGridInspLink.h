#pragma once
// The link between the clip grids of bins in windows of their own and the workspace's file
// inspector: a grid's selection is inspected, the inspector's files are selected in the one grid
// that shows them, and every other such grid loses its selection. Class-wide; main thread only.
#include "media/library/PLFile.h"

#include <QSet>
#include <QVariantMap>

class MediaBrowserTriggerView;

class MBTriggerGridInspLink {
public:
    // A grid made / torn down; the first one starts the class-wide observer.
    static void add(MediaBrowserTriggerView* grid);
    static void remove(MediaBrowserTriggerView* grid);
    // The grid the inspector follows, null for none.
    static MediaBrowserTriggerView* followedBin();

    // The performer changed the grid's selection.
    static void selectionDidChange(MediaBrowserTriggerView& grid);
    // The inspect command: the Files tab shows the grid's selected clips.
    static void inspectSelectedFiles(MediaBrowserTriggerView& grid);
    // The grid becomes the followed one (with the files it sent, or none) and the other grids in
    // windows of their own lose their selection.
    static void becomeFollowed(MediaBrowserTriggerView& grid, const PLFileArray* files);
    // The inspector's files changed ("byInspectorUserAction" in the user info).
    static void inspectedFilesDidChange(const QVariantMap& userInfo);
    // Files compared by identity, not by path.
    static QSet<const PLFile*> identities(const PLFileArray& files);
};
