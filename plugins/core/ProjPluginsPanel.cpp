/*
 * Stands between the plugin list and its table view, which may not exist yet. Display calls that
 * arrive with no view are dropped, and the save panel then answers as if cancelled. The list keeps
 * the menu and rows itself, and the view is given the list when it is made.
 */
#include "plugins/core/ProjPluginsPanel.h"

#include "plugins/core/PluginListView.h"

std::shared_ptr<ProjPluginsPanel> ProjPluginsPanel::create(const std::shared_ptr<ProjPlugins>& list)
{
    auto panel = std::make_shared<ProjPluginsPanel>(list);
    // Done here and not in the constructor, because the list stores a weak pointer and that needs
    // a panel already owned by a shared_ptr.
    list->setDisplay(panel);
    return panel;
}

ProjPluginsPanel::ProjPluginsPanel(std::shared_ptr<ProjPlugins> list) : list_(std::move(list)) {}

ProjPluginsPanel::~ProjPluginsPanel()
{
    // A view in the workspace inspector's tab belongs to it.
    if (view_ && !view_->parent())
        delete view_.data();
}

PluginListView* ProjPluginsPanel::view() const
{
    return view_.data();
}

QWidget* ProjPluginsPanel::listView()
{
    if (!view_) {
        // Assigned before the menu is built: setPlusMenu ignores a menu while view_ is null. If a
        // Qt parent deletes the view, view_ turns null and the next call makes a new one.
        view_ = new PluginListView(list_);
        list_->loadPluginsFromDisk();
        list_->createAndApplyPluginsMenu();
    }
    return view_;
}

void ProjPluginsPanel::reloadData()
{
    if (view_)
        view_->reloadData();
}

void ProjPluginsPanel::reloadRow(int row)
{
    if (view_)
        view_->reloadRow(row);
}

void ProjPluginsPanel::syncSelection()
{
    if (view_)
        view_->syncSelection();
}

void ProjPluginsPanel::endEditing()
{
    if (view_)
        view_->endEditing();
}

void ProjPluginsPanel::setPlusMenu(const std::shared_ptr<PLMenuRep>& menu)
{
    if (view_)
        view_->setPlusMenu(menu);
}

bool ProjPluginsPanel::isShown() const
{
    return view_ && view_->window() && view_->isVisible();
}

std::optional<QString> ProjPluginsPanel::runTemplateSavePanel(const QString& folder, const QString& suggestedName)
{
    if (!view_)
        return std::nullopt;
    return view_->runTemplateSavePanel(folder, suggestedName);
}

bool ProjPluginsPanel::isPluginsTab() const
{
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace && workspace->tabList(WorkspaceInspector::PluginsTab).get() == this;
}
