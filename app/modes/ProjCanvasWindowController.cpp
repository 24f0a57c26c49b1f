/*
 * Keeps one output window's frame, sizing mode and canvas transform consistent as the canvas, the
 * screens and the user change them. The constructor restores a usable frame or takes the default,
 * then hooks up the resize notification and the screen signals. recalculate() does the real
 * placement: it reads the saved mode once, enforces a minimum size, centres a stray window and
 * derives the transform last. The other entry points change the frame or the mode; a cell choice
 * or a lost window also requests a display update.
 */
#include "app/modes/ProjCanvasWindowController.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLRectString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QString kFrameKey = QStringLiteral("outputWinFrame");
const QString kSizingModeKey = QStringLiteral("ProjWindowSizingMode");
// Its height doubles as the minimum height when the canvas size gives no usable ratio.
const QRectF kDefaultFrame(320, 240, 320, 240);
constexpr double kMinWidth = 320;

// Without a canvas of its own the mode measures the main canvas.
QSizeF currentCanvasSize(const std::shared_ptr<Canvas>& canvas)
{
    return canvas ? canvas->canvasSize() : Canvas::mainCanvasSize();
}

// The window's transform back to canvas coordinates for the frame it has now.
void setTransform(CanvasWindowPtr& window, const QRectF& canvasRect, qint64 sizingMode)
{
    // The transform is computed from the frame at this moment, so callers set the frame first; a
    // later frame change leaves it stale until the next call.
    const QRectF frame = window.displayFrame();
    window.setDisplayToCanvasTransform(
        COM_PALUND_PLOPENSOURCE_PLSizingTool::inverseTransformThatFitsRect(canvasRect, frame, int(sizingMode)));
}

} // namespace

ProjCanvasWindowController::ProjCanvasWindowController(const std::shared_ptr<Canvas>& canvas)
    : ProjCanvasController(canvas)
{
    auto display = CanvasDisplayPtr::create();
    displayArray().lockAddObject(display);

    std::optional<QRectF> frame;
    if (defaults().hasKey(kFrameKey)) {
        // Text that does not parse leaves the optional empty, which ends in the default frame just
        // like a frame off the screens.
        frame = PLRectString::toRect(defaults().stringForKey(kFrameKey));
        if (frame && !ProjScreens::isRectMostlyOnscreen(*frame))
            frame.reset();
    }
    // A parsed frame without area counts as not stored, so the window cannot start with zero width
    // or height.
    hasStoredFrame_ = frame && frame->width() > 0 && frame->height() > 0;
    if (!hasStoredFrame_)
        frame = kDefaultFrame;

    const QSizeF size = currentCanvasSize(this->canvas());
    auto window = CanvasWindowPtr::create();
    window->setDisplayFrame(*frame);
    window->setSourceRect(QRectF(QPointF(0, 0), size));
    // No transform is set yet; that waits for the first recalculation, which may still change the
    // frame.
    window->setCanvasSizingMode(0);
    display->addWindow(window);

    sizingMode_ = 0;   // the saved mode is read by the first recalculation

    // The posted object is looked up among the live outputs before it is used, so an unknown or
    // null pointer yields no window and is dropped.
    resizedObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("UserResizedCanvasWindowNotification"), nullptr, [this](const PLNotification& n) {
            // Posted by the output window's view on the main thread.
            if (auto live = CanvasOutputs::mainOutputs().liveWindowAt(n.object))
                userResizedCanvasWindowNotification(live.get());
        }));
    observeScreens();
}

ProjCanvasWindowController::~ProjCanvasWindowController()
{
    // These lambdas capture this and were connected without a context object, so Qt would keep
    // calling them after the controller is gone.
    for (const auto& c : screenConnections_)
        QObject::disconnect(c);
    resizedObserver_.reset();
}

std::shared_ptr<CanvasWindowPtr> ProjCanvasWindowController::window() const
{
    // value(0) gives null for an empty list, so a missing display or window comes back as null
    // rather than an out-of-range access.
    const auto display = displayArray().lockCreateArrayCopy().value(0);
    return display ? display->windowArray().lockCreateArrayCopy().value(0) : nullptr;
}

void ProjCanvasWindowController::recalculate()
{
    PLLog("%s ... %s", "-[ProjCanvasWindowController recalculate]", qPrintable(description()));
    if (needsToLoadDefaults()) {
        if (defaults().hasKey(kSizingModeKey)) {
            const qint64 mode = defaults().integerForKey(kSizingModeKey);
            // A hand-edited value outside the four modes is ignored.
            if (mode >= 0 && mode <= 3)
                sizingMode_ = mode;
            if (const auto v = view_.lock())
                v->sizingModeChanged(mode);
        }
        // Cleared even when no mode was saved, so later recalculations keep the mode chosen during
        // the run.
        setNeedsToLoadDefaults(false);
    }

    const auto display = displayArray().lockCreateArrayCopy().value(0);
    if (!display)
        return;
    display->setFullscreenFlag(false);
    // The canvas's own render mode (fixed when it was made), so that a display never drives a
    // canvas that its render thread already renders.
    const auto theCanvas = canvas();
    display->setDrivesCanvasRender(theCanvas ? theCanvas->displayDrivenRenderer()
                                             : Canvas::displayDrivenRendererFlag());

    const QSizeF size = currentCanvasSize(theCanvas);
    const double cw = size.width();
    const double ch = size.height();
    const QRectF canvasRect(0, 0, cw, ch);
    // Height of a window 320 wide with the canvas's proportions: 1280 x 720 gives 720 / (1280 /
    // 320) = 180. A zero width would divide by zero, hence the fallback of 240.
    const double minH = (cw > 0 && std::isfinite(ch)) ? ch / (cw / kMinWidth) : kDefaultFrame.height();
    const QRectF screen = ProjScreens::firstScreenFrame();

    if (auto window = display->windowArray().lockCreateArrayCopy().value(0)) {
        QRectF frame = window->displayFrame();
        // One short side resets both: with a minimum of 320 x 180, a 1000 x 100 frame becomes 320
        // x 180 at the same origin.
        if (frame.width() < kMinWidth || frame.height() < minH) {
            frame.setSize(QSizeF(kMinWidth, minH));
            window->setDisplayFrame(frame);
        }
        window->setSourceRect(canvasRect);
        window->setCanvasSizingMode(sizingMode_);
        window->setUserResizable(true);
        window->setKeepCanvasAspectRatioOnResize(true);

        // Read again because the minimum size may just have changed it, and the half-on-screen
        // test depends on the size.
        frame = window->displayFrame();
        if (!ProjScreens::isRectHalfOnscreen(frame, ProjScreens::screenFrames())) {
            // Without a screen there is nothing to shrink to: a window of no size would be lost.
            const bool hasScreen = screen.width() > 0 && screen.height() > 0;
            // On a 1920 x 1080 screen a 320 x 240 window lands at 960 - 160 = 800 and 540 - 120 =
            // 420.
            const double w = hasScreen ? std::min(frame.width(), screen.width()) : frame.width();
            const double h = hasScreen ? std::min(frame.height(), screen.height()) : frame.height();
            window->setDisplayFrame(QRectF(screen.x() + screen.width() / 2 - w / 2,
                                           screen.y() + screen.height() / 2 - h / 2, w, h));
        }
        // Comes after every frame change above, since the transform maps from the final frame.
        setTransform(*window, canvasRect, sizingMode_);
    } else {
        auto created = CanvasWindowPtr::create();
        created->setSourceRect(canvasRect);
        created->setCanvasSizingMode(sizingMode_);
        created->setUserResizable(true);
        created->setDisplayFrame(QRectF(screen.x() + screen.width() / 2 - kMinWidth / 2,
                                        screen.y() + screen.height() / 2 - minH / 2, kMinWidth, minH));
        setTransform(*created, canvasRect, sizingMode_);
        display->addWindow(created);
    }
    // Left set on purpose: window mode follows every display update (canvas size, renderer).
    setNeedsRecalc(true);
}

void ProjCanvasWindowController::applicationWillTerminateNotification()
{
    // A cell choice changes the mode in memory; here it reaches the defaults. The frame, by
    // contrast, is saved at each user resize.
    defaults().setInteger(sizingMode_, kSizingModeKey);
    defaults().synchronize();
}

void ProjCanvasWindowController::screensChangedNotification()
{
    auto w = window();
    if (!w || ProjScreens::isRectMostlyOnscreen(w->displayFrame()))
        return;
    PLLog("\t\terr: window no longer visible onscreen!");
    QRectF frame = w->displayFrame();
    // The size is kept. If the origin is not well on a screen either, the next recalculation
    // centres the window.
    frame.moveTo(0, 0);
    w->setDisplayFrame(frame);
    setNeedsRecalc(true);
    updateDisplayArraysShowingFullscreenWarning(false);
}

void ProjCanvasWindowController::userResizedCanvasWindowNotification(const CanvasWindowPtr* live)
{
    // With no query set, the mode counts as selected.
    if (!live || (isSelectedMode_ && !isSelectedMode_()))
        return;
    auto w = window();
    if (!w)
        return;
    const QRectF frame = live->displayFrame();
    w->setDisplayFrame(frame);
    defaults().setObject(PLRectString::fromRect(w->displayFrame()), kFrameKey);
    defaults().synchronize();
}

qint64 ProjCanvasWindowController::sizingModeForCell(int row, int column)
{
    // Row 1 gives 0 and 1, row 0 gives 2 and 3; row 0, column 1 is 0 * 0 + 1 + 2 = 3.
    return qint64(column) + (row == 0 ? 2 : 0);
}

// Inverse of sizingModeForCell: mode 2 gives row 0, column 0. Either pointer may be null, and a
// rejected mode leaves both targets untouched.
bool ProjCanvasWindowController::cellForSizingMode(qint64 mode, int* row, int* column)
{
    if (mode < 0 || mode > 3)
        return false;
    if (row)
        *row = mode >= 2 ? 0 : 1;
    if (column)
        *column = int(mode % 2);
    return true;
}

void ProjCanvasWindowController::matrixUsed(int row, int column)
{
    // sizingModeForCell does no range check, so a cell outside the matrix has to stop here.
    if ((row != 0 && row != 1) || (column != 0 && column != 1))
        return;
    sizingMode_ = sizingModeForCell(row, column);
    setNeedsRecalc(true);
    updateDisplayArrays();
}

void ProjCanvasWindowController::setView(const std::shared_ptr<ProjCanvasWindowControllerView>& view)
{
    // Held weakly: the caller keeps the view alive, and a view that is gone is skipped at the next
    // load.
    view_ = view;
    if (view)
        view->sizingModeChanged(sizingMode_);
}

void ProjCanvasWindowController::observeScreens()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // A screen added later needs its own geometry connection, or its moves would go unnoticed.
    screenConnections_.append(QObject::connect(app, &QGuiApplication::screenAdded, [this](QScreen* s) {
        observeScreen(s);
        screensChangedNotification();
    }));
    screenConnections_.append(QObject::connect(app, &QGuiApplication::screenRemoved,
                                               [this](QScreen*) { screensChangedNotification(); }));
    screenConnections_.append(QObject::connect(app, &QGuiApplication::primaryScreenChanged,
                                               [this](QScreen*) { screensChangedNotification(); }));
    for (QScreen* s : QGuiApplication::screens())
        observeScreen(s);
}

void ProjCanvasWindowController::observeScreen(QScreen* screen)
{
    if (!screen)
        return;
    // Qt drops this connection when the screen object is destroyed; the handle stays in the list
    // until the destructor.
    screenConnections_.append(QObject::connect(screen, &QScreen::geometryChanged,
                                               [this](const QRect&) { screensChangedNotification(); }));
}
