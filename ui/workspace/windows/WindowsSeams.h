#pragma once
// Calls out of the modular windows to what sits above them.
#include "platform/foundation/PLSeam.h"

namespace WindowsSeams {
// The window-lock flag (user default "windowLock"), owned by the application shell; unset reads NO.
inline const PLSeam<bool()> windowLockFlag{"AppWindows.windowLockFlag"};
} // namespace WindowsSeams
