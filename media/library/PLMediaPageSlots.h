#pragma once
// The slots of a stored media page ("contents"): each entry becomes the clip it was. A slot with
// a path is the registry's node for it; one without a path but with media is a clip that never
// had a virtual path (made from a path, or read from an older file) and comes back a clip of the
// page; one with neither is a hole and comes back an empty clip.
//
// Threads: the thread loading the page's snapshot (main).
#include "media/library/PLFile.h"

#include <QVariantList>

class PLMediaPageSlots {
public:
    // The clips in slot order, each with its snapshot loaded; entries that are not maps, and
    // those whose node is `page` itself or none, are skipped.
    static PLFileArray read(const QVariantList& savedSlots, const PLFilePtr& page);
};
