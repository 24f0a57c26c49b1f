#pragma once
// The three menus that list the workspace templates: the main menu's templates menu (the items
// after its disabled "load" item), the File menu's templates submenu (new project from a template)
// and the starting-point pop-up ("-" then every template as "Folder/Name", its URL as item data).
// Folders become submenus. Each host may be null: then it is left alone.
//
// Main thread.
#include "project/templates/TemplateObject.h"

#include <QAction>
#include <QComboBox>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

class TemplateMenus : public QObject {
public:
    // The menus it keeps in step.
    struct Hosts {
        QPointer<QMenu> mainMenuTemplatesMenu;                // items after the disabled item are replaced
        QPointer<QAction> mainMenuTemplatesMenuDisabledLoadItem;
        QPointer<QMenu> fileMenuTemplatesSubmenu;             // filled whole
        QPointer<QComboBox> startingPointTemplatesPUB;        // "-" then the templates (URL as item data)
        std::function<void(const QUrl&)> startingPointTemplateSelected;
    };
    // What choosing a template in the main menu (apply) and in the File menu (new project) does.
    struct Choices {
        std::function<void(const QUrl&)> apply;
        std::function<void(const QUrl&)> newProject;
    };

    TemplateMenus(Choices choices, QObject* parent);

    void setHosts(const Hosts& hosts) { hosts_ = hosts; }
    const Hosts& hosts() const { return hosts_; }
    // Fills every host again from the workspace templates.
    void reloadAll();
    // The workspace templates flattened: "Folder/Name" and the file URL, in menu order.
    static QList<std::pair<QString, QUrl>> flattenedWorkspaceTemplates();

private:
    void _reloadMainMenu();
    void _reloadFileMenu();
    void _reloadStartingPoint();

    Choices choices_;
    Hosts hosts_;
};
