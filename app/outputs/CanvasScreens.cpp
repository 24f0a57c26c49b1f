/*
 * Turns screens into stable IDs, looks up their refresh rates and converts between y-up frames and
 * Qt's y-down geometry. The conversions all flip around mainScreenTop(), so they stay inverse to
 * each other for whole-number frames within the limit of bounded(). Rates come from the installed
 * RefreshRates when there is one, otherwise from Qt's screens.
 */
#include "app/outputs/CanvasScreens.h"

#include "platform/foundation/MainThread.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

QGuiApplication* guiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// The Qt y of the main screen's bottom edge, which is zero in y-up coordinates: 1080 for a screen
// at y 0 that is 1080 high.
double mainScreenTop()
{
    QScreen* s = guiApp() ? QGuiApplication::primaryScreen() : nullptr;
    if (!s)
        return 0;
    const QRect g = s->geometry();
    return double(g.y()) + double(g.height());
}

// Clamps before rounding, so that a huge stored value cannot overflow the int; NaN and infinities
// become 0.
int bounded(double v)
{
    constexpr double kLimit = 1'000'000;
    if (!std::isfinite(v))
        return 0;
    return int(std::lround(std::clamp(v, -kLimit, kLimit)));
}

} // namespace

qint32 CanvasScreens::directDisplayIDForScreen(const QScreen* screen)
{
    if (!screen)
        return -1;
    const QByteArray digest = QCryptographicHash::hash(screen->name().toUtf8(), QCryptographicHash::Sha1);
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(digest.at(i));
    // Clearing the top bit keeps IDs non-negative, so -1 stays free for "no screen": 0x9A010203
    // becomes 0x1A010203.
    return qint32(v & 0x7fffffffu);
}

QScreen* CanvasScreens::screenForDirectDisplayID(qint32 directDisplayID)
{
    if (!guiApp() || directDisplayID < 0)
        return nullptr;
    const auto screens = QGuiApplication::screens();
    for (QScreen* s : screens)
        if (directDisplayIDForScreen(s) == directDisplayID)
            return s;
    return nullptr;
}

namespace {
std::atomic<const CanvasScreens::RefreshRates*> gRefreshRates{nullptr};
}

void CanvasScreens::setRefreshRates(const RefreshRates* rates)
{
    gRefreshRates.store(rates);
}

double CanvasScreens::refreshRateForDisplayID(qint32 directDisplayID)
{
    // Loaded once into a local, so a change to null between the test and the call does no harm.
    if (const RefreshRates* rates = gRefreshRates.load())
        return rates->refreshRate(directDisplayID);
    return screenRefreshRate(directDisplayID);
}

double CanvasScreens::screenRefreshRate(qint32 directDisplayID)
{
    // Screens may only be asked on the main thread; elsewhere the rate is unknown.
    if (!guiApp() || !isMainThread())
        return NAN;
    QScreen* s = screenForDirectDisplayID(directDisplayID);
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->refreshRate() : NAN;
}

// With a main screen 1080 high, a frame at y 200 and 360 high gets Qt y 1080 - 200 - 360 = 520.
// Width and height are at least 1, even for an empty or NaN size.
QRect CanvasScreens::qtGeometryForFrame(const QRectF& f)
{
    const int w = std::max(1, bounded(f.width()));
    const int h = std::max(1, bounded(f.height()));
    return QRect(bounded(f.x()), bounded(mainScreenTop() - f.y() - f.height()), w, h);
}

QRectF CanvasScreens::frameForQtGeometry(const QRect& g)
{
    return QRectF(g.x(), mainScreenTop() - double(g.y()) - double(g.height()), g.width(), g.height());
}

QPointF CanvasScreens::pointForQtGlobalPosition(const QPointF& p)
{
    return QPointF(p.x(), mainScreenTop() - p.y());
}
