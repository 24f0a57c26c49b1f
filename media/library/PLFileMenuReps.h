#pragma once
// Menus of media nodes as menu models: one item per node (a separator for an empty one), its
// name, path and icon, and for containers a submenu of their contents down to a depth.
//
// Threads: any thread; reads the nodes' own locked state only.
#include "media/library/PLFile.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <memory>

class PLMenuRep;

class PLFileMenuReps {
public:
    // withDepth: 1 the nodes only, n their contents n - 1 levels down, -1 the whole tree; below 1
    // otherwise an empty menu.
    static std::shared_ptr<PLMenuRep> menuRepForFiles(const PLFileArray& files, qint64 withDepth = 1,
                                                      const std::shared_ptr<MirxObject>& andDelegate = nullptr,
                                                      const std::shared_ptr<MirxObject>& andTarget = nullptr,
                                                      const PLMenuAction& andAction = PLMenuAction());
};
