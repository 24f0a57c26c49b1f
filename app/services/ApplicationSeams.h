#pragma once
// What the application object calls in subsystems above it. Main thread.
#include "platform/foundation/PLSeam.h"

#include <QString>

#include <functional>

class LockScreenWindowsMenu;

namespace ApplicationSeams {

// Each inspectable class's "uninspectAll", under the class's name; the uninspect family of
// TheApplication runs them in its own orders.
inline const PLNamedSeam<void()> uninspectAll{"TheApplication.uninspectAll"};
// The application's Window menu, where the lock screen keeps its item (the shell's; null, or
// unset, while there is none). The menu outlives every call.
inline const PLSeam<LockScreenWindowsMenu*()> lockScreenWindowsMenu{"TheApplication.lockScreenWindowsMenu"};
// A background notice's window (app/panels): shows it and calls `dismissed` on main once it is
// closed; false, with `dismissed` not called, when there is no widget application.
inline const PLSeam<bool(const QString& title, const QString& message, const QString& buttonTitle,
                         std::function<void()> dismissed)>
    presentNoticeWindow{"PLBackgroundNotice.presentNoticeWindow"};

} // namespace ApplicationSeams
