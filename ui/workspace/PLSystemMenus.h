#pragma once
// Turns the menu model (ui/workspace/models) into Qt menus. Later changes of the model do not reach
// a menu made here. Main thread only: elsewhere each call logs and answers null.
//
// A QMenu made here carries the model's auto-enable flag as the dynamic property
// "PLAutoenablesItems" (Qt has none: it is only carried) and its delegate, weakly, as "PLDelegate"
// (delegateOfMenu).
#include <memory>

class MirxObject;
class PLMenuItemRep;
class PLMenuRep;
class QAction;
class QMenu;

class PLSystemMenus {
public:
    // A new QMenu the caller owns, with one QAction per item that makes one.
    static QMenu* createNSMenuFromMe(const PLMenuRep& menu);
    // A new QAction the caller owns (a submenu is deleted with it), or null when none can be made.
    static QAction* createNSMenuItemFromMe(const PLMenuItemRep& item);
    // The live delegate a QMenu made here carries, or null.
    static std::shared_ptr<MirxObject> delegateOfMenu(const QMenu* menu);

    PLSystemMenus() = delete;
};
