#pragma once
// The screens' frames as the output modes place windows on them: y-up global frames (see
// CanvasScreens), the main screen first, from the system's screens or from a source a test puts
// in. Also the "mostly on screen" test that decides whether a saved window frame is still usable.
// Main thread only (screens belong to the GUI thread); isRectMostlyOnscreen with a given list is
// a pure function (any thread).
#include <QList>
#include <QRectF>
#include <QtGlobal>

#include <optional>

class ProjScreens {
public:
    // Where screenFrames comes from when it is not the system's screens.
    // One attached screen: its y-up frame and its direct display ID (CanvasScreens), which a
    // screen may lack.
    struct Screen {
        QRectF frame;
        std::optional<qint32> directDisplayID;
    };
    class Source {
    public:
        virtual ~Source() = default;
        virtual QList<QRectF> screenFrames() const = 0;
        // The same screens with their IDs; by default the frames without any ID.
        virtual QList<Screen> screens() const;
    };
    // The source's frames, else systemScreenFrames.
    static QList<QRectF> screenFrames();
    // Null: the system's screens again. The source outlives its use.
    static void setSource(const Source* source);
    // The system's screens' frames; empty without a GUI application or screens.
    static QList<QRectF> systemScreenFrames();
    // The screens in the same order, with their direct display IDs.
    static QList<Screen> screens();
    static QList<Screen> systemScreens();
    // The first screen's frame; a zero rectangle when there is none.
    static QRectF firstScreenFrame();

    // True when some screen holds at least a tenth of the rectangle's area (with a positive
    // width and height of overlap). False without screens or for a rectangle without area.
    static bool isRectMostlyOnscreen(const QRectF& rect);
    static bool isRectMostlyOnscreen(const QRectF& rect, const QList<QRectF>& screens);
    // True when some screen holds more than half of the rectangle's area.
    static bool isRectHalfOnscreen(const QRectF& rect, const QList<QRectF>& screens);

    ProjScreens() = delete;
};
