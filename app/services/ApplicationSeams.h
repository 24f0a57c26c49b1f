#pragma once
// What the application object calls in subsystems above it. Main thread.
#include "platform/foundation/PLSeam.h"

namespace ApplicationSeams {

// Each inspectable class's "uninspectAll", under the class's name; the uninspect family of
// TheApplication runs them in its own orders.
inline const PLNamedSeam<void()> uninspectAll{"TheApplication.uninspectAll"};
// The lock screen's controller: whether the lock is on (never, while unset), and what a menu
// item chosen under the lock does.
inline const PLSeam<bool()> isLockScreenActive{"TheApplication.isLockScreenActive"};
inline const PLSeam<void()> lockScreenMenuItemUsed{"TheApplication.lockScreenMenuItemUsed"};

} // namespace ApplicationSeams
