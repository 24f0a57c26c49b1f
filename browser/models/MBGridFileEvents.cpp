/*
 * Sorts media library notices by what the file is to the grid: the shown container, the page list
 * or one of its pages, a file the menus list, or a visible clip. One change may match several of
 * these, and each match makes its own host call. On deletion, references to the file are dropped
 * before the host is told to reload.
 */
#include "browser/models/MBGridFileEvents.h"

#include "browser/models/MBShownPage.h"
#include "ui/controls/additions/CollectionAdditions.h"

MBGridFileEvents::MBGridFileEvents(MBGridFileEventsHost& host, MBShownPage& shown,
                                   const MBGridMenuSources& menuSources, const MBEntryList<MBPageItem>& pages)
    : host_(host), shown_(shown), menuSources_(menuSources), pages_(pages)
{
}

qint64 MBGridFileEvents::statusForFile(const PLFile* file) const
{
    if (host_.isDeleted() || !file || file != shown_.identity())
        return 1;
    // Only the shown container gets 11, or 12 with preloading; other files, null and a deleted
    // grid get 1.
    return host_.preloadFiles() ? 12 : 11;
}

void MBGridFileEvents::fileDidChange(PLFile* file)
{
    if (!file || host_.isDeleted() || !host_.isAwake() || host_.presetLoading() || host_.snapshotLoading())
        return;
    // Sorted out against the shown container's identity, so no lock is held across the calls below.
    const PLFilePtr shared = file->sharedFile();
    if (file == shown_.identity())
        host_.reloadDataOnMain();
    if (const PLFilePtr pageList = menuSources_.node(MBGridMenuSources::pageList))
        if (file == pageList.get() || (shared && containsIdenticalPtr(pageList->contents(), file)))
            host_.updatePageItems();
    host_.menusListingChanged(menuSources_.menusListing(file, shared));
    if (shared && shown_.isVisibleClip(file))
        host_.clipStateChanged(shared);
}

void MBGridFileEvents::fileIconDidChange(const PLFile* file)
{
    if (host_.isDeleted() || !host_.isAwake())
        return;
    if (shown_.isVisibleClip(file))
        host_.requestRedraw();
}

void MBGridFileEvents::fileWillBeDeleted(const PLFile* file)
{
    if (!file || host_.isDeleted())
        return;
    if (file->type() == PLFile::typeMediaPage)
        for (const auto& item : pages_.copy())
            if (const PLFilePtr page = item->page(); page.get() == file)
                item->setPage(nullptr);
    if (shown_.forgetIfShown(file)) {
        host_.setSpritesNeedUpdate();
        host_.reloadDataOnMain();
        host_.resetTranspose();
        host_.requestRedraw();
    }
}
