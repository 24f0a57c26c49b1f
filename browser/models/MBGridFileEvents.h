#pragma once
// The clip grid's answers to the media library: the status it asks of the shown container, and
// what a loaded, changed, re-iconed or vanishing file means for the shown page, the page entries,
// the context menu's sources and the clips' trigger states. The grid stays the registered file
// delegate and hands the calls here.
//
// Threads: the media library's (any); nothing here waits for the main thread, and no lock is
// held across a call into the host.
#include "browser/models/MBEntryList.h"
#include "browser/models/MBGridMenuSources.h"
#include "browser/models/MBLayerItem.h"
#include "media/library/PLFile.h"

class MBShownPage;

// What the file answers ask of the grid that owns them. Any thread.
class MBGridFileEventsHost {
public:
    virtual ~MBGridFileEventsHost() = default;
    virtual bool isDeleted() const = 0;
    virtual bool isAwake() const = 0;
    virtual bool presetLoading() const = 0;
    virtual bool snapshotLoading() const = 0;
    virtual bool preloadFiles() const = 0;
    virtual void updatePageItems() = 0;   // queued from other threads
    // These menus list a changed file: their submenus are rebuilt.
    virtual void menusListingChanged(const MBGridMenuSources::Listing& listed) = 0;
    // A visible clip changed: its rows' states follow, the grid redraws.
    virtual void clipStateChanged(const PLFilePtr& clip) = 0;
    virtual void setSpritesNeedUpdate() = 0;
    virtual void reloadDataOnMain() = 0;
    virtual void resetTranspose() = 0;
    virtual void requestRedraw() = 0;
};

class MBGridFileEvents {
public:
    // All four outlive this (the grid owns them).
    MBGridFileEvents(MBGridFileEventsHost& host, MBShownPage& shown, const MBGridMenuSources& menuSources,
                     const MBEntryList<MBPageItem>& pages);

    qint64 statusForFile(const PLFile* file) const;
    void fileDidChange(PLFile* file);
    void fileIconDidChange(const PLFile* file);
    void fileWillBeDeleted(const PLFile* file);

private:
    MBGridFileEventsHost& host_;
    MBShownPage& shown_;
    const MBGridMenuSources& menuSources_;
    const MBEntryList<MBPageItem>& pages_;
};
