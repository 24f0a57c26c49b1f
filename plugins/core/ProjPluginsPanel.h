#pragma once
// The plugin list's panel: the Plugins tab of the workspace inspector over the project's plugin
// list (ProjPlugins). It makes the list's view (PluginListView) on the first listView, answers the
// list as its display and hands the tab's calls to the list.
//
// Main thread only. Holds the list; the list holds it weakly. The view is made on the first
// listView and deleted with the panel unless a Qt parent (the tab's page) took it first.
#include "plugins/core/ProjPlugins.h"
#include "ui/workspace/InspWorkspace.h"

#include <QPointer>

#include <memory>

class PluginListView;

class ProjPluginsPanel : public WorkspaceTabList,
                         public ProjPluginsDisplay,
                         public std::enable_shared_from_this<ProjPluginsPanel> {
public:
    // The panel of `list`, its display from now on.
    static std::shared_ptr<ProjPluginsPanel> create(const std::shared_ptr<ProjPlugins>& list);
    explicit ProjPluginsPanel(std::shared_ptr<ProjPlugins> list);   // use create
    ~ProjPluginsPanel() override;

    const std::shared_ptr<ProjPlugins>& list() const { return list_; }
    // The view, or null before the first listView.
    PluginListView* view() const;

    // ---- WorkspaceTabList. The first listView makes the view, reads the plugins folders and
    // installs the plus menu.
    QWidget* listView() override;
    void refreshForTab() override { list_->refresh(); }
    void showAndInspectNamed(const QString& kind, const QString& name) override { list_->showAndInspectNamed(kind, name); }

    // ---- ProjPluginsDisplay
    void reloadData() override;
    void reloadRow(int row) override;
    void syncSelection() override;
    void endEditing() override;
    void setPlusMenu(const std::shared_ptr<PLMenuRep>& menu) override;
    bool isShown() const override;
    std::optional<QString> runTemplateSavePanel(const QString& folder, const QString& suggestedName) override;
    bool isPluginsTab() const override;

private:
    std::shared_ptr<ProjPlugins> list_;
    QPointer<PluginListView> view_;
};
