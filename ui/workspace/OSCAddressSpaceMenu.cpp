/*
 * Turns a tree of OSC nodes into nested menus by walking it depth first. Both makeMenuForNode
 * overloads go through makeMenu, which creates the top menu and lets MenuBuilder fill it. A child
 * becomes a submenu if something below it qualifies, else an item if it can be chosen itself, else
 * nothing.
 */
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

struct MenuBuilder {
    // Borrowed from the caller, which is enough because the builder is gone before makeMenu
    // returns.
    const QList<int>* types;   // null: every node that is not a container
    QObject* target;
    OSCAddressSpaceMenu::MenuAction action;

    bool choosable(const OSCNode::Ptr& n) const
    {
        const int t = n->nodeType();
        return types ? types->contains(t) : t != OSCNodeDirectory;
    }

    static QString title(const OSCNode::Ptr& n)
    {
        QString t = n->nodeName();
        return t.replace(QLatin1Char('&'), QLatin1String("&&"));   // a name is never a mnemonic
    }

    QAction* makeItem(const OSCNode::Ptr& n, QMenu* menu) const
    {
        auto* item = new QAction(title(n), menu);
        item->setData(n->fullName());
        // A copy, because the item outlives the temporary builder that holds action.
        const OSCAddressSpaceMenu::MenuAction act = action;
        QObject::connect(item, &QAction::triggered, target ? target : menu, [item, act] {
            if (act)
                act(item);
        });
        return item;
    }

    // Adds the visible children of `node` to `menu`; true when anything was added.
    bool fill(QMenu* menu, const OSCNode::Ptr& node, int depth) const
    {
        bool any = false;
        // Walks a copy of the children, so a change to the node's list meanwhile cannot disturb
        // the loop.
        for (const OSCNode::Ptr& c : node->nodeContents().lockCreateArrayCopy()) {
            if (!c || c->hiddenInMenu())
                continue;
            auto* sub = new QMenu(title(c), menu);
            // Only filling tells whether a submenu is needed. At the depth limit the node is
            // treated as if it had no children, which ends the recursion.
            if (depth < OSCNode::kMaxCreateDepth && fill(sub, c, depth + 1)) {
                if (choosable(c)) {
                    // Both inserts go before the old first entry, so X, Y becomes XY, separator,
                    // X, Y.
                    QAction* first = sub->actions().value(0);
                    sub->insertAction(first, makeItem(c, sub));
                    sub->insertSeparator(first);
                }
                menu->addMenu(sub);
                any = true;
                continue;
            }
            // Deleted at once, or the empty submenu would remain a child of menu for as long as
            // that lives.
            delete sub;
            if (choosable(c)) {
                menu->addAction(makeItem(c, menu));
                any = true;
            }
        }
        return any;
    }
};

QMenu* makeMenu(const OSCNode::Ptr& node, const QList<int>* types, QObject* target,
                const OSCAddressSpaceMenu::MenuAction& action)
{
    if (!node || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto* menu = new QMenu(MenuBuilder::title(node));
    MenuBuilder{types, target, action}.fill(menu, node, 0);
    return menu;
}

} // namespace

QMenu* OSCAddressSpaceMenu::makeMenuForNode(const OSCNode::Ptr& node, QObject* withTarget, const MenuAction& action)
{
    return makeMenu(node, nullptr, withTarget, action);
}

QMenu* OSCAddressSpaceMenu::makeMenuForNode(const OSCNode::Ptr& node, const QList<int>& ofType, QObject* withTarget,
                                        const MenuAction& action)
{
    return makeMenu(node, &ofType, withTarget, action);
}

void OSCAddressSpaceMenu::refreshMenu() {}
