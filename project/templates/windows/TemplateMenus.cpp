/*
 * Rebuilds the template menus from the tree that WorkspaceTemplateManager's global object returns
 * at each reload. One recursive walk builds nested menus, another makes the flat list for the
 * pop-up. Hosts must be set before reloadAll, since null hosts are skipped. The menus hold copies
 * of names and URLs, so a changed tree shows up only after another reload.
 */
#include "project/templates/windows/TemplateMenus.h"

#include "project/templates/WorkspaceTemplateManager.h"

namespace {

// Folders become submenus; choosing a workspace template calls `chosen` with its URL.
void populateMenu(QMenu* menu, const TemplateDir::Ptr& dir, const std::function<void(const QUrl&)>& chosen)
{
    // An empty handler also stops here, so no items are added that would do nothing when chosen.
    if (!menu || !dir || !chosen)
        return;
    for (const TemplateObject::Ptr& child : dir->contents()) {
        if (child->isTemplateDir()) {
            QMenu* sub = menu->addMenu(child->name());
            sub->setTitle(child->name());
            populateMenu(sub, std::static_pointer_cast<TemplateDir>(child), chosen);
        } else if (child->isWorkspaceTemplateFile()) {
            // The menu is the action's parent, so clearing or destroying the menu disposes of it.
            // The connection copies the handler and the URL, because the references passed in
            // needn't outlive this call.
            auto* a = new QAction(child->name(), menu);
            const QUrl url = child->url();
            a->setData(url);
            QObject::connect(a, &QAction::triggered, [chosen, url] { chosen(url); });
            menu->addAction(a);
        }
    }
}

// Folders add no entry themselves but extend the prefix: "Intro" inside "Talks" is reached with
// the prefix "Talks/" and listed as "Talks/Intro".
void flattenTemplates(const TemplateDir::Ptr& dir, const QString& prefix, QList<std::pair<QString, QUrl>>& out)
{
    if (!dir)
        return;
    for (const TemplateObject::Ptr& child : dir->contents()) {
        if (child->isTemplateDir())
            flattenTemplates(std::static_pointer_cast<TemplateDir>(child), prefix + child->name() + QLatin1Char('/'), out);
        else if (child->isWorkspaceTemplateFile())
            out.append({prefix + child->name(), child->url()});
    }
}

} // namespace

TemplateMenus::TemplateMenus(Choices choices, QObject* parent) : QObject(parent), choices_(std::move(choices)) {}

void TemplateMenus::reloadAll()
{
    _reloadMainMenu();
    _reloadFileMenu();
    _reloadStartingPoint();
}

void TemplateMenus::_reloadMainMenu()
{
    QMenu* menu = hosts_.mainMenuTemplatesMenu;
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    // With the load item at index 1, removal starts at index 2. If the item is null or not in this
    // menu, the index is -1 and removal starts at 0, so the whole menu is replaced.
    const qsizetype at = hosts_.mainMenuTemplatesMenuDisabledLoadItem
                             ? actions.indexOf(hosts_.mainMenuTemplatesMenuDisabledLoadItem.data())
                             : -1;
    for (qsizetype i = at + 1; i < actions.size(); ++i) {
        // removeAction only detaches an action, so those owned by the menu need deleting too.
        // deleteLater puts that off until control is back in the event loop, past any signal the
        // action may still be emitting.
        menu->removeAction(actions[i]);
        if (actions[i]->parent() == menu || (actions[i]->menu() && actions[i]->menu()->parent() == menu))
            actions[i]->deleteLater();
    }
    populateMenu(menu, WorkspaceTemplateManager::global()->workspaceTemplates(), choices_.apply);
}

void TemplateMenus::_reloadFileMenu()
{
    QMenu* menu = hosts_.fileMenuTemplatesSubmenu;
    if (!menu)
        return;
    menu->clear();
    populateMenu(menu, WorkspaceTemplateManager::global()->workspaceTemplates(), choices_.newProject);
}

void TemplateMenus::_reloadStartingPoint()
{
    QComboBox* popUp = hosts_.startingPointTemplatesPUB;
    if (!popUp)
        return;
    // Without this, each reload would add one more handler and a single choice would be reported
    // several times.
    popUp->disconnect(this);
    popUp->clear();
    // This entry carries no item data, so choosing it yields an empty URL and the handler below
    // ignores it.
    popUp->addItem(QStringLiteral("-"));
    for (const auto& [title, url] : flattenedWorkspaceTemplates())
        popUp->addItem(title, url);
    popUp->setCurrentIndex(0);
    // activated is sent for a user's choice, not for setCurrentIndex, so code can reset the pop-up
    // without selecting a template. The callback is looked up in hosts_ at that moment, so a later
    // setHosts takes effect.
    connect(popUp, &QComboBox::activated, this, [this, popUp](int index) {
        const QUrl url = popUp->itemData(index).toUrl();
        if (url.isEmpty() || !hosts_.startingPointTemplateSelected)
            return;
        hosts_.startingPointTemplateSelected(url);
    });
}

QList<std::pair<QString, QUrl>> TemplateMenus::flattenedWorkspaceTemplates()
{
    QList<std::pair<QString, QUrl>> items;
    flattenTemplates(WorkspaceTemplateManager::global()->workspaceTemplates(), QString(), items);
    return items;
}
