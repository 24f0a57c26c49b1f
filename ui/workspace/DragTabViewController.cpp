/*
 * Holds one tab's content view with its title, sizes and last window frame, and carries it between
 * windows and snapshots. Opening picks a frame from a given point, the stored frame or a free
 * spot, in that order, then uses a window found for that frame or makes one. fieldLock_ guards the
 * title, sizes and stored frame, so threads can share them. Title changes, the tab-select receiver
 * and teardown hand their window work to main, with weak pointers for what may be gone by then.
 * prepareToBeDeleted cuts these ties and does its work once.
 */
#include "ui/workspace/DragTabViewController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/workspace/DragTabDestView.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/windows/ModWinGeometry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// The tab-select receiver's delegate: a press selects the controller's tab on main.
class DragTabViewController::ReceiverLink : public BoolReceiverDelegateProtocol {
public:
    explicit ReceiverLink(DragTabViewController* owner) : owner_(owner) {}
    // Takes the same lock as select(), so once this returns no callback can still be reading
    // owner_.
    void detach()
    {
        std::lock_guard<std::mutex> lock(lock_);
        owner_ = nullptr;
    }
    void boolReceiverValueReceived(BoolNodeReceiver*, bool value) override
    {
        if (value)
            select();
    }
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { select(); }

private:
    void select()
    {
        std::weak_ptr<DragTabViewController> weak;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (!owner_)
                return;
            weak = owner_->weak_from_this();
        }
        // The hop comes after the lock is released, so selecting never runs under it. A weak
        // pointer goes along because the controller may be gone when main gets to it.
        runOnMain([weak] {
            if (auto c = weak.lock())
                c->selectMyWindowTab();
        });
    }

    std::mutex lock_;
    DragTabViewController* owner_;   // non-owning: cleared by the owner's teardown
};

DragTabViewController::DragTabViewController()
    : receiverLink_(std::make_shared<ReceiverLink>(this)),
      tabSpriteReceiver_(BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false))
{
    // The receiver is given a weak pointer, so receiverLink_ is what keeps the link alive.
    tabSpriteReceiver_->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(receiverLink_));
}

DragTabViewController::~DragTabViewController()
{
    // The class is named outright because a virtual call made in a destructor no longer reaches
    // derived overrides.
    if (!deleted())
        DragTabViewController::prepareToBeDeleted();
    // The last owner may let go on another thread; widgets die on main.
    if (QWidget* view = contentView_.data()) {
        if (isMainThread())
            delete view;
        else
            view->deleteLater();
    }
}

void DragTabViewController::classSetUp() {}

QString DragTabViewController::description() const
{
    return QStringLiteral("<DTViewCtrlr: %1, %2>").arg(controllerTabTitle()).arg(desiredIndex());
}

// Takes the view over: the old one is deleted here, the last one by the destructor. Both sizes are
// reset from the new view, so other sizes have to be set afterwards; with a null view they become
// the invalid QSizeF of -1 by -1.
void DragTabViewController::setContentView(QWidget* view)
{
    if (contentView_ == view)
        return;
    delete contentView_.data();
    contentView_ = view;
    const QSizeF size = view ? QSizeF(view->size()) : QSizeF();
    std::lock_guard<std::mutex> lock(fieldLock_);
    minViewSize_ = size;
    defaultViewSize_ = size;
}

QSizeF DragTabViewController::minViewSize() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return minViewSize_;
}

void DragTabViewController::setMinViewSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    std::lock_guard<std::mutex> lock(fieldLock_);
    minViewSize_ = size;
}

QSizeF DragTabViewController::defaultViewSize() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return defaultViewSize_;
}

void DragTabViewController::setDefaultViewSize(const QSizeF& size)
{
    // NaN or infinity would run through the frame sums that start from this size, up to the
    // conversion to int, so such a size is dropped and the former one kept.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    std::lock_guard<std::mutex> lock(fieldLock_);
    defaultViewSize_ = size;
}

QString DragTabViewController::controllerTabTitle() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return controllerTabTitle_;
}

void DragTabViewController::setControllerTabTitle(const QString& title)
{
    {
        // The lock ends before the hop to main: the getter takes the same non-recursive mutex, so
        // reading the title back while it is held would hang.
        std::lock_guard<std::mutex> lock(fieldLock_);
        controllerTabTitle_ = title;
    }
    std::weak_ptr<DragTabViewController> weak = weak_from_this();
    runOnMain(
        [weak] {
            auto c = weak.lock();
            if (!c)
                return;
            if (DragTabWindow* w = c->dragTabWindow()) {
                if (w->tabView())
                    w->tabView()->setSpritesNeedUpdate();
                w->updateMinControllerSize();   // room for the new title
                if (w->selectedController() == c)
                    w->setTitle(c->controllerWindowTitle());
            }
        },
        true);
}

int DragTabViewController::desiredIndexCompare(const DragTabViewController* other) const
{
    // With nothing to compare to, this controller sorts first.
    if (!other)
        return -1;
    const qint32 a = desiredIndex(), b = other->desiredIndex();
    return a < b ? -1 : (a > b ? 1 : 0);
}

QVariantMap DragTabViewController::lastWinFrameSnap() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return lastWinFrameSnap_;
}

void DragTabViewController::setLastWinFrameSnap(const QVariantMap& snap)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    lastWinFrameSnap_ = snap;
}

DragTabWindow* DragTabViewController::dragTabWindow() const
{
    return dragTabWindow_.data();
}

void DragTabViewController::setDragTabWindow(DragTabWindow* window)
{
    dragTabWindow_ = window;
}

void DragTabViewController::selectMyWindowTab()
{
    if (deleted())
        return;
    if (DragTabWindow* w = dragTabWindow())
        w->selectController(this);
}

void DragTabViewController::openInNewWindow()
{
    openInNewWindowFromEventCoords(std::nullopt);
}

namespace {
// Halves away from zero; a negative size flips into a positive one.
QRect roundedFrame(QRectF f)
{
    // A width of -100 at x 200 becomes a width of 100 at x 100.
    f = f.normalized();
    return QRect(int(std::round(f.x())), int(std::round(f.y())), int(std::round(f.width())), int(std::round(f.height())));
}

constexpr int kNewWindowMargin = DragTabViewController::kWindowMargin;

QRect primaryArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
}

// The windows a new one keeps apart from: dialogs, menus and the overlays that take no input pass.
bool keepsItsPlace(Qt::WindowFlags flags)
{
    if (flags & Qt::WindowTransparentForInput)
        return false;
    // Window types are values inside the mask, not separate bits: Qt::Tool contains the bits of
    // Qt::Dialog and Qt::Popup, so testing those bits would shut out tool windows, which count
    // here.
    switch (flags & Qt::WindowType_Mask) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
        return false;
    default:
        return true;
    }
}

bool keepsItsPlace(const QWidget* w)
{
    return w->isVisible() && w->isWindow() && !w->isModal() && !w->testAttribute(Qt::WA_TransparentForMouseEvents)
           && keepsItsPlace(w->windowFlags());
}

bool keepsItsPlace(const QWindow* w)
{
    return w->isVisible() && w->modality() == Qt::NonModal && keepsItsPlace(w->flags());
}

// The frames of the windows up that keep their place, but `self` and any covering the area.
QList<QRect> framesUp(const QRect& area, const QWidget* self, bool outputsOnly = false)
{
    QList<QRect> taken;
    auto take = [&](const QRect& frame) {
        // A window over the whole area would leave no free spot at all, so it is not counted.
        if (!frame.contains(area))
            taken.append(frame);
    };
    QList<const QWindow*> ofWidgets;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        // Handles are noted even for widgets left out below; otherwise the second loop would meet
        // the same window as a bare QWindow and could count it after all.
        if (const QWindow* handle = other->windowHandle())
            ofWidgets.append(handle);
        if (!outputsOnly && other != self && keepsItsPlace(other))
            take(other->frameGeometry());
    }
    // The output windows are bare windows, no widgets: a workspace window opened over one would
    // hide the show, and stay over it when a project that keeps its place is opened again.
    for (const QWindow* other : QGuiApplication::topLevelWindows())
        if (!ofWidgets.contains(other) && keepsItsPlace(other))
            take(other->frameGeometry());
    return taken;
}

} // namespace

std::optional<QPoint> DragTabViewController::freeSpotBesideOpenWindows(const QSize& size, const QRect& area,
                                                                      const QWidget* self)
{
    return ModWinGeometry::firstFreeSpot(size, area, framesUp(area, self), kNewWindowMargin);
}

QList<QRect> DragTabViewController::windowFramesUp(const QRect& area, const QWidget* self, bool outputsOnly)
{
    return framesUp(area, self, outputsOnly);
}

namespace {

// Onto the primary screen when it meets no screen, or always while windows stay on it.
QRect validatedFrame(QRect f)
{
    bool onScreen = false;
    for (QScreen* s : QGuiApplication::screens())
        onScreen = onScreen || s->geometry().intersects(f);
    // A setting that was never stored counts as on, so windows are kept on the primary screen
    // until the key holds false.
    const bool lock = !UserDefaults::standardUserDefaults().hasKey(QStringLiteral("lockWindowsToMainScreen"))
                      || UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("lockWindowsToMainScreen"));
    if (onScreen && !lock)
        return f;
    const QRect a = primaryArea();
    // On an area from 0 and 1920 wide, a frame 2000 wide would put the upper bound at -80. The
    // inner max lifts it to 0, as std::clamp needs its bounds in order, and the frame starts at
    // the left edge.
    f.moveLeft(std::clamp(f.left(), a.left(), std::max(a.left(), a.right() + 1 - f.width())));
    f.moveTop(std::clamp(f.top(), a.top(), std::max(a.top(), a.bottom() + 1 - f.height())));
    return f;
}
} // namespace

// The window opens away from the nearer screen edges: from a point in the right half it extends to
// the left, from one in the upper half downwards. At (1500, 200) on a 1920 by 1080 area that
// starts at 0, a 600 by 400 window gets x 900 and y 200; with no inspector in the way, the last
// shift of 50 makes it x 850.
QRect DragTabViewController::calculateWindowFrameWithStartingPoint(const QPointF& p) const
{
    QSizeF size;
    if (const QRect last = DragTabWindow::frameFromSnapshot(lastWinFrameSnap()); !last.isEmpty())
        size = last.size();
    else
        size = defaultViewSize() + QSizeF(10, 34);
    const double W = size.width(), H = size.height();
    QScreen* screen = QGuiApplication::screenAt(p.toPoint());
    // A point on no screen gives no half to choose by, so the window is centred on the primary
    // one.
    if (!screen) {
        const QRect g = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1280, 720);
        return roundedFrame(QRectF(g.x() + g.width() / 2.0 - W / 2, g.y() + g.height() / 2.0 - H / 2, W, H));
    }
    const QRect a = screen->availableGeometry();
    const bool upper = p.y() <= a.y() + a.height() / 2.0;   // Qt's y grows downward
    const bool right = p.x() >= a.x() + a.width() / 2.0;
    QRectF f(right ? p.x() - W : p.x(), upper ? p.y() : p.y() - H, W, H);
    // Off the two floating inspector windows, which would stay over it: the workspace window at
    // least 600 high, the inspector's top 500, each from its top edge.
    auto& chains = InspectorChainManager::mainManager();
    const auto frameOf = [](const QWidget* w, int minHeight, int height) {
        if (!w)
            return QRectF();
        const QRect r = w->frameGeometry();
        return QRectF(r.x(), r.y(), r.width(), height > 0 ? height : std::max(r.height(), minHeight));
    };
    // Each round moves the frame by the width of the overlap, in one direction only, so it ends
    // once the frame is clear. Moving left, a frame 600 wide at 900 against a window from 800 to
    // 1000 goes to 800, 600, 400 and then 200. A missing window gives an empty rectangle, which
    // overlaps nothing.
    for (const QRectF& avoid : {frameOf(chains.workspaceChainWindow(), 600, 0), frameOf(chains.inspectorChainWindow(), 0, 500)})
        for (QRectF meet = f.intersected(avoid); meet.width() > 0 && meet.height() > 0; meet = f.intersected(avoid))
            f.translate(right ? -meet.width() : meet.width(), 0);
    f.translate(right ? -50 : 50, 0);
    return roundedFrame(f);
}

void DragTabViewController::openInNewWindowFromEventCoords(const std::optional<QPointF>& screenPoint)
{
    if (deleted() || dragTabWindow())
        return;
    const QRect a = primaryArea();
    const QPointF centre(a.x() + a.width() / 2.0, a.y() + a.height() / 2.0);
    QRect frame;
    bool placed = false;
    if (screenPoint) {
        frame = calculateWindowFrameWithStartingPoint(*screenPoint);
    } else if (const QRect last = DragTabWindow::frameFromSnapshot(lastWinFrameSnap()); !last.isEmpty()) {
        frame = last;
    } else {
        const QSizeF size = defaultViewSize() + QSizeF(10, 34);
        // A default view of 400 by 300 makes a 410 by 334 window, whose corner lands at (755, 373)
        // on a 1920 by 1080 area that starts at 0.
        frame = roundedFrame(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()));
        // Nothing stored: beside the windows already up rather than over them.
        if (const auto at = freeSpotBesideOpenWindows(frame.size(), a, nullptr))
            frame.moveTopLeft(*at);
        // Marks a place nobody chose, which placeWindowApart and moveOffWindowsUp may change
        // later.
        placed = true;
    }
    frame = validatedFrame(frame);
    DragTabWindow* w = DragTabWindow::findWindowMatchingFrame(frame);
    if (!w)
        w = DragTabWindow::createWithFrame(frame);
    if (!w)
        return;
    w->setGeometry(frame);
    // shared_from_this() throws unless a shared_ptr already owns the controller, so this cannot be
    // called from a constructor.
    w->addController(shared_from_this());
    w->selectController(this);
    // In front, without taking the keyboard.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    w->raise();
    // Read back after show(), since the window's limits or the window system may have changed the
    // frame. An empty one means the place was chosen and must stay.
    freeSpotFrame_ = placed ? w->geometry() : QRect();
}

// Moves the window as long as it still stands where it was last put automatically. Only the
// top-left corner is compared, so resizing does not end this.
bool DragTabViewController::placeWindowApart()
{
    DragTabWindow* w = dragTabWindow();
    // A stored frame, a layout or the user moved it since: that place wins.
    if (deleted() || !w || freeSpotFrame_.isEmpty() || w->geometry().topLeft() != freeSpotFrame_.topLeft())
        return false;
    const auto at = freeSpotBesideOpenWindows(w->frameGeometry().size(), primaryArea(), w);
    if (!at)
        return false;
    // The spot is meant for the outer frame, title bar included, so any difference between pos()
    // and the frame's corner is carried over.
    w->move(*at + w->pos() - w->frameGeometry().topLeft());
    freeSpotFrame_ = w->geometry();
    return true;
}

// Moves only when another window overlaps this one; a window merely close by is left alone,
// although the search for a spot keeps a margin.
bool DragTabViewController::moveOffWindowsUp()
{
    DragTabWindow* w = dragTabWindow();
    if (deleted() || !w || freeSpotFrame_.isEmpty() || w->geometry().topLeft() != freeSpotFrame_.topLeft())
        return false;
    const QRect frame = w->frameGeometry();
    const QList<QRect> up = framesUp(primaryArea(), w);
    if (std::none_of(up.begin(), up.end(), [&](const QRect& r) { return r.intersects(frame); }))
        return false;   // its place is still its own
    return placeWindowApart();
}

void DragTabViewController::setTabSpriteReceiverDescription(const QString& description)
{
    if (tabSpriteReceiver_)
        tabSpriteReceiver_->setReceiverDescription(QStringLiteral("%1 -> Window Tab").arg(description));
}

// Flags and the receiver are written only when they differ from the default, and loadSnapshot
// reads their absence as that default. Without a window there is no "wind" entry, and loading such
// a snapshot with RestWin set takes the controller out of its window.
QVariantMap DragTabViewController::createSnapshot()
{
    QVariantMap snap;
    if (restoreWin())
        snap.insert(QStringLiteral("RestWin"), true);
    if (restoreContent())
        snap.insert(QStringLiteral("RestContent"), true);
    const QVariantMap last = lastWinFrameSnap();
    if (!last.isEmpty())
        snap.insert(QStringLiteral("lastWinFrameSnap"), last);
    if (DragTabWindow* w = dragTabWindow()) {
        snap.insert(QStringLiteral("wind"), w->createSnapshot());
        snap.insert(QStringLiteral("tbIndx"), w->indexOfController(this));
        if (tabSpriteReceiver_ && !tabSpriteReceiver_->defaultState())
            snap.insert(QStringLiteral("tabSnap"), tabSpriteReceiver_->createSnapshot());
        if (w->selectedController().get() == this)
            snap.insert(QStringLiteral("tbSlctd"), true);
    }
    return snap;
}

void DragTabViewController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Read first, as the window step below compares against it. A value outside -1 to 10000 is
    // refused and the former index stays.
    if (const auto index = PLSnapshotValue::integer(snapshot.value(QStringLiteral("tbIndx")), -1, 10000))
        setDesiredIndex(qint32(*index));
    setRestoreWin(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("RestWin"))).value_or(false));
    setRestoreContent(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("RestContent"))).value_or(false));
    const QVariant windValue = snapshot.value(QStringLiteral("wind"));
    // The stored frame comes from the first source that fits: its own entry, the older rectangle,
    // then the window's entry. With none of them it is cleared, so no frame from an earlier load
    // lingers.
    if (snapshot.value(QStringLiteral("lastWinFrameSnap")).typeId() == QMetaType::QVariantMap) {
        setLastWinFrameSnap(snapshot.value(QStringLiteral("lastWinFrameSnap")).toMap());
    } else if (const auto r = PLSnapshotValue::rect(snapshot.value(QStringLiteral("lastWinFrame")))) {
        // Older snapshots: a bottom-left screen rectangle; ours are top-left below the menu bar.
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect g = screen ? screen->geometry() : QRect(0, 0, 1280, 720);
        const QRect a = screen ? screen->availableGeometry() : g;
        // On a screen 1080 high, starting at 0 with 25 taken at the top, a rectangle at y 200 and
        // 300 high ends 500 above the bottom: top is 1080 - 500 = 580, and 555 once measured from
        // the available area.
        const double top = (g.y() + g.height()) - (r->y() + r->height());   // distance below the screen top
        const QRectF tl(r->x() - a.x(), top - (a.y() - g.y()), r->width(), r->height());
        setLastWinFrameSnap({{QStringLiteral("tlFrm"), DragTabWindow::rectString(tl.toRect())}});
    } else if (windValue.typeId() == QMetaType::QVariantMap && windValue.toMap().contains(QStringLiteral("tlFrm"))) {
        setLastWinFrameSnap(windValue.toMap());
    } else {
        setLastWinFrameSnap({});
    }
    // RestWin comes from this same snapshot. Without it the frame is still remembered for the next
    // opening, but the receiver and the windows stay as they are.
    if (!restoreWin())
        return;
    if (tabSpriteReceiver_) {
        if (snapshot.value(QStringLiteral("tabSnap")).typeId() == QMetaType::QVariantMap)
            tabSpriteReceiver_->loadSnapshot(snapshot.value(QStringLiteral("tabSnap")).toMap(), false);
        else
            tabSpriteReceiver_->resetToDefault();
    }
    // Off main, the fields and the receiver are restored all the same, but the tab does not move.
    if (!isMainThread())
        return;   // windows are placed on main only
    const QVariant wind = snapshot.value(QStringLiteral("wind"));
    if (wind.typeId() == QMetaType::QVariantMap) {
        DragTabWindow* found = DragTabWindow::findWindowMatchingSnapshot(wind.toMap());
        if (!found) {
            PLLog("\t\tERR: couldn't find matching window (wasnt created), %s", "-[DragTabViewController loadSnapshot:]");
            return;
        }
        DragTabWindow* current = dragTabWindow();
        if (found == current) {
            if (current->indexOfController(this) != desiredIndex())
                current->sortControllers();
        } else {
            // Leaves the old window before joining the new one, so that two windows do not list
            // the controller at once.
            if (current)
                current->removeController(this, false, false);
            found->addController(shared_from_this(), false);
        }
        if (PLSnapshotValue::boolean(snapshot.value(QStringLiteral("tbSlctd"))).value_or(false))
            found->selectController(this);
    } else if (DragTabWindow* current = dragTabWindow()) {
        current->removeController(this, false, false);
        postCloseWindowCallback();
    }
}

void DragTabViewController::showInWorkspaceInspector(WorkspaceInspector& inspector)
{
    inspector.makeVisibleAndShowTab(WorkspaceInspector::PluginsTab);
}

void DragTabViewController::prepareToBeDeleted()
{
    // The exchange lets one caller through even when several threads arrive together.
    if (deleted_.exchange(true))
        return;
    // Detached first, so a press arriving during the rest of the teardown finds no owner.
    receiverLink_->detach();
    if (tabSpriteReceiver_)
        tabSpriteReceiver_->prepareToBeDeleted();
    if (isMainThread()) {
        if (DragTabWindow* w = dragTabWindow())
            w->removeController(this);
        return;
    }
    // The window may only be touched on main; it drops controllers that are gone or deleted.
    QPointer<DragTabWindow> w = dragTabWindow_;
    // Captures the window and not the controller, which may be gone by the time this runs, as when
    // the destructor made the call.
    runOnMain([w] {
        if (w)
            w->sortControllers();
    });
}
