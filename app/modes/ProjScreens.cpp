/*
 * Answers which screens there are and whether a rectangle lies far enough on one of them. The
 * queries go to a source if one is set, and otherwise to Qt's screens, whose geometry is converted
 * to y-up frames with the primary screen moved to the front. The on-screen tests compare the
 * largest overlap with a single screen to a share of the rectangle's own area.
 */
#include "app/modes/ProjScreens.h"

#include "app/outputs/CanvasScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

double area(const QRectF& r) { return r.width() * r.height(); }

// Keeps empty rectangles out of the area tests, where 0 >= 0.1 * 0 would hold and count them as on
// screen. NaN and infinite values are turned away too.
bool usable(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height())
        && r.width() > 0 && r.height() > 0;
}

// The largest overlap of `rect` with one screen, as an area; 0 when none has width and height.
double largestOverlap(const QRectF& rect, const QList<QRectF>& screens)
{
    double best = 0;
    // Overlaps are compared, not added: a 200 x 100 rectangle split evenly between two screens
    // gives 10000, not 20000.
    for (const QRectF& s : screens) {
        const QRectF i = rect.intersected(s);
        if (i.width() > 0 && i.height() > 0)
            best = std::max(best, area(i));
    }
    return best;
}

} // namespace

namespace {
// Not owned, and null selects the system's screens. There is no lock, so it is set and read on one
// thread.
const ProjScreens::Source* gSource = nullptr;
}

QList<QRectF> ProjScreens::screenFrames()
{
    return gSource ? gSource->screenFrames() : systemScreenFrames();
}

void ProjScreens::setSource(const Source* source)
{
    gSource = source;
}

QList<ProjScreens::Screen> ProjScreens::Source::screens() const
{
    QList<Screen> out;
    for (const QRectF& f : screenFrames())
        out.append(Screen{f, std::nullopt});
    return out;
}

QList<ProjScreens::Screen> ProjScreens::screens()
{
    return gSource ? gSource->screens() : systemScreens();
}

QList<ProjScreens::Screen> ProjScreens::systemScreens()
{
    QList<Screen> out;
    // The cast gives null without an application and for a plain QCoreApplication, neither of
    // which has screens to ask for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return out;
    QList<QScreen*> screens = QGuiApplication::screens();
    // The main screen first, as frames are measured from it and it is screen number 0.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        // Moved, not swapped, so the others keep their order: B, P, C becomes P, B, C.
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* s : screens)
        out.append(Screen{CanvasScreens::frameForQtGeometry(s->geometry()), CanvasScreens::directDisplayIDForScreen(s)});
    return out;
}

QList<QRectF> ProjScreens::systemScreenFrames()
{
    QList<QRectF> frames;
    for (const Screen& s : systemScreens())
        frames.append(s.frame);
    return frames;
}

QRectF ProjScreens::firstScreenFrame()
{
    const QList<QRectF> frames = screenFrames();
    return frames.isEmpty() ? QRectF() : frames.first();
}

bool ProjScreens::isRectMostlyOnscreen(const QRectF& rect) { return isRectMostlyOnscreen(rect, screenFrames()); }

bool ProjScreens::isRectMostlyOnscreen(const QRectF& rect, const QList<QRectF>& screens)
{
    if (!usable(rect))
        return false;
    // A 1000 x 500 rectangle has an area of 500000 and needs 50000 on one screen, such as a strip
    // 100 wide over its full height.
    return largestOverlap(rect, screens) >= 0.1 * area(rect);
}

bool ProjScreens::isRectHalfOnscreen(const QRectF& rect, const QList<QRectF>& screens)
{
    if (!usable(rect))
        return false;
    // Strictly more than half, so a rectangle lying exactly half on each of two screens passes for
    // neither.
    return largestOverlap(rect, screens) > 0.5 * area(rect);
}
