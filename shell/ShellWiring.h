#pragma once
// What the launched program joins besides the subsystems' own set-up. setSeams: every seam whose
// callee only the shell can reach and that no subsystem's own set-up sets; a step of the launch
// table (shell/LaunchTable.cpp) calls it, and the controller sets the seams that call it itself.
// shell/ShellSeams_gltest.cpp checks that every seam of the program is set or waits for a
// subsystem not built yet, and that each goes upward or has its reason.
// Main thread.

namespace ShellWiring {

void setSeams();

// The end-to-end suite's hooks (shell/TestHooks*), linked only into the program's test build
// (Mirx6-test), which sets them before main runs; the program a performer runs leaves them unset.
// The launch table runs them once at the first turn of the event loop, when the layers exist.
void setEndToEndHooks(void (*hooks)());
void applyEndToEndHooks();

} // namespace ShellWiring
