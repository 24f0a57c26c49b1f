#pragma once
// The menus of the OSC address space, built from the tree each time one is asked for. Main thread,
// with a QApplication.
#include "platform/osc/OSCAddressSpace.h"

#include <QList>
#include <functional>

class QAction;
class QMenu;
class QObject;

class OSCAddressSpaceMenu {
public:
    // A menu of the subtree below `node`, leaving out hidden nodes and all below them. A node with
    // visible children is a submenu titled with its name, headed by an item for the node itself
    // when it can be chosen; any other node is an item. Containers (type 1) are never items; with
    // `ofType`, only nodes of those types are, and submenus appear only on the way to one. An
    // item's data() is the node's full address; choosing it calls `action` with the item while
    // `withTarget` (the connection's context; the menu itself when null) lives. nullptr for no
    // node or without a QApplication; an empty menu when nothing qualifies. The caller owns it.
    using MenuAction = std::function<void(QAction* item)>;
    static QMenu* makeMenuForNode(const OSCNode::Ptr& node, QObject* withTarget, const MenuAction& action);
    static QMenu* makeMenuForNode(const OSCNode::Ptr& node, const QList<int>& ofType, QObject* withTarget,
                                  const MenuAction& action);
    // Menus are made from the tree each time one is asked for, so none is kept that could be
    // out of date: there is nothing to rebuild here.
    static void refreshMenu();

    OSCAddressSpaceMenu() = delete;
};
