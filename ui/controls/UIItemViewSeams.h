#pragma once
// Calls from the item views up into the application (the lead's shell sets them).
#include "platform/foundation/PLSeam.h"

namespace UIItemViewSeams {

// Escape, on key down and key up: fullscreen output on the main screen ends. Main thread.
inline const PLSeam<void()> killFullscreenOnMainScreen{"UIItemView.killFullscreenOnMainScreen"};

} // namespace UIItemViewSeams
