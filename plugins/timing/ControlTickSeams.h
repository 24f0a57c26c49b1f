#pragma once
// The timed plugin kinds the control tick runs after the clocks that live above plugins/timing:
// each sets its class-level callback under its class name at its own set-up ("TimecodePlugin",
// "CuesPlugin", "StepSequencer", "DataLooper"; the LFO, of this folder, is called directly). The callback runs each live instance with its failures caught;
// the tick reports the kind's completion to the value-effect gate afterwards, also for a kind
// that is not built in.
//
// Threads: set from any thread; called on "DSProc" only.
#include "platform/foundation/PLSeam.h"

namespace ControlTickSeams {
inline const PLNamedSeam<void()> timedPluginCallbacks{"ClockPlugin.timedPluginCallbacks"};
} // namespace ControlTickSeams
