#pragma once
// What the output settings call in subsystems above them. Main thread.
#include "platform/foundation/PLSeam.h"

namespace ProjCanvasSeams {

// After each display update: the canvas's layer-group editor drops its mouse-over highlight
// (its sprite manager lives with the layers). Unset, nothing happens.
inline const PLSeam<void()> clearCanvasGroupMouseover{"ProjCanvas.clearCanvasGroupMouseover"};

} // namespace ProjCanvasSeams
