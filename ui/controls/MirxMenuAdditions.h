#pragma once
// Small operations on system menus (QMenu / QAction) that the menu model's converted menus and
// hand-built menus share. A menu made from the menu model keeps its entries' target and action as
// the dynamic properties "PLTarget" and "PLAction"; a user info object is kept as "PLUserInfo".
//
// Main thread only.
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QAction;
class QMenu;

namespace MirxMenuAdditions {

// Every entry of the menu, and of its submenus at every depth, loses its target and action.
void hierNullifyTargetsAndActions(QMenu* menu);

// Every top-level entry with a title is drawn with the attributes ("NSFont": a QFont, "NSColor": a
// QColor, kept as the entry's "PLTitleColor"); separators and submenu entries are not touched.
void applyTextAttribDictToAllMenuItems(QMenu* menu, const QVariantMap& attribs);

// The first entry, depth first, whose user info equals `userInfo`; entries without one never
// match. carryIndex counts the leaves passed (as the menu model's companions do).
QAction* hierItemWithUserInfo(const QMenu* menu, const QVariant& userInfo);
QAction* hierItemWithUserInfo(const QMenu* menu, const QVariant& userInfo, qint64& carryIndex);

// Every top-level entry that has a teardown step (an invokable prepareToBeDeleted) runs it.
void prepareToBeDeleted(QMenu* menu);

// Removes every entry of the item's submenu; nothing without one.
void removeAllItems(QAction* item);

// Calls visit for each leaf entry of the menu (separators included), depth first.
void forEachLeaf(const QMenu* menu, const std::function<void(QAction*)>& visit);

} // namespace MirxMenuAdditions
