/*
 * Keeps the selections of several grids and one file inspector in step. A changed selection goes
 * out through selectionDidChange, and changed inspector files come back through
 * inspectedFilesDidChange, called by a single observer. Both share the followed grid and the set
 * of files last exchanged; comparing against that set is what stops a change from echoing back and
 * forth. Grids must be registered with add and taken out with remove, and those in the middle of a
 * selection gesture are left alone.
 */
#include "browser/MBTriggerGridInspLink.h"

#include "browser/MediaBrowserTriggerView.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QSet>

#include <optional>

namespace {

// Class-wide, main thread only: the live grids, the bin the file inspector follows and the files
// it last sent to or took from the inspector.
QList<QPointer<MediaBrowserTriggerView>>& liveGrids()
{
    static QList<QPointer<MediaBrowserTriggerView>> grids;
    return grids;
}
QPointer<MediaBrowserTriggerView>& followed()
{
    static QPointer<MediaBrowserTriggerView> bin;
    return bin;
}
std::optional<QSet<const PLFile*>>& followedFiles()
{
    // No value means nothing is on record, which differs from an empty set: inspectSelectedFiles
    // can record an empty set. The pointers serve only for comparison and are not dereferenced, as
    // they keep no file alive.
    static std::optional<QSet<const PLFile*>> files;
    return files;
}

} // namespace

void MBTriggerGridInspLink::add(MediaBrowserTriggerView* grid)
{
    liveGrids().append(grid);
    // The class-wide observer, for the life of the process.
    static const bool observing = [] {
        NotificationCenter::defaultCenter().addMainThreadObserver(
            QString::fromLatin1(MediaBrowserTriggerView::kInspectedFilesDidChangeNotification), nullptr,
            [](const PLNotification& n) { inspectedFilesDidChange(n.userInfo); });
        return true;
    }();
    (void)observing;
}

void MBTriggerGridInspLink::remove(MediaBrowserTriggerView* grid)
{
    // The second call sweeps out entries whose grid was destroyed, which a QPointer turns to null.
    liveGrids().removeAll(QPointer<MediaBrowserTriggerView>(grid));
    liveGrids().removeAll(QPointer<MediaBrowserTriggerView>());
    if (followed() == grid) {
        followed() = nullptr;
        followedFiles().reset();
    }
}

QSet<const PLFile*> MBTriggerGridInspLink::identities(const PLFileArray& files)
{
    QSet<const PLFile*> out;
    for (const PLFilePtr& f : files)
        out.insert(f.get());
    return out;
}

MediaBrowserTriggerView* MBTriggerGridInspLink::followedBin() { return followed().data(); }

void MBTriggerGridInspLink::becomeFollowed(MediaBrowserTriggerView& grid, const PLFileArray* files)
{
    // A null files pointer leaves no files on record, while an empty array records an empty set.
    followed() = &grid;
    followedFiles() = files ? std::optional(identities(*files)) : std::nullopt;
    for (const auto& g : liveGrids())
        if (g && g != &grid && !g->deleted() && g->_isInOwnWindow() && !g->_selectionGestureInProgress())
            g->_clearSelectionQuietly();
}

void MBTriggerGridInspLink::selectionDidChange(MediaBrowserTriggerView& grid)
{
    if (grid.deleted() || !grid._isInOwnWindow() || !MBGridSeams::fileInspectorVisible().value_or(false))
        return;
    const PLFileArray files = grid._selectedInspectableFiles();
    if (!files.isEmpty()) {
        const PLFileArray inspected = MBGridSeams::inspectedFiles().value_or(PLFileArray());
        // The sizes are compared as well because a set hides duplicates: the lists A, A and A give
        // equal sets but have sizes 2 and 1.
        const bool inspectsThem = identities(inspected) == identities(files) && inspected.size() == files.size();
        if (followed() == &grid && followedFiles() == identities(files) && inspectsThem)
            return;
        // The record is made before the files are sent. If sending them brings the change
        // notification back, inspectedFilesDidChange finds this grid followed with the same files
        // and returns at once.
        becomeFollowed(grid, &files);
        if (!inspectsThem)
            MBGridSeams::inspectFiles(files);
        return;
    }
    // An emptied selection clears the inspector only if this grid is followed and has files on
    // record. A grid that lost its selection to another one therefore does not wipe what that
    // other grid is showing. The grid stays followed; just its files are forgotten.
    if (followed() == &grid && followedFiles()) {
        followedFiles().reset();
        TheApplication::uninspectFiles();
        MBGridSeams::deselectFileInspector();
    }
}

void MBTriggerGridInspLink::inspectedFilesDidChange(const QVariantMap& userInfo)
{
    const PLFileArray inspected = MBGridSeams::inspectedFiles().value_or(PLFileArray());
    QList<MediaBrowserTriggerView*> bins;
    for (const auto& g : liveGrids())
        if (g && !g->deleted() && g->_isInOwnWindow())
            bins.append(g);
    MediaBrowserTriggerView* const current = followed();
    if (!inspected.isEmpty()) {
        const QSet<const PLFile*> ids = identities(inspected);
        // This is the echo of files the followed grid already has on record, so its selection
        // stands.
        if (current && bins.contains(current) && followedFiles() == ids)
            return;
        MediaBrowserTriggerView* target = nullptr;
        // The followed grid is preferred when it shows one of the files; otherwise the first
        // visible grid in order of registration that does is taken. With no such grid, target
        // stays null, the idle grids lose their selection and none is followed.
        if (current && bins.contains(current) && current->_isInOwnVisibleWindow() && current->_isShowingAnyOfFiles(inspected))
            target = current;
        for (MediaBrowserTriggerView* b : bins)
            if (!target && b->_isInOwnVisibleWindow() && b->_isShowingAnyOfFiles(inspected))
                target = b;
        for (MediaBrowserTriggerView* b : bins) {
            if (b->_selectionGestureInProgress())
                continue;
            if (b == target)
                b->_applyFileInspectorSelection(inspected);
            else
                b->_clearSelectionQuietly();
        }
        followed() = target;
        followedFiles() = target ? std::optional(ids) : std::nullopt;
        return;
    }
    // The inspector is empty. Selections are cleared only when the user emptied it there;
    // otherwise the grids keep theirs and the followed grid remains.
    followedFiles().reset();
    if (userInfo.value(QStringLiteral("byInspectorUserAction")).toBool()) {
        for (MediaBrowserTriggerView* b : bins)
            if (!b->_selectionGestureInProgress())
                b->_clearSelectionQuietly();
        followed() = nullptr;
    }
}

void MBTriggerGridInspLink::inspectSelectedFiles(MediaBrowserTriggerView& grid)
{
    if (grid.deleted() || !grid.model()->currentDirectoryFile())
        return;
    MBGridSeams::showFileInspector();
    const PLFileArray files = grid.selectedFiles();
    if (files.isEmpty())
        return;
    // Only a grid in its own window takes part in following. Others still send their files but
    // leave the followed grid and the other selections as they were.
    if (grid._isInOwnWindow()) {
        const PLFileArray inspectable = grid._selectedInspectableFiles();
        becomeFollowed(grid, &inspectable);
    }
    MBGridSeams::inspectFiles(files);
}
