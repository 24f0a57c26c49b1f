#pragma once
// Where PLLog's lines go besides stderr (the logger's file, a test's capture). Kept apart from
// PLLog.h so that the many files that only log do not rebuild when this changes, nor the other way.
#include <QByteArray>
#include <functional>

// The sink is called on the logging thread, outside any lock of PLLog's.
using PLLogSink = std::function<void(const QByteArray& line)>;
// Pass nullptr to stop. Returns once no thread is inside the sink it replaced, so the old sink's
// captures may go.
void PLLogSetSink(PLLogSink sink);
// Whether lines still go to stderr while a sink is set (on by default).
void PLLogSetEchoToStderr(bool echo);
