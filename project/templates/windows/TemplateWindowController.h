#pragma once
// The templates window: the outline of both kinds of template with a search field and a bottom
// bar (left), the metadata editor (right), and a menu item that updates the selected workspace
// template. Its controller is made on first use and lives until the process ends; the window is
// only shown and hidden after that. It also keeps the Templates menu, the File menu's templates
// submenu and the starting-point window's templates pop-up in step with the template folders.
//
// At launch the shell calls global()->setMenuHosts(...) and then updateAllRelevantMenus().
//
// Threads: main.
#include "project/templates/windows/TemplateWCAllTemplatesController.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;
class TemplateMetadataEditorController;

class TemplateWindowController : public QObject {
    Q_OBJECT
public:
    static TemplateWindowController* global();

    TemplateWCAllTemplatesController* allTemplatesController() const { return allTemplatesController_; }
    TemplateMetadataEditorController* metadataEditorController() const { return metadataEditorController_; }
    QWidget* window() const { return window_; }
    QAction* updateSelectedTemplateItem() const { return updateSelectedTemplateItem_; }

    void reloadData();
    void updateAllRelevantMenus();
    void setMenuHosts(const TemplateWCAllTemplatesController::MenuHosts& hosts);
    // Adds the Templates menu's fixed items ("Manage Templates…", "Save Workspace as
    // Template…", "Update Selected Template") and its disabled "Load Template:" item, which
    // it answers; the templates follow that item.
    QAction* addFixedTemplatesMenuItems(QMenu* menu);
    // Not over a fullscreen output nor the lock screen.
    void openWindow();
    void closeWindow();
    bool windowIsVisible() const;

    // The workspace templates for a starting-point pop-up: "Folder/Name" and the file URL, in
    // menu order (the "-" placeholder is the window's own).
    QList<std::pair<QString, QVariant>> startingPointTemplates() const;

    // Templates menu actions.
    void manageTemplatesItemChosen() { openWindow(); }
    void createNewWorkspaceTemplate();
    void workspaceTemplateItemChosen(const QUrl& url);
    void newProjectFromWorkspaceTemplateItemChosen(const QUrl& url);

    // The window's close: asks about unsaved editor changes first; true when it may close now.
    bool windowShouldClose();

    // Whether a fullscreen output would hide a panel, and whether the lock screen is on.
    static bool willFullscreenHideAModal();
    static bool isLockScreenActive();

private:
    TemplateWindowController();
    ~TemplateWindowController() override;

    QPointer<QWidget> window_;
    TemplateWCAllTemplatesController* allTemplatesController_ = nullptr;
    TemplateMetadataEditorController* metadataEditorController_ = nullptr;
    QAction* updateSelectedTemplateItem_ = nullptr;
};
