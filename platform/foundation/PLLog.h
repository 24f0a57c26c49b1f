#pragma once
// One printf-style log for the whole program. Safe from any thread; never blocks on the main
// thread. "%@" in a format is written as "%s" and takes an object's description.
#include <QByteArray>
#include <functional>

void PLLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where log lines go besides stderr (the logger's file, a test's capture). Pass nullptr to stop.
// The sink is called on the logging thread, outside any lock of PLLog's.
using PLLogSink = std::function<void(const QByteArray& line)>;
// Returns once no thread is inside the sink it replaced, so the old sink's captures may go.
void PLLogSetSink(PLLogSink sink);
// Whether lines still go to stderr while a sink is set (on by default).
void PLLogSetEchoToStderr(bool echo);
