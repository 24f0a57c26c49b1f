#pragma once
// What the delayed launch asks of a subsystem that is not built yet; until then it does not wait.
// Main thread.
#include "platform/foundation/PLSeam.h"

namespace ShellSeams {

// Whether a composition compile started at launch still runs (the delayed launch waits).
inline const PLSeam<bool()> launchCompileInProgress{"Shell.launchCompileInProgress"};

} // namespace ShellSeams
