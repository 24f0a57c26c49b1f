#pragma once
// One printf-style log for the whole program. Safe from any thread; never blocks on the main
// thread. "%@" in a format is written as "%s" and takes an object's description.
// Where the lines go is set through PLLogSink.h, which few files need.

void PLLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
