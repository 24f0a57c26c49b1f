#pragma once
// Walking a pop-up's menu tree (PLMenuRep of PLMenuItemReps) and comparing its titles.
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QString>

#include <memory>

namespace PUBMenuTree {

inline QString withoutLeadingBlanks(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && (s.at(i) == u' ' || s.at(i) == u'\t'))
        ++i;
    return s.mid(i);
}

inline bool hasItems(const std::shared_ptr<PLMenuRep>& menu)
{
    return menu && menu->numberOfItems() > 0;
}

// Calls fn on every item of the tree, depth first, an item before its submenu; stops at true.
template <class Fn> std::shared_ptr<PLMenuItemRep> walk(const std::shared_ptr<PLMenuRep>& menu, const Fn& fn)
{
    if (!menu)
        return nullptr;
    for (const auto& item : menu->itemArray().lockCreateArrayCopy()) {
        if (!item)
            continue;
        if (fn(item))
            return item;
        if (auto found = walk(item->submenu(), fn))
            return found;
    }
    return nullptr;
}

} // namespace PUBMenuTree
