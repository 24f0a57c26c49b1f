#pragma once
// When the X server goes (it crashed, or was stopped under a running program), Xlib (on a GL
// thread) or Qt (on the main thread) ends the program through exit(): the exit handlers and
// the statics' teardown then run beside threads still inside GL on the dead display, and hang
// on a lock a GL call holds or crash. endAtOnceWhenTheDisplayGoes makes that end immediate: one
// line on standard error, then _exit(1). Nothing more can be shown or saved without the
// display anyway.
//
// Threads: install on the main thread once the application object exists; harmless to repeat.
namespace PLDisplayLoss {
void endAtOnceWhenTheDisplayGoes();
}
