#pragma once
// The application's Window menu as the lock screen edits it: its items in order, and room to add
// and take away the lock item and its separator. The shell answers it over its menu
// (ApplicationSeams::lockScreenWindowsMenu). Main thread.
#include <QList>

class QAction;

class LockScreenWindowsMenu {
public:
    virtual ~LockScreenWindowsMenu() = default;
    virtual QList<QAction*> actions() const = 0;
    // Appends the item; the menu owns it from then on.
    virtual void addAction(QAction* action) = 0;
    // Takes the item out of the menu and deletes it.
    virtual void removeAction(QAction* action) = 0;
};
