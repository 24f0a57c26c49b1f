/*
 * Tests a frame against a list of screens and shifts it with ModWinGeometry when it lies off them
 * or the lock is set; the runtime variant gathers live geometries and settings, then delegates.
 */
#include "ui/workspace/windows/MirxNSScreenAdditions.h"

#include "ui/workspace/windows/ModWinGeometry.h"
#include "ui/workspace/windows/ModularWindowContentView.h"

#include <QGuiApplication>
#include <QScreen>

namespace MirxNSScreenAdditions {

QRectF validateWindowFrame(const QRectF& frame, const QList<QRectF>& screens, const QRectF& viableMain, bool lockToMain)
{
    QRectF r = frame;
    bool onScreen = false;
    // Any overlap with a positive area counts, however small. An empty list leaves the flag false,
    // so the frame moves.
    for (const QRectF& s : screens)
        onScreen = onScreen || ModWinGeometry::hits(r, s);
    if (!onScreen)
        r = ModWinGeometry::moveRectSoWithinRect(r, viableMain);
    // This also shifts a frame that is on a screen but reaches outside the viable area.
    if (lockToMain)
        r = ModWinGeometry::moveRectSoWithinRect(r, viableMain);
    return r;
}

QRectF validateWindowFrameWithRuntimeConfig(const QRectF& frame)
{
    QList<QRectF> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens.append(QRectF(s->geometry()));
    return validateWindowFrame(frame, screens, ModularWindowContentView::viableMainScreenFrame(),
                               ModularWindowContentView::lockWindowsToMainScreen());
}

} // namespace MirxNSScreenAdditions
