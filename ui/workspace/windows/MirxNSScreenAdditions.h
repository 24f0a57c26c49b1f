#pragma once
// Brings a stored window frame (Qt screen coordinates) back onto the screens: a frame on no
// screen at all moves into the viable main-screen frame; with lockWindowsToMainScreen set every
// frame does. The size never changes. Main thread.
#include <QList>
#include <QRectF>

namespace MirxNSScreenAdditions {
QRectF validateWindowFrameWithRuntimeConfig(const QRectF& frame);
// The same against given screens and flag.
QRectF validateWindowFrame(const QRectF& frame, const QList<QRectF>& screens, const QRectF& viableMain, bool lockToMain);
} // namespace MirxNSScreenAdditions
