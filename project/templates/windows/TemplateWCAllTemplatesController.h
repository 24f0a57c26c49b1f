#pragma once
// The templates list: the outline of the templates window (two groups, "Workspace Templates" and
// "Plugin Templates", over the managers' merged trees), its search, rename, delete to the Trash,
// reveal and apply; the three menus that list workspace templates; and the workspace-template
// operations: writing the current workspace as a template, applying one as one undo step (also as
// the first step of a new project), and converting templates of the form without "tvn".
//
// Rows are identified across reloads by keys: the group title, then the folder names, then the
// node's name, joined by "/".
//
// Parts: the menus (TemplateMenus), the file operations (TemplateFileOps), writing and applying
// workspace templates (TemplateWorkspaceWriter, TemplateWorkspaceApplier) and the older templates'
// conversion (TemplateOldMidiConversion) are classes of their own.
//
// Threads: main. The template-change notifications are handled on main.
#include "platform/foundation/PLObserverToken.h"
#include "project/templates/TemplateFile.h"
#include "project/templates/windows/TemplateFileOps.h"
#include "project/templates/windows/TemplateMenus.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTreeWidget>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

class TemplateWindowController;

class TemplateWCAllTemplatesController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWorkspaceGroup = "Workspace Templates";
    static constexpr const char* kPluginGroup = "Plugin Templates";
    static constexpr const char* kSuppressDeleteWarningKey = TemplateFileOps::kSuppressDeleteWarningKey;
    static constexpr int kKeyRole = Qt::UserRole + 1;

    // The menus it keeps in step (each may be null: then it is left alone).
    using MenuHosts = TemplateMenus::Hosts;
    // The save panel: the folder to open on; the chosen path or nothing for Cancel.
    using SavePanel = std::function<std::optional<QString>(const QString& folder)>;

    TemplateWCAllTemplatesController(TemplateWindowController* windowController, QTreeWidget* outline,
                                     QLineEdit* searchField, QObject* parent = nullptr);
    ~TemplateWCAllTemplatesController() override;

    // ---- outline and menus
    void reloadData();
    void updateAllRelevantMenus();
    // The workspace templates flattened: "Folder/Name" and the file URL, in menu order.
    static QList<std::pair<QString, QUrl>> flattenedWorkspaceTemplates();
    void setMenuHosts(const MenuHosts& hosts);
    const MenuHosts& menuHosts() const;
    void searchFieldChanged();
    // Renames the file of the row to the new name (extension "plist").
    void renameTemplate(const TemplateObject::Ptr& node, const QString& newName, QLineEdit* field = nullptr);
    // The bottom bar's minus: moves the selected user template to the Trash, after asking.
    void deleteSelectedTemplate();
    void revealTemplate(const TemplateObject::Ptr& node);
    // A workspace template replaces the workspace; a plugin template makes a new plugin.
    void triggerTemplate(const TemplateObject::Ptr& node);
    bool validateUpdateSelectedTemplateItem() const;

    // ---- workspace templates
    void createTemplateWriteToPath(const QString& path);
    static void _updateLayerSnapForTemplate(QVariantMap& snap);
    static void _updatePluginSnapForTemplate(QVariantMap& snap);
    void createNewWorkspaceTemplate();
    void _openSaveTemplateWindow();
    void updateSelectedWorkspaceTemplate();
    void workspaceTemplateItemChosen(const QUrl& url);
    void _triggerTemplateAtURL(const QUrl& url);
    static QVariantMap _convertOldMidiChOldTemplateSnap(const QVariantMap& snap);
    void newProjectFromWorkspaceTemplateItemChosen(const QUrl& url);
    void setSavePanel(SavePanel panel) { savePanel_ = std::move(panel); }

    // ---- state (tests and the window)
    QString keyForItem(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* itemForKey(const QString& key) const;
    TemplateObject::Ptr nodeForItem(const QTreeWidgetItem* item) const;
    TemplateObject::Ptr selectedNode() const;
    QString editorBoundKey() const { return editorBoundKey_; }
    bool searchActive() const { return searchActive_; }
    QSet<QString> expandedKeys() const { return expandedKeys_; }
    TemplateDir::Ptr displayWorkspaceTemplates() const { return displayWorkspace_; }
    TemplateDir::Ptr displayPluginTemplates() const { return displayPlugin_; }
    QTreeWidget* outlineView() const { return outline_; }

private:
    void _templatesChanged();
    void _captureOutlineExpandStates();
    void _reloadDataModel();
    void _rebuildDisplayModel();
    void _invisiblyReloadOutline();
    void _syncEditorToSelectionDuringReload();
    void outlineViewSelectionDidChange();
    void addChildren(QTreeWidgetItem* parent, const TemplateDir::Ptr& dir, const QString& parentKey);
    QWidget* fileRowWidget(const TemplateObject::Ptr& node, QTreeWidgetItem* item);
    void selectKey(const QString& key);
    TemplateMetadataFile* selectedTemplateFile() const;

    TemplateWindowController* windowController_;
    QPointer<QTreeWidget> outline_;
    QPointer<QLineEdit> searchField_;
    TemplateMenus* menus_ = nullptr;   // a child
    SavePanel savePanel_;
    PLObserverToken workspaceObserver_;
    PLObserverToken pluginObserver_;

    TemplateDir::Ptr localWorkspace_, localPlugin_;
    TemplateDir::Ptr displayWorkspace_, displayPlugin_;
    QString searchString_;
    bool searchActive_ = false;
    QSet<QString> expandedKeys_;
    QString selectedKey_, topVisibleKey_;
    bool hasSeededInitialExpansion_ = false;
    bool isReloadingOutline_ = false;
    bool suppressSelectionGuard_ = false;
    QString editorBoundKey_;
    QHash<const QTreeWidgetItem*, TemplateObject::Ptr> nodes_;
};
