/*
 * Builds the menu from three separately made ones, hanging two of them as submenus on actions
 * found by their exact title. A missing menu ends the work with null, while a missing action is
 * only logged and its unused submenu deleted.
 */
#include "ui/controls/SliderContextMenu.h"

#include "platform/foundation/PLLog.h"
#include "ui/controls/SliderViewSeams.h"

#include <QMenu>

#include <memory>

QMenu* SliderContextMenu::make()
{
    std::unique_ptr<QMenu> dataSources(SliderViewSeams::makeDataSourceMenu().value_or(nullptr));
    if (!dataSources)
        return nullptr;
    std::unique_ptr<QMenu> assets(SliderViewSeams::makeNumFXAssetMenu().value_or(nullptr));
    if (!assets)
        return nullptr;
    QMenu* menu = SliderViewSeams::copyInspectorContextualMenu().value_or(nullptr);
    if (!menu)
        return nullptr;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // False when the menu has no action of that title.
    const auto attach = [menu](const QString& title, std::unique_ptr<QMenu>& sub) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                // setMenu does not take ownership, so the submenu is first made a child of the
                // menu. The window flags are passed along because setParent without them would
                // clear its popup type.
                sub->setParent(menu, sub->windowFlags());
                action->setMenu(sub.release());
                return true;
            }
        }
        return false;
    };
    if (!attach(QStringLiteral("Use Data Source"), dataSources))
        PLLog("\t\terr: couldn't find submenu item %s", "openContextualMenu");
    if (!attach(QStringLiteral("Use Num FX Asset"), assets))
        PLLog("\t\terr: couldn't find submenu item 2 %s", "openContextualMenu");
    return menu;
}
