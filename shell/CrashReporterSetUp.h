#pragma once
// Installs the crash handler with this build's version, the reporter's e-mail and the support
// folder's "Crash Reports". Once per process; later calls change nothing.
void installMirxCrashReporter();
