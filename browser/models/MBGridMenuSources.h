#pragma once
// The nodes the clip grid's context menu lists (favourites, recent files, recent places, the
// built-in sources) and the page list its page entries follow. The grid registers as their
// delegate; this only holds them and says which menus a changed node touches.
//
// Threads: any; the nodes are guarded by a leaf lock, and no call goes out while it is held.
#include "media/library/PLFile.h"

#include <mutex>
#include <optional>

class MBGridMenuSources {
public:
    enum Slot { favorites, recentFiles, recentPlaces, pageList, slotCount };

    PLFilePtr node(Slot slot) const;
    // Puts `file` in the slot: the node it held, or nothing when it held `file` already.
    std::optional<PLFilePtr> exchange(Slot slot, const PLFilePtr& file);
    PLFileArray builtInSources() const;
    PLFileArray exchangeBuiltInSources(const PLFileArray& files);
    // Every node held (the built-in sources, favourites, recent files, recent places, then the
    // page list); all slots are empty afterwards.
    PLFileArray takeAll();

    struct Listing {
        bool favorites = false, recentFiles = false, recentPlaces = false, sources = false;
    };
    // The menus that list `file` (`shared` is its node, may be null): the slot's node itself or a
    // node inside it; a built-in source itself or one of its children.
    Listing menusListing(const PLFile* file, const PLFilePtr& shared) const;

private:
    mutable std::mutex lock_;   // a leaf
    PLFilePtr slots_[slotCount];
    PLFileArray builtInSources_;
};
