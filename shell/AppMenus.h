#pragma once
// The application menu on the workspace window's menu bar: Edit (undo, redo, copy, paste),
// File (the documents' commands), Workspace (hardware learn), Templates and Window (the windows'
// commands). Main thread only.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include "platform/foundation/PLObserverToken.h"

class AppDocuments;
class AppWindows;
class QMainWindow;

class AppMenus : public QObject {
    Q_OBJECT
public:
    AppMenus(AppDocuments& documents, AppWindows& windows);
    ~AppMenus() override;

    // Each menu is made once, on the workspace window when it is a main window.
    void makeEditMenu();
    void makeApplicationMenu();

    // Edit menu: a focused text field copies or pastes its text; otherwise the first inspector
    // of the inspector chain copies or pastes its first inspected object.
    void copyUsed();
    void pasteUsed();
    void pasteLocalUsed();
    // Edit menu: a focused text field undoes or redoes its typing; otherwise the application's
    // undo history steps back or forth.
    void undoUsed();
    void redoUsed();
    // Workspace menu.
    void workspaceHLM();
    // The "Open Recent" submenu of the File menu (rebuilt each time it opens), or null.
    QMenu* openRecentMenu() const { return openRecentMenu_; }

private:
    QMainWindow* mainWindow() const;
    // The Edit menu's Undo and Redo: the history's titles, enabled when there is a step.
    void updateUndoItems();
    void undoOrRedo(bool redo);
    void hardwareLearnFlagChanged();

    AppDocuments& documents_;
    AppWindows& windows_;
    bool editMenuMade_ = false;
    bool applicationMenuMade_ = false;
    QPointer<QAction> undoAction_;
    QPointer<QAction> redoAction_;
    QPointer<QMenu> openRecentMenu_;
    PLObserverToken undoObserver_;
    PLObserverToken hardwareLearnObserver_;
};
