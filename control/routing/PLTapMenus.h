#pragma once
// Tap menus: the menu models of the tap list, and the matching helpers a rebuilt pop-up uses to
// keep its state. Every function may run on any thread.
#include "control/routing/PLTapMenuEntry.h"
#include "control/routing/PLTapTypeInfo.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class PLMenuItemRep;
class PLMenuRep;
class QAction;

// A menu model of the entries (in tap-list order), titled "ASDF", items not auto-enabled. With
// submenus allowed and at least minCount entries, entries are gathered under one submenu per
// group title at the place of the group's first entry; otherwise the menu is flat, with a
// separator wherever the type changes (all layer types count as one, and the count starts from
// startingType, the type of the first tap of the whole list).
std::shared_ptr<PLMenuRep> CreateMenuRepForTaps(const QList<std::shared_ptr<PLTapMenuEntry>>& entries,
                                                qint64 startingType, bool allowSubmenus, quint64 minCount);
// An item titled with the entry's title, carrying the tap name as represented object; tool tip:
// the entry's, else the tap name; image: the entry's, when it has one.
std::shared_ptr<PLMenuItemRep> CreateMenuItemRepForTapEntry(const std::shared_ptr<PLTapMenuEntry>& entry);
// The tap name an item stands for: its represented object when that is a string, else its tool
// tip when it has one, else its title. Null for null.
QString TapNameForMenuItem(const std::shared_ptr<PLMenuItemRep>& item);
QString TapNameForMenuItem(const QAction* item);
// The leaf of menu that stands for a chosen item (of this or an older menu): the item itself
// when the menu holds it, else the first leaf of the same title, else the first whose title
// matches without leading indents. Null for null arguments and for an item with a submenu.
std::shared_ptr<PLMenuItemRep> FindMatchingMenuItemRep(const std::shared_ptr<PLMenuRep>& menu,
                                                       const std::shared_ptr<PLMenuItemRep>& item);


// "Not found" in the index lists below: the largest signed 64-bit value.
inline constexpr qint64 PLTapMenuIndexNotFound = std::numeric_limits<qint64>::max();
// For each new title, the index of the old title it carries on from, or PLTapMenuIndexNotFound:
// exact matches first, then matches that ignore leading indents; each old index is used once.
// Lets a rebuilt pop-up keep the state of the items that are still there.
QList<qint64> IndicesOfMatchingMenuTitles(const QStringList& oldTitles, const QStringList& newTitles);


// The menu models of the tap list (see CreateMenuRepForTaps); null when the list is empty.
class PLTapSendMenus {
public:
    static std::shared_ptr<PLMenuRep> menuRepOfAllTaps();
    static std::shared_ptr<PLMenuRep> menuRepOfTapsMatchingMask(qint64 mask);
    static std::shared_ptr<PLMenuRep> menuRepOfTapsMatchingMask(qint64 mask, bool allowSubmenus, quint64 minCount);

    PLTapSendMenus() = delete;
};
