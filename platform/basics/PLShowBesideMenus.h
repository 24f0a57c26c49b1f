#pragma once
// A window that opens by itself (a progress panel, the inspector a click on a control brings up)
// waits for the open pop-up menu: Qt closes every open menu when another window shows, which
// would take the menu from under the performer's pointer just after the click that opened it.
// Main thread.
#include <functional>

class QWidget;

// Runs `show` now when no pop-up menu is open, else once the last one has closed. A later call
// for the same window replaces a waiting `show`; nothing runs once the window has gone.
void PLShowBesideMenus(QWidget* window, std::function<void()> show);
// Drops the show still waiting for `window` (it was hidden meanwhile).
void PLCancelShowBesideMenus(QWidget* window);
