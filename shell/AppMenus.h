#pragma once
// The application menu on the workspace window's menu bar: Edit (undo, redo, copy, paste),
// File (the documents' commands), Workspace (hardware learn, the OSCQuery browser), Templates,
// Window (the windows' commands, and the lock screen's item, which the lock screen adds and
// removes itself) and Help.
// Main thread only.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>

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
    // Help menu: opened with Alt held it ends with "¯\_(ツ)_/¯" (made once, on demand); opened
    // without, that item goes. The item toggles the canvas's gamma wave, also under the lock.
    void helpMenuWillOpen(bool altHeld);
    void helpShrugDude();
    QMenu* helpMenu() const { return helpMenu_; }
    QMenu* windowMenu() const { return windowMenu_; }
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
    QPointer<QMenu> windowMenu_;
    QPointer<QMenu> helpMenu_;
    std::mutex helpMenuLock_;   // shrugDudeItem_
    QPointer<QAction> shrugDudeItem_;
    class WindowsMenuHost;
    std::unique_ptr<WindowsMenuHost> windowsMenuHost_;   // answers the lock screen's seam
    PLObserverToken undoObserver_;
    PLObserverToken hardwareLearnObserver_;
};
