/*
 * Assembles a temporary menu around the address tree and blocks in exec until it closes.
 */
#include "browser/inspectors/MBInspAddressMenu.h"

#include "platform/osc/OSCAddressSpace.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QAction>
#include <QMenu>

#include <memory>

void mbInspPopUpAddressMenu(const QPoint& globalPosition, const std::function<void(const QString& address)>& chosen)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Clear Receiver"), &menu, [chosen] { chosen(QString()); });
    menu.addSeparator();
    // Adding an action to a menu does not transfer its ownership, so the tree has to stay alive
    // until exec has returned.
    const std::unique_ptr<QMenu> tree(OSCAddressSpaceMenu::makeMenuForNode(
        OSCAddressSpace::mainAddressSpace(), &menu, [chosen](QAction* item) { chosen(item->data().toString()); }));
    if (tree)
        for (QAction* action : tree->actions())
            menu.addAction(action);
    menu.exec(globalPosition);
}
