#pragma once
// What the launched program joins besides the application controller's own objects.
// setUpSubsystems: what main starts before the controller (the generator source folders, the
// movie backends, the video effects), once. setSeams: every seam whose callee only the shell can
// reach and that no subsystem's own set-up sets; the controller's set-up calls it, and sets the
// seams that call the controller itself. shell/ShellSeams_gltest.cpp checks that every seam of the
// program is set or waits for a subsystem not built yet.
// Main thread.

namespace ShellWiring {

void setUpSubsystems();
void setSeams();
// The project's lists (the layer list and the template trees): after the canvas is made, before
// any layer.
void setUpProjectLists();

// The end-to-end suite's hooks (shell/TestHooks*), linked only into the program's test build
// (Mirx6-test), which sets them before main runs; the program a performer runs leaves them unset.
// main runs them once at the first turn of the event loop, when the layers exist.
void setEndToEndHooks(void (*hooks)());
void applyEndToEndHooks();

} // namespace ShellWiring
