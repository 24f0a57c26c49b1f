#pragma once
// The screens as output displays see them. A display names its screen by a direct display ID: a
// stable non-negative number made from the screen's name (the connector), so that a stored or
// rebuilt display finds the same screen again after screens are added or removed. Frames of
// displays and windows are kept y-up from the bottom of the main screen (screen 0), as stored
// settings have them; Qt measures y down from the top, so the two are converted here only.
// Main thread only (screens belong to the GUI thread); screenRefreshRate called on another thread
// answers "unknown".
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QtGlobal>

class QScreen;

class CanvasScreens {
public:
    static qint32 directDisplayIDForScreen(const QScreen* screen);
    // The screen of that ID; null when none (or no GUI application).
    static QScreen* screenForDirectDisplayID(qint32 directDisplayID);

    // Where display links read their screens' rates when it is not the screens (tests). Any thread.
    class RefreshRates {
    public:
        virtual ~RefreshRates() = default;
        virtual double refreshRate(qint32 directDisplayID) const = 0;
    };
    // Null: the screens again. The rates outlive every display link that may read them.
    static void setRefreshRates(const RefreshRates* rates);
    // Refresh rate in Hz of the screen a display link follows: the rates put in, else
    // screenRefreshRate. Any thread.
    static double refreshRateForDisplayID(qint32 directDisplayID);
    // The screen of that ID's rate, the main screen's for -1 or an ID without a screen. Not finite
    // or 0 when unknown (no GUI application, another thread, a screen that does not say).
    static double screenRefreshRate(qint32 directDisplayID);

    // y-up global frame <-> Qt's global geometry. Without a main screen the height is taken as 0.
    static QRect qtGeometryForFrame(const QRectF& frame);
    static QRectF frameForQtGeometry(const QRect& geometry);
    // A Qt global position (a mouse event's) as a y-up global point.
    static QPointF pointForQtGlobalPosition(const QPointF& position);

    CanvasScreens() = delete;
};
