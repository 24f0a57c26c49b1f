#pragma once
// What the application object calls in subsystems above it. Main thread.
#include "platform/foundation/PLSeam.h"

#include <QString>

#include <functional>

namespace ApplicationSeams {

// Each inspectable class's "uninspectAll", under the class's name; the uninspect family of
// TheApplication runs them in its own orders.
inline const PLNamedSeam<void()> uninspectAll{"TheApplication.uninspectAll"};
// The lock screen's controller: whether the lock is on (never, while unset), and what a menu
// item chosen under the lock does.
inline const PLSeam<bool()> isLockScreenActive{"TheApplication.isLockScreenActive"};
inline const PLSeam<void()> lockScreenMenuItemUsed{"TheApplication.lockScreenMenuItemUsed"};
// A background notice's window (app/panels): shows it and calls `dismissed` on main once it is
// closed; false, with `dismissed` not called, when there is no widget application.
inline const PLSeam<bool(const QString& title, const QString& message, const QString& buttonTitle,
                         std::function<void()> dismissed)>
    presentNoticeWindow{"PLBackgroundNotice.presentNoticeWindow"};

} // namespace ApplicationSeams
