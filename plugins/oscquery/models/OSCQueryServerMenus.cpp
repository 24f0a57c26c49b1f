/*
 * Turns the registry's server list into menus through one shared builder. The two entry points
 * differ in the item titles and in their answer to an empty list: short names give a menu without
 * items, full names a null pointer.
 */
#include "plugins/oscquery/models/OSCQueryServerMenus.h"

#include "ui/workspace/models/PLMenuItemRep.h"

namespace OSCQueryServerMenus {
namespace {

std::shared_ptr<PLMenuRep> menuOf(const QList<M5OSCQueryServer::Ptr>& servers, bool fullNames)
{
    const auto menu = PLMenuRep::create(QStringLiteral("ASDF"));
    menu->setAutoenablesItems(false);
    for (const M5OSCQueryServer::Ptr& s : servers) {
        const QString fullName = s->fullName();
        menu->addItem(PLMenuItemRep::createWithTitle(fullNames ? fullName : s->name(), fullName));
    }
    return menu;
}

} // namespace

std::shared_ptr<PLMenuRep> createMenuRepOfServers(const M5OSCQueryManager& registry)
{
    return menuOf(registry.servers(), false);
}

std::shared_ptr<PLMenuRep> createMenuRepOfServersFullNames(const M5OSCQueryManager& registry)
{
    // Read once, so the emptiness test and the menu see the same list.
    const QList<M5OSCQueryServer::Ptr> servers = registry.servers();
    return servers.isEmpty() ? nullptr : menuOf(servers, true);
}

} // namespace OSCQueryServerMenus
