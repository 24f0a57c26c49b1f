#pragma once
// Calls out of the modular windows to what sits above them.
#include "platform/foundation/PLSeam.h"

class QKeyEvent;

namespace WindowsSeams {
// The UI-item key router (PLUIObjectControl::keyPressed): keys a window does not use. Main thread.
inline const PLSeam<void(QKeyEvent* event)> keyPressed{"PLUIObjectControl.keyPressed"};
} // namespace WindowsSeams

namespace WindowsSeams {
// The window-lock flag (user default "windowLock"), owned by the application shell; unset reads NO.
inline const PLSeam<bool()> windowLockFlag{"AppController.windowLockFlag"};
} // namespace WindowsSeams
