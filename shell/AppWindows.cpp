#include "shell/AppWindows.h"

#include "app/modes/ProjCanvasWindowController.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLRectString.h"
#include "app/services/TheApplication.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "shell/WorkspaceWindow.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/windows/ModWinGeometry.h"
#include "ui/workspace/windows/ModularWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

const QString kInstallationMode = QStringLiteral("installationMode");
const QString kWorkspaceWindowKey = QStringLiteral("workspaceInspectorWindow");
const QString kInspectorWindowKey = QStringLiteral("inspectorWindow");
constexpr int kWindowMargin = 24;

std::atomic<bool> gWindowLock{false};

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Where the launch put the first output window, for as long as nothing moved it since.
std::optional<QRectF>& launchPlacedOutputFrame()
{
    static std::optional<QRectF> frame;
    return frame;
}

// Watches the windows that open and grow from the first output push until the performer's first
// click or key, and then moves the output window off them (once a turn of the event loop).
class LaunchOutputKeeper : public QObject {
public:
    explicit LaunchOutputKeeper(std::function<ProjCanvasWindowController*()> output) : output_(std::move(output))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            if (event->spontaneous()) {
                launchPlacedOutputFrame().reset();
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
            break;
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
            if (const auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && !checkPending_) {
                checkPending_ = true;
                QTimer::singleShot(0, this, [this] {
                    checkPending_ = false;
                    if (ProjCanvasWindowController* output = output_ ? output_() : nullptr)
                        AppWindows::moveLaunchPlacedOutputOffWindowsUp(*output);
                });
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<ProjCanvasWindowController*()> output_;
    bool checkPending_ = false;
};

QPointer<LaunchOutputKeeper> gLaunchOutputKeeper;

double firstScreenHeight()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// Where windows may go, the first screen first.
QList<QRect> screenAreas()
{
    QList<QRect> out;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return out;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        out.append(primary->availableGeometry());
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            out.append(s->availableGeometry());
    return out;
}

// Puts the window's content (what geometry() measures, without the window manager's title bar
// and borders) at that top-left corner. move() takes the frame's corner once the manager's frame
// is known and the content's before, so a window moved with it soon after it showed lands a title
// bar higher than asked.
void placeContentAt(QWidget* window, QPoint topLeft)
{
    if (window->geometry().topLeft() != topLeft)
        window->setGeometry(QRect(topLeft, window->size()));
}

// Puts the window's frame at that top-left corner (its content, while no frame is known yet).
void placeFrameAt(QWidget* window, QPoint topLeft)
{
    placeContentAt(window, window->geometry().topLeft() + topLeft - window->frameGeometry().topLeft());
}

// The window manager's title bar and borders around the window; for a window it has not framed
// yet, those around the workspace window, which it frames alike.
QMargins frameMargins(const QWidget* window, const QWidget* framed)
{
    for (const QWidget* w : {window, framed}) {
        if (!w || !w->isVisible())
            continue;
        const QRect f = w->frameGeometry();
        const QRect g = w->geometry();
        const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
        if (!m.isNull())
            return m;
    }
    return {};
}

// Moves a window so that its frame shows on a screen.
void keepOnScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QPoint onScreen = WindowPositions::ontoNearestScreen(frame, screenAreas());
    if (onScreen != frame.topLeft())
        placeFrameAt(window, onScreen);
}

// Runs `shown` as the window is about to map (Qt sends the show event before it maps a window),
// so that a window moved there shows at its new place only; then runs `framed` once, at the first
// move or exposure after the window manager has framed it (it has not before the window maps, and
// a window placed by a guess of its frame may stand partly off the screen). The manager frames a
// window before it maps it, so the exposure that follows the map finds the frame.
class BeforeShow : public QObject {
public:
    BeforeShow(QWidget* window, std::function<void()> shown, std::function<void()> framed)
        : window_(window), shown_(std::move(shown)), framed_(std::move(framed))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!window_ || !window_->isWindow())
            return false;
        if (watched == window_ && event->type() == QEvent::Show) {
            shown_();
            waitingForFrame_ = true;
            if (QWindow* handle = window_->windowHandle(); handle && handle != handle_) {
                handle_ = handle;
                handle->installEventFilter(this);
            }
        } else if (waitingForFrame_ && ((watched == window_ && event->type() == QEvent::Move)
                                        || (watched == handle_ && event->type() == QEvent::Expose))) {
            framedSoon();
        }
        return false;
    }

private:
    void framedSoon()
    {
        if (pending_)
            return;
        pending_ = true;
        // After the window system's own handling of the event.
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            if (!waitingForFrame_ || !window_ || !window_->isVisible() || window_->frameGeometry() == window_->geometry())
                return;   // not framed yet (or never: no window manager)
            waitingForFrame_ = false;
            framed_();
        });
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::function<void()> shown_;
    std::function<void()> framed_;
    bool waitingForFrame_ = false;
    bool pending_ = false;
};

// The inspector window: keys that none of its panels used go to the key receivers.
class InspectorChainWindow : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override { ModularWindow::forwardUnusedKey(this, event); }
    void keyReleaseEvent(QKeyEvent* event) override { ModularWindow::forwardUnusedKey(this, event); }
};

bool locked()
{
    return TheApplication::isLockScreenActive();
}

void redrawWindowsAndInspectors()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("PLRedrawWindowsNotification"));
    NotificationCenter::defaultCenter().post(QStringLiteral("PLRedrawInspectorsNotification"));
}

} // namespace

AppWindows::~AppWindows() = default;

bool AppWindows::windowLockFlag()
{
    return gWindowLock.load();
}

void AppWindows::setWindowLockFlag(bool on)
{
    gWindowLock.store(on);
}

void AppWindows::make(const QString& title, std::function<bool()> requestQuit)
{
    if (workspaceChainWindow_)
        return;
    // The workspace window is the main window: the workspace inspector under the menu bar.
    workspaceChainWindow_ = std::make_unique<WorkspaceWindow>(std::move(requestQuit));
    workspaceChainWindow_->setWindowTitle(title);
    workspaceWindow_ = workspaceChainWindow_.get();
    inspectorChainWindow_ = std::make_unique<InspectorChainWindow>();
    inspectorChainWindow_->setWindowTitle(QStringLiteral("Inspector"));
    inspectorChainWindow_->resize(340, 300);
    inspectorWindow_ = inspectorChainWindow_.get();
    inspectorShowFilter_ = std::make_unique<BeforeShow>(inspectorWindow_, [this] { placeInspectorForShow(); },
                                                        [this] { keepInspectorWholeOnScreen(); });
}

// Where the frame of a window shows most, and the area where a frame of that size lies whole there.
namespace {
QRect wholeIn(QRect frame)
{
    const QList<QRect> areas = screenAreas();
    QRect in = areas.value(0);
    const auto shown = [&](const QRect& s) { return s.intersected(frame).width() * s.intersected(frame).height(); };
    for (const QRect& s : areas)
        if (shown(s) > shown(in))
            in = s;
    if (in.isEmpty())
        return frame;
    frame.moveLeft(std::clamp(frame.left(), in.left(), std::max(in.left(), in.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), in.top(), std::max(in.top(), in.bottom() + 1 - frame.height())));
    return frame;
}
} // namespace

// Once the window manager has framed the inspector, a frame placed by a guess of it that sticks
// out of the screen comes whole onto it.
void AppWindows::keepInspectorWholeOnScreen()
{
    QWidget* w = inspectorWindow_;
    if (!w || !w->isVisible())
        return;
    const QRect frame = w->frameGeometry();
    if (frame == w->geometry())
        return;   // not framed yet
    const QRect whole = wholeIn(frame);
    if (whole.topLeft() == frame.topLeft())
        return;
    auto& chains = InspectorChainManager::mainManager();
    const bool byApp = chains.inspectorWindowWhereAppPutIt();
    placeContentAt(w, w->geometry().topLeft() + whole.topLeft() - frame.topLeft());
    chains.noteInspectorWindowPlaced(byApp);
}

// The inspector shows where the performer put it; where only the launch put it, on a free spot
// beside the windows up by now (the media bin, the output window, the layers' windows), and in
// every case with all of its frame, title bar included, inside the screen.
void AppWindows::placeInspectorForShow()
{
    QWidget* w = inspectorWindow_;
    const QRect area = screenAreas().value(0);
    if (!w || area.isEmpty())
        return;
    const QMargins m = frameMargins(w, workspaceWindow_);
    const QPoint content(m.left(), m.top());
    QRect frame(w->geometry().topLeft() - content, w->size().grownBy(m));
    const bool byApp = inspectorPlacedAt_ && *inspectorPlacedAt_ == w->geometry().topLeft();
    if (byApp)
        if (const auto at = DragTabViewController::freeSpotBesideOpenWindows(frame.size(), area, w))
            frame.moveTopLeft(*at);
    inspectorPlacedAt_.reset();
    placeContentAt(w, wholeIn(frame).topLeft() + content);
    if (byApp)
        InspectorChainManager::mainManager().noteInspectorWindowPlaced(true);
}

void AppWindows::setTitle(const QString& title)
{
    if (workspaceChainWindow_)
        workspaceChainWindow_->setWindowTitle(title);
}

void AppWindows::applyStoredWindowLock()
{
    if (!defaults().hasKey(QStringLiteral("windowLock")))
        return;
    setWindowLockFlag(defaults().boolForKey(QStringLiteral("windowLock")));
    redrawWindowsAndInspectors();
}

void AppWindows::showAtLaunch()
{
    // An installation keeps its windows hidden from the start.
    if (workspaceChainWindow_ && !defaults().boolForKey(kInstallationMode))
        workspaceChainWindow_->show();
}

void AppWindows::showWorkspaceWindow()
{
    if (workspaceWindow_ && !defaults().boolForKey(kInstallationMode))
        workspaceWindow_->show();
}

// Where the windows open before any stored frame moves them: inside the first screen, the
// workspace window near its top-left corner and the inspector window beside it, not over it.
void AppWindows::placeWindowsApart()
{
    const QRect area = screenAreas().value(0);
    if (area.isEmpty() || !workspaceWindow_)
        return;
    placeFrameAt(workspaceWindow_, area.topLeft() + QPoint(kWindowMargin, kWindowMargin));
    if (inspectorWindow_) {
        // The workspace panel may still widen its window: beside the wider of the two.
        const QRect ws = workspaceWindow_->frameGeometry();
        const QWidget* panel = WorkspaceInspector::mainInstance()->inspectorView();
        const int width = std::max(ws.width(), panel ? panel->width() + ws.width() - workspaceWindow_->width() : 0);
        // Already at that width, so that the windows opening next are placed beside it.
        if (width > ws.width())
            workspaceWindow_->resize(workspaceWindow_->width() + width - ws.width(), workspaceWindow_->height());
        placeFrameAt(inspectorWindow_, QPoint(ws.left() + width + kWindowMargin, ws.top()));
        keepOnScreen(inspectorWindow_);
        if (!inspectorWindow_->isVisible())
            inspectorPlacedAt_ = inspectorWindow_->geometry().topLeft();
        InspectorChainManager::mainManager().noteInspectorWindowPlaced(true);
    }
}

void AppWindows::placeOutputWindowApart(ProjCanvasWindowController& output)
{
    const auto window = output.window();
    const QRect area = screenAreas().value(0);
    if (!window || area.isEmpty())
        return;
    QRectF frame = window->displayFrame();   // y grows upward from the first screen's bottom
    const auto at = DragTabViewController::freeSpotBesideOpenWindows(frame.size().toSize(), area, nullptr);
    if (!at)
        return;
    frame.moveTopLeft(QPointF(at->x(), firstScreenHeight() - at->y() - frame.height()));
    window->setDisplayFrame(frame);
    launchPlacedOutputFrame() = frame;
}

void AppWindows::keepLaunchPlacedOutputOffWindows(std::function<ProjCanvasWindowController*()> output)
{
    if (gLaunchOutputKeeper || !launchPlacedOutputFrame() || !QCoreApplication::instance())
        return;
    gLaunchOutputKeeper = new LaunchOutputKeeper(std::move(output));
    gLaunchOutputKeeper->setParent(QCoreApplication::instance());
}

void AppWindows::moveLaunchPlacedOutputOffWindowsUp(ProjCanvasWindowController& output)
{
    const auto window = output.window();
    const QRect area = screenAreas().value(0);
    auto& placed = launchPlacedOutputFrame();
    // Stored or moved by the performer since: that place wins.
    if (!window || area.isEmpty() || !placed || output.hasStoredFrame() || window->displayFrame() != *placed)
        return;
    QRectF frame = *placed;
    const QPoint topLeft(int(std::lround(frame.x())), int(std::lround(firstScreenHeight() - frame.y() - frame.height())));
    // The live copies of this window: their own frames are no obstacle to where it may go.
    QList<std::shared_ptr<CanvasWindowPtr>> lives;
    QList<QRect> own;
    for (const auto& display : CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy())
        for (const auto& live : display ? display->windowArray().lockCreateArrayCopy() : QList<std::shared_ptr<CanvasWindowPtr>>())
            if (live && live->displayFrame() == frame) {
                lives.append(live);
                if (const CanvasWindow* w = live->window())
                    own.append(w->frameGeometry());
            }
    const QRect at(topLeft, frame.size().toSize());
    QList<QRect> taken;
    for (const QRect& r : DragTabViewController::windowFramesUp(area, nullptr))
        if (!own.contains(r))
            taken.append(r);
    // A window grown to within the margin counts too: the launch placed the output apart from the
    // windows, and which of them had grown by then would otherwise decide where it opens.
    if (ModWinGeometry::keepsApart(at, taken, DragTabViewController::kWindowMargin))
        return;   // its place is still its own
    const auto spot = ModWinGeometry::firstFreeSpot(at.size(), area, taken, DragTabViewController::kWindowMargin);
    if (!spot)
        return;
    frame.moveTopLeft(QPointF(spot->x(), firstScreenHeight() - spot->y() - frame.height()));
    // Moved as a resize moves it, without the performer's place being stored: the open windows
    // go with the mode's own, and clicks map to the canvas from where they now are.
    lives.append(window);
    for (const auto& w : lives) {
        w->setDisplayFrame(frame);
        w->setDisplayToCanvasTransform(COM_PALUND_PLOPENSOURCE_PLSizingTool::inverseTransformThatFitsRect(
            w->sourceRect(), w->displayFrame(), int(w->canvasSizingMode())));
    }
    placed = window->displayFrame();
}

void AppWindows::moveNewWindowsOffWindowsUp()
{
    for (DragTabWindow* window : DragTabWindow::allWindows())
        for (const auto& tab : window->controllers())
            if (tab && tab->moveOffWindowsUp())
                break;   // the window went with the tab that moved it
}

void AppWindows::restoreWindowsAtLaunch()
{
    if (defaults().boolForKey(kInstallationMode)) {
        if (inspectorWindow_)
            inspectorWindow_->hide();
        if (workspaceWindow_)
            workspaceWindow_->hide();
        // Hidden and never placed, they keep the positions stored before.
        restoreWindowPositions(false);
    } else {
        // Placed now that the workspace window has its launch size; stored frames win.
        placeWindowsApart();
        restoreWindowPositions(true);
    }
}

void AppWindows::restoreWindowPositions(bool place)
{
    const double screenHeight = firstScreenHeight();
    const std::pair<const QString*, QWidget*> windows[] = {{&kWorkspaceWindowKey, workspaceWindow_},
                                                           {&kInspectorWindowKey, inspectorWindow_}};
    for (const auto& [key, window] : windows) {
        const QString text = defaults().stringForKey(*key);
        if (!window || text.isNull())
            continue;
        const std::optional<QRectF> stored = PLRectString::toRect(text);
        if (!stored) {
            PLLog("ERR: %s - unusable window position \"%s\" under %s", __func__, qPrintable(text), qPrintable(*key));
            continue;
        }
        if (place) {
            // A frame stored on a screen that is gone comes whole onto one that is there: a shown
            // window by the larger of its size and the stored one, a hidden one (whose size means
            // nothing yet) by the size it was stored with.
            const QMargins m = frameMargins(window, workspaceWindow_);
            const QPoint at = WindowPositions::restoredTopLeft(*stored, screenHeight);
            QSize size(int(std::lround(std::clamp(stored->width(), 0.0, 100000.0))),
                       int(std::lround(std::clamp(stored->height(), 0.0, 100000.0))));
            if (window->isVisible() || size.isEmpty())
                size = size.expandedTo(window->size());
            const QRect frame(at - QPoint(m.left(), m.top()), size.grownBy(m));
            placeContentAt(window, WindowPositions::ontoNearestScreen(frame, screenAreas()) + QPoint(m.left(), m.top()));
        }
        restored_.insert(*key, WindowPositions::Restored{*stored, window->geometry().topLeft()});
        if (window == inspectorWindow_) {
            inspectorPlacedAt_.reset();
            InspectorChainManager::mainManager().noteInspectorWindowPlaced(false);
        }
    }
}

void AppWindows::saveWindowPositions()
{
    const double screenHeight = firstScreenHeight();
    const std::pair<const QString*, QWidget*> windows[] = {{&kWorkspaceWindowKey, workspaceWindow_},
                                                           {&kInspectorWindowKey, inspectorWindow_}};
    for (const auto& [key, window] : windows) {
        // A window this build does not have keeps the position saved by one that had it.
        if (!window)
            continue;
        const auto restored = restored_.constFind(*key);
        // A window never shown may have no size yet: what it would show at.
        const QSize size = window->size().isEmpty() ? window->sizeHint() : window->size();
        // The content's rectangle, as it is put back: the window manager's frame around it may
        // differ from one launch (or desktop) to the next.
        const QRectF stored = WindowPositions::frameToStore(
            window->geometry(), window->isVisible(), window->geometry().topLeft(), screenHeight,
            restored == restored_.constEnd() ? std::nullopt : std::optional<WindowPositions::Restored>(*restored), size);
        // A window that never had a size has no frame worth keeping.
        if (stored.width() < 1 || stored.height() < 1)
            continue;
        defaults().setObject(PLRectString::fromRect(stored), *key);
    }
    defaults().synchronize();
}

void AppWindows::workspaceManagerUsed()
{
    if (locked() || !workspaceChainWindow_)
        return;
    QWidget* w = workspaceChainWindow_.get();
    auto& chains = InspectorChainManager::mainManager();
    // The window holds the only menu bar: the command folds its workspace away and keeps the
    // bar up, and a second choice unfolds it.
    if (w->isVisible() && chains.workspaceChainShown()) {
        chains.setWorkspaceChainShown(false);
        return;
    }
    chains.setWorkspaceChainShown(true);
    w->show();
    w->raise();
    w->activateWindow();
    keepOnScreen(w);
}

void AppWindows::inspectorUsed()
{
    if (locked() || !inspectorWindow_)
        return;
    QWidget* w = inspectorWindow_;
    if (w->isVisible()) {
        InspectorChainManager::mainManager().setInspectorChainWindowClosedAutomatically(false);
        w->hide();
        return;
    }
    w->show();
    w->raise();
    w->activateWindow();
    keepOnScreen(w);
}

void AppWindows::lockWindowsUsed(bool on)
{
    if (locked())
        return;
    setWindowLockFlag(on);
    defaults().setBool(on, QStringLiteral("windowLock"));
    defaults().synchronize();
    redrawWindowsAndInspectors();
}
