#pragma once
// The "Plugins" tab's panel: the plugin table (name, editable, with a show-window image; kind),
// and the bar under it with the plus menu (kinds, plugin files, templates), the minus button and
// the per-plugin menu (copy, paste, duplicate, templates, delete). It observes the plugin list
// and hands every edit to it; the list keeps the selection.
//
// Main thread only. Holds the list weakly.
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class BottomBarPlusMinusSprocket;
class PLMenuRep;
class PLNSTableView;
class ProjPlugins;
class QAction;

class PluginListView : public QWidget {
public:
    enum Column { NameColumn, TypeColumn, ColumnCount };

    explicit PluginListView(const std::shared_ptr<ProjPlugins>& list, QWidget* parent = nullptr);
    ~PluginListView() override;

    PLNSTableView* tableView() const { return table_; }
    BottomBarPlusMinusSprocket* bottomBar() const { return bar_; }
    QMenu* plusMenu() const { return plusMenu_; }
    QMenu* perPluginSprocketMenu() const { return sprocketMenu_; }
    QAction* loadPluginTemplateMenuItem() const { return loadTemplateItem_; }
    QAction* pasteClipboardToNewPluginMenuItem() const { return pasteNewItem_; }

    void reloadData();
    void reloadRow(int row);
    // Shows the list's selection.
    void syncSelection();
    void endEditing();
    void setPlusMenu(const std::shared_ptr<PLMenuRep>& menu);
    // The per-plugin menu is about to open: its template submenu and the enabled states.
    void menuNeedsUpdate();
    // "Save as Template...": the file chosen in `folder`, proposing `suggestedName`; nothing
    // when cancelled.
    std::optional<QString> runTemplateSavePanel(const QString& folder, const QString& suggestedName);

private:
    class Model;
    class BarDelegate;

    std::weak_ptr<ProjPlugins> list_;
    Model* model_ = nullptr;                    // owned by this widget
    PLNSTableView* table_ = nullptr;            // child
    BottomBarPlusMinusSprocket* bar_ = nullptr; // child
    QPointer<QMenu> plusMenu_;                  // owned by this widget
    QMenu* sprocketMenu_ = nullptr;             // child
    QAction* loadTemplateItem_ = nullptr;
    QAction* pasteNewItem_ = nullptr;
    QList<QAction*> listItems_;                 // enabled while a plugin is selected
    QPointer<QMenu> templateMenu_;
    std::shared_ptr<BarDelegate> barDelegate_;
    bool syncing_ = false;
};
