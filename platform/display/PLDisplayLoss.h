#pragma once
// When the X server goes (it crashed, or was stopped under a running program), Xlib ends the
// program from whichever thread noticed, through exit(): the exit handlers and the threads'
// own teardown then run beside threads still inside GL on the dead display, and one of them
// waits for a lock that a GL call holds for ever. endAtOnceWhenTheDisplayGoes makes that end
// immediate: one line on standard error, then _exit(1). Nothing more can be shown or saved
// without the display anyway.
//
// Threads: install on the main thread once the application object exists; harmless to repeat.
namespace PLDisplayLoss {
void endAtOnceWhenTheDisplayGoes();
}
