#pragma once
// The screens as output displays see them. A display names its screen by a direct display ID: a
// stable non-negative number made from the screen's name (the connector), so that a stored or
// rebuilt display finds the same screen again after screens are added or removed. Frames of
// displays and windows are kept y-up from the bottom of the main screen (screen 0), as stored
// settings have them; Qt measures y down from the top, so the two are converted here only.
// Main thread only (screens belong to the GUI thread); refreshRateForDisplayID called on
// another thread answers "unknown" unless a test provider is set.
#include <QRect>
#include <QRectF>
#include <QtGlobal>
#include <functional>

class QScreen;

class CanvasScreens {
public:
    static qint32 directDisplayIDForScreen(const QScreen* screen);
    // The screen of that ID; null when none (or no GUI application).
    static QScreen* screenForDirectDisplayID(qint32 directDisplayID);

    // Refresh rate in Hz of the screen a display link follows: the screen of that ID, the main
    // screen for -1 or an ID without a screen. Not finite or 0 when unknown (no GUI application,
    // a screen that does not say).
    static double refreshRateForDisplayID(qint32 directDisplayID);
    // Tests put their own rates here; an empty function restores the screens' rates.
    using RefreshRateProvider = std::function<double(qint32 directDisplayID)>;
    static void setRefreshRateProvider(RefreshRateProvider provider);

    // y-up global frame <-> Qt's global geometry. Without a main screen the height is taken as 0.
    static QRect qtGeometryForFrame(const QRectF& frame);
    static QRectF frameForQtGeometry(const QRect& geometry);

    CanvasScreens() = delete;
};
