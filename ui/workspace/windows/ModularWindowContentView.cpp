/*
 * Draws the window's frame parts as sprites and turns drags on them into new window frames. A
 * press builds a process object with the windows involved, each drag step uses it to snap and
 * place the window, and the release drops it. New frames go out through ModularWindow::setFrame;
 * the resulting resize lays the sprites out again. Views find their neighbours through a shared
 * registry, which they enter at construction and leave in prepareToBeDeleted. Screen geometry is
 * shared by all views, cached behind a lock and refreshed when the screens change. Collapsing
 * shrinks the window but not the view, so layout goes by visibleBounds and not by the widget's
 * size.
 */
#include "ui/workspace/windows/ModularWindowContentView.h"

#include "app/services/TheApplication.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/additions/PLSafeString.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/windows/ModWinGeometry.h"
#include "ui/workspace/windows/ModularWindow.h"
#include "ui/workspace/windows/WindowUXProcessObject.h"
#include "ui/workspace/windows/WindowsSeams.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <atomic>
#include <mutex>

using namespace ModWinGeometry;

namespace {

// Holds bare pointers, so a view has to take itself out before it is destroyed. The list is built
// on first use, which avoids any dependence on static initialisation order.
MutLockArray<ModularWindowContentView*>& registry()
{
    static MutLockArray<ModularWindowContentView*> views;
    return views;
}

// The three values are written together under the lock, but each getter locks for itself: two
// getter calls in a row may see values from before and after a screen change.
struct ScreenGeometry {
    std::mutex lock;
    double menuBarHeight = 0;
    QRectF mainScreen;
    QRectF viable;
};

ScreenGeometry& screenGeo()
{
    static ScreenGeometry g;
    return g;
}

std::atomic<bool> gLockToMainScreen{true};

// Class set-up, once: the flag from its default, the screen geometry and its observers.
void classSetUp()
{
    static std::once_flag once;
    // screenChangeNotification runs inside this call, so it must not call classSetUp itself:
    // entering call_once again on the same flag from within would deadlock.
    std::call_once(once, [] {
        UserDefaults& d = UserDefaults::standardUserDefaults();
        // Without a stored value the lock keeps its initial state, which is on.
        if (d.objectForKey(QStringLiteral("lockWindowsToMainScreen")).isValid())
            gLockToMainScreen.store(d.boolForKey(QStringLiteral("lockWindowsToMainScreen")));
        ModularWindowContentView::screenChangeNotification();
        // This is not repeated, so the observers exist only if the application object was there at
        // the first call.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            auto watch = [](QScreen* s) {
                QObject::connect(s, &QScreen::geometryChanged, [] { ModularWindowContentView::screenChangeNotification(); });
                QObject::connect(s, &QScreen::availableGeometryChanged,
                                 [] { ModularWindowContentView::screenChangeNotification(); });
            };
            for (QScreen* s : QGuiApplication::screens())
                watch(s);
            // A screen plugged in later needs its own geometry observers as well as an immediate
            // refresh.
            QObject::connect(app, &QGuiApplication::screenAdded, [watch](QScreen* s) {
                watch(s);
                ModularWindowContentView::screenChangeNotification();
            });
            QObject::connect(app, &QGuiApplication::screenRemoved, [] { ModularWindowContentView::screenChangeNotification(); });
            QObject::connect(app, &QGuiApplication::primaryScreenChanged,
                             [] { ModularWindowContentView::screenChangeNotification(); });
        }
    });
}

const QString kUnlocked = QStringLiteral("unlocked");

// Accepts just a value stored as a QColor. A string such as "red" could be converted by QVariant,
// but it fails the type check and gives an invalid colour, as a missing key does; callers test
// isValid() before painting.
QColor colorIn(const QVariantMap& dict, const char* key)
{
    const QVariant v = dict.value(QLatin1String(key));
    return v.canConvert<QColor>() && v.metaType().id() == QMetaType::QColor ? v.value<QColor>() : QColor();
}

} // namespace

// ---- class level

QVariantMap& ModularWindowContentView::_windowColorDict()
{
    return ThemeColorStore::windowColorDict();
}

QRectF ModularWindowContentView::mainScreenFrame()
{
    classSetUp();
    std::lock_guard g(screenGeo().lock);
    return screenGeo().mainScreen;
}

QRectF ModularWindowContentView::viableMainScreenFrame()
{
    classSetUp();
    std::lock_guard g(screenGeo().lock);
    return screenGeo().viable;
}

double ModularWindowContentView::menuBarHeight()
{
    classSetUp();
    std::lock_guard g(screenGeo().lock);
    return screenGeo().menuBarHeight;
}

QRectF ModularWindowContentView::moveRectSoWithinRect(const QRectF& rect, const QRectF& bounds)
{
    return ModWinGeometry::moveRectSoWithinRect(rect, bounds);
}

QRectF ModularWindowContentView::moveRectSoWithinMainScreen(const QRectF& rect)
{
    return moveRectSoWithinRect(rect, viableMainScreenFrame());
}

void ModularWindowContentView::screenChangeNotification()
{
    // No menu bar of our own on this platform: what the desktop keeps at the top of the main
    // screen (its panel) stands for it.
    QRectF screen, available;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QScreen* main = QGuiApplication::primaryScreen();
        // Some set-ups name no primary screen; the first one listed then stands in.
        if (!main && !screens.isEmpty())
            main = screens.first();
        if (main) {
            screen = main->geometry();
            available = main->availableGeometry();
        }
    }
    // A main screen of 1920 x 1080 at (0, 0) whose available area starts at y = 30 gives a height
    // of 30 and a viable frame of (0, 30, 1920, 1050). Space kept at the sides or the bottom is
    // not taken off.
    const double menuBar = screen.isEmpty() ? 0.0 : std::max(0.0, available.top() - screen.top());
    // The screens are queried before the lock is taken, so readers wait just for the three
    // assignments.
    std::lock_guard g(screenGeo().lock);
    screenGeo().menuBarHeight = menuBar;
    screenGeo().mainScreen = screen;
    screenGeo().viable = screen.isEmpty() ? QRectF()
                                         : QRectF(screen.x(), screen.y() + menuBar, screen.width(), screen.height() - menuBar);
}

bool ModularWindowContentView::lockWindowsToMainScreen()
{
    classSetUp();
    return gLockToMainScreen.load();
}

void ModularWindowContentView::setLockWindowsToMainScreen(bool on)
{
    classSetUp();
    gLockToMainScreen.store(on);
}

bool ModularWindowContentView::windowLockFlag()
{
    // When the seam has no answer, windows count as unlocked.
    return WindowsSeams::windowLockFlag().value_or(false);
}

QList<ModularWindowContentView*> ModularWindowContentView::registeredViews()
{
    // Callers get a copy and can walk it without the lock. It holds bare pointers and does not
    // follow later changes, so use it at once and don't store it.
    return registry().lockCreateArrayCopy();
}

// ---- instance

ModularWindowContentView::ModularWindowContentView(QWidget* parent) : PLSpriteView(parent)
{
    classSetUp();
    screenChangeNotification();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Both start from the size the widget has at construction, before the window stretches it.
    // Resize drags pass minSize_ on as the lower limit.
    minSize_ = expandedSize_ = QSizeF(size());

    const auto m = spriteManager();
    auto make = [&](auto draw, bool withAction, bool resize) {
        // The 1 x 1 rectangle is a placeholder; updateSprites at the end of the constructor sets
        // the real ones.
        SpritePtr s = m->makeNewSpriteAtBottomForRect(QRectF(1, 1, 1, 1));
        // The callbacks hold a bare `this`. The draw and action methods therefore check deleted()
        // before they paint or act, and a new one should do the same.
        s->setDrawCallback([this, draw](PLSprite& sp, QPainter& p) { (this->*draw)(sp, p); });
        if (withAction) {
            if (resize)
                s->setActionCallback([this](PLSprite& sp) { resizeSpriteAction(sp); });
            else
                s->setActionCallback([this](PLSprite& sp) { moveSpriteAction(sp); });
        }
        return s;
    };
    using V = ModularWindowContentView;
    // The handle and the left, right and bottom borders resize the window, both title bars move
    // it, and the top border has no action. resizeSpriteAction tells the edges apart by comparing
    // with these members.
    resizeHandleSprite_ = make(&V::drawResizeHandleSprite, true, true);
    leftBorderSprite_ = make(&V::drawBorderSprite, true, true);
    rightBorderSprite_ = make(&V::drawBorderSprite, true, true);
    bottomBorderSprite_ = make(&V::drawBorderSprite, true, true);
    topBorderSprite_ = make(&V::drawBorderSprite, false, false);
    bottomTitleBarSprite_ = make(&V::drawBorderSprite, true, false);
    titleBarSprite_ = make(&V::drawTitleBarSprite, true, false);

    titleString_ = PLSafeString::createWithString(QString());
    // Placeholder text; resizeEvent replaces it with the current size.
    sizeString_ = PLSafeString::createWithString(QStringLiteral("asdf"));
    const QVariantMap attrs = relevantColorDict().value(QStringLiteral("ModWindowColorTitleAttribs")).toMap();
    if (!attrs.isEmpty()) {
        titleString_->setFontAttributes(attrs);
        sizeString_->setFontAttributes(attrs);
    }

    // From here on other views can find this one in their drags, so its sprites and strings have
    // to exist by now.
    registry().lockAddObject(this);
    registered_ = true;
    // The observer goes through a QPointer, so a notification that arrives after the view is gone
    // finds null and does nothing.
    observers_.emplace_back(NotificationCenter::defaultCenter().addMainThreadObserver(
        QLatin1String(RedrawNotifications::kWindows), nullptr, [p = QPointer<V>(this)](const PLNotification&) {
            if (p)
                p->redrawNotification();
        }));
    updateSprites();
}

ModularWindowContentView::~ModularWindowContentView()
{
    if (!deleted())
        prepareToBeDeleted();
}

// Leaves the registry first, so that no neighbour search started later can pick up a view that is
// half torn down. Dropping the observers and the process object then ends redraws and any drag in
// progress. The destructor calls this only if nobody has done so before.
void ModularWindowContentView::prepareToBeDeleted()
{
    if (registered_) {
        MutLockArray<ModularWindowContentView*>& r = registry();
        {
            // The guard covers just the removal; the inner scope frees the lock before the rest of
            // the teardown runs.
            auto g = r.writeGuard();
            r.removeIdenticalPtr(this);
        }
        registered_ = false;
    }
    observers_.clear();
    uxProcessObject_.reset();
    PLSpriteView::prepareToBeDeleted();
}

// Called when the view is installed and again with the same window on each theme redraw, so
// everything here must bear repeating. The title is filled only while empty, which keeps a later
// call from overwriting it, and the palette is set anew so that the window's background follows
// the theme.
void ModularWindowContentView::setWindow(ModularWindow* window)
{
    window_ = window;
    if (window && titleString_->string().isEmpty())
        titleString_->setString(window->windowTitle());
    if (window) {
        const QColor bg = bgColor();
        if (bg.isValid()) {
            QPalette pal = window->palette();
            pal.setColor(QPalette::Window, bg);
            window->setPalette(pal);
            window->setAutoFillBackground(true);
        }
    }
}

QRectF ModularWindowContentView::windowFrame() const
{
    return window_ ? window_->frame() : QRectF();
}

QString ModularWindowContentView::description() const
{
    return QStringLiteral("<%1 %2/%3>")
        .arg(QStringLiteral("ModularWindowContentView"))
        .arg(quintptr(this), 0, 16)
        .arg(window_ ? window_->windowTitle() : QString());
}

// ---- collapse

QRectF ModularWindowContentView::visibleBounds() const
{
    // A collapsed view is still as tall as when expanded, so its own rect() would put the borders
    // out of sight. A 300 x 200 view reports 300 x 15 while collapsed.
    return collapsedFlag_ ? QRectF(0, 0, width(), kTitleBar) : QRectF(rect());
}

void ModularWindowContentView::setCollapsedFlag(bool collapsed)
{
    if (collapsed == collapsedFlag_)
        return;
    if (collapsed) {
        // The flag has to change before the frame does. ModularWindow::resizeEvent reads it, and
        // with the old value it would shrink the view to the title bar, whose resizeEvent would
        // then overwrite expandedSize_ with that height.
        collapsedFlag_ = true;
        if (window_) {
            const QRectF f = window_->frame();
            expandedSize_ = f.size();
            // The view keeps its size (its subviews are not laid out again); the window shows
            // only its top 15 points, the title bar.
            window_->setFrame(QRectF(f.x(), f.y(), f.width(), kTitleBar), true);
        }
    } else {
        // Cleared first, so that the window's resizeEvent lets the view grow with it again.
        collapsedFlag_ = false;
        if (window_) {
            const QRectF f = window_->frame();
            window_->setFrame(QRectF(f.topLeft(), expandedSize_), true);
            // A hidden window gets its resize event only when it is shown, so the view is sized
            // directly as well.
            resize(expandedSize_.toSize());
        }
    }
    // Collapsing does not resize the view, so no resizeEvent would lay out the sprites.
    updateSprites();
    update();
}

void ModularWindowContentView::resizeEvent(QResizeEvent* event)
{
    PLSpriteView::resizeEvent(event);
    // While collapsed, expandedSize_ holds the size to return to and must not be touched.
    if (!collapsedFlag_)
        expandedSize_ = QSizeF(size());
    const QString text = QStringLiteral("%1 x %2").arg(width()).arg(height());
    if (sizeString_->string() != text)
        sizeString_->setString(text);
    updateSprites();
}

// ---- snapshot

QVariantMap ModularWindowContentView::createSnapshot() const
{
    QVariantMap snap;
    // The two collapse keys are written only for a collapsed window; loadSnapshot takes their
    // absence to mean expanded. The frame stored below is then the collapsed one, which is why the
    // expanded size has to be saved beside it.
    if (collapsedFlag_) {
        snap.insert(QStringLiteral("clps"), true);
        snap.insert(QStringLiteral("exSz"), stringFromSize(expandedSize_));
    }
    // Stored relative to the viable frame: a window at (50, 80) under a panel of 30 is saved at
    // (50, 50), and returns to y = 50 on a screen at the origin without a panel.
    snap.insert(QStringLiteral("tlFrm"), stringFromRect(ModularWindow::tlFrameForFrame(windowFrame())));
    return snap;
}

void ModularWindowContentView::loadSnapshot(const QVariantMap& snapshot)
{
    const QRectF tl = rectFromString(snapshot.value(QStringLiteral("tlFrm")).toString());
    const QVariant c = snapshot.value(QStringLiteral("clps"));
    const bool clps = c.isValid() && c.toBool();
    const QSizeF ex = c.isValid() ? sizeFromString(snapshot.value(QStringLiteral("exSz")).toString()) : QSizeF();
    const QRectF frame = ModularWindow::frameForTLFrame(tl);
    if (!window_)
        return;
    // setCollapsedFlag would return at once here, so the size to return to is replaced by hand.
    if (clps && collapsedFlag_) {
        expandedSize_ = ex;
        window_->setFrame(frame, true);
    } else if (clps) {
        // Takes the expanded size first, because setCollapsedFlag remembers whatever size the
        // window has. With exSz 300 x 200 the window is set to 300 x 200, the collapse stores
        // that, and the window shrinks to 300 x 15.
        window_->setFrame(QRectF(frame.topLeft(), ex), true);
        setCollapsedFlag(true);
    } else if (collapsedFlag_) {
        // Expands before the saved frame is set. The expansion applies the old expandedSize_,
        // which the next call overrides, and with the flag cleared the view follows that frame.
        setCollapsedFlag(false);
        window_->setFrame(frame, true);
    } else {
        window_->setFrame(frame, true);
    }
}

// ---- sprites and drawing

void ModularWindowContentView::updateSprites()
{
    // Everything is laid out from the visible part, so this must run again whenever the size or
    // the collapsed flag changes. The rectangles overlap: the borders also cover the edges of the
    // title bars.
    const QRectF b = visibleBounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    auto set = [](const SpritePtr& s, const QRectF& r) {
        if (s)
            s->setRect(r);
    };
    set(titleBarSprite(), QRectF(x, y, w, kTitleBar));
    set(bottomTitleBarSprite(), QRectF(x, y + h - kTitleBar, w, kTitleBar));
    set(leftBorderSprite(), QRectF(x, y, kBorder, h));
    set(rightBorderSprite(), QRectF(x + w - kBorder, y, kBorder, h));
    set(bottomBorderSprite(), QRectF(x, y + h - kBorder, w, kBorder));
    set(topBorderSprite(), QRectF(x, y, w, kBorder));
    // A 12 x 12 box that ends 2 points short of the right and bottom edges; in a 300 x 200 view it
    // starts at (286, 186).
    const QRectF handle(w - 14, h - 14, 12, 12);
    set(resizeHandleSprite(), handle);
    if (auto s = resizeHandleSprite()) {
        s->setHidden(collapsedFlag_);
        s->setLocked(collapsedFlag_);
    }
    // A collapsed window has no height to resize.
    if (auto s = bottomBorderSprite())
        s->setLocked(collapsedFlag_);
    // The triangle pointing at the lower right corner.
    QPainterPath p;
    // The offsets trace the three corners in turn. For the box at (286, 186) they are (286.915,
    // 193.437), (293.437, 186.915) and (295.824, 195.823).
    QPointF at(handle.x() + 0.915, handle.bottom() - 4.563);
    p.moveTo(at);
    at += QPointF(6.522, -6.522);
    p.lineTo(at);
    at += QPointF(2.387, 8.908);
    p.lineTo(at);
    p.closeSubpath();
    // Kept for drawResizeHandleSprite, which then needs no geometry of its own.
    resizePath_ = p;
}

QVariantMap ModularWindowContentView::relevantColorDict() const
{
    return _windowColorDict().value(kUnlocked).toMap();
}

void ModularWindowContentView::drawTitleBarSprite(PLSprite& sprite, QPainter& painter)
{
    if (deleted())
        return;
    const QVariantMap dict = relevantColorDict();
    const QColor c = colorIn(dict, "ModWindowColorTitleBar");
    // Without a title bar colour the text is left out as well, not just the fill.
    if (dict.isEmpty() || !c.isValid())
        return;
    const QRectF r = sprite.rect();
    painter.fillRect(r, c);
    const auto handle = resizeHandleSprite();
    // The size replaces the title only while the corner handle is held; dragging a border keeps
    // the title.
    const bool showSize = mouseIsDown() && handle && spriteManager()->spriteInUse() == handle;
    (showSize ? sizeString_ : titleString_)->drawAtPoint(&painter, QPointF(r.x() + 17, r.y()));
}

void ModularWindowContentView::drawBorderSprite(PLSprite& sprite, QPainter& painter)
{
    if (deleted())
        return;
    const QColor c = colorIn(relevantColorDict(), "ModWindowColorTitleBar");
    if (c.isValid())
        painter.fillRect(sprite.rect(), c);
}

void ModularWindowContentView::drawResizeHandleSprite(PLSprite&, QPainter& painter)
{
    // With windows locked the handle is not drawn, in line with resizeSpriteAction, which ignores
    // drags then.
    if (deleted() || windowLockFlag())
        return;
    const QColor c = colorIn(relevantColorDict(), "ModWindowColorResize");
    if (c.isValid())
        painter.fillPath(resizePath_, c);
}

void ModularWindowContentView::redrawNotification()
{
    const QVariantMap dict = relevantColorDict();
    const QVariantMap attrs = dict.value(QStringLiteral("ModWindowColorTitleAttribs")).toMap();
    // A theme without title attributes leaves the strings with the ones they had.
    if (!attrs.isEmpty()) {
        titleString_->setFontAttributes(attrs);
        sizeString_->setFontAttributes(attrs);
    }
    // Same window again, for its side effect: the palette takes the new background colour. Then
    // the views that ask this one for their format are told, and last the view repaints itself.
    setWindow(window_);
    formatSupplierMayHaveChanged(this);
    update();
}

// ---- colours and FormatSupplier

QColor ModularWindowContentView::titleBarColor() const
{
    return colorIn(relevantColorDict(), "ModWindowColorTitleBar");
}

QVariantMap ModularWindowContentView::textLabelAttribs() const
{
    const QVariant v = relevantColorDict().value(QStringLiteral("ModWindowColorLabelAttribs"));
    // Only a missing entry is logged. An entry that is there but holds no map gives an empty map
    // without a message.
    if (!v.isValid()) {
        PLLog("\terr: returning nil fontAttribs! 3");
        return {};
    }
    return v.toMap();
}

QColor ModularWindowContentView::bgColor() const
{
    return colorIn(relevantColorDict(), "ModWindowColorBG");
}

QColor ModularWindowContentView::bgColorAtPoint(const QPointF&)
{
    return bgColor();
}

QVariantMap ModularWindowContentView::tableAttribs() const
{
    return relevantColorDict().value(QStringLiteral("tableAttribs")).toMap();
}

// ---- events

void ModularWindowContentView::mousePressEvent(QMouseEvent* event)
{
    PLSpriteView::mousePressEvent(event);
    TheApplication::uninspectLowLevelUIItems();
    // A press on the view takes the focus from the window's focused widget, for instance a text
    // field. If that was a table or outline view, forwardUnusedKey stops dropping keys from then
    // on.
    if (QWidget* f = window() ? window()->focusWidget() : nullptr)
        f->clearFocus();
}

void ModularWindowContentView::mouseMoveEvent(QMouseEvent* event)
{
    // During a drag the cursor stays as it was at the press, even when the pointer leaves the
    // border. Moves without a button arrive here because the constructor turns mouse tracking on.
    if (event->buttons() == Qt::NoButton)
        updateBorderCursor(event->position());
    PLSpriteView::mouseMoveEvent(event);
}

void ModularWindowContentView::leaveEvent(QEvent* event)
{
    unsetCursor();
    PLSpriteView::leaveEvent(event);
}

// Qt keeps one cursor per widget instead of a stack, so entering and leaving need no balancing.
void ModularWindowContentView::updateBorderCursor(const QPointF& pt)
{
    const QRectF b = visibleBounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    // The zones stop 6 points short of the corners. In a 300 x 200 view the left one covers y from
    // 6 to 194; collapsed, with a height of 15, it is 3 points high. The side borders keep their
    // cursor when collapsed, since they are not locked then.
    const QRectF left(x, y + 6, kBorder, h - 12), right(x + w - kBorder, y + 6, kBorder, h - 12);
    const QRectF bottom(x + 6, y + h - kBorder, w - 12, kBorder);
    if (left.contains(pt) || right.contains(pt))
        setCursor(Qt::SizeHorCursor);
    else if (bottom.contains(pt) && !collapsedFlag_)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void ModularWindowContentView::keyPressEvent(QKeyEvent* event)
{
    ModularWindow::forwardUnusedKey(this, event);
}

void ModularWindowContentView::keyReleaseEvent(QKeyEvent* event)
{
    ModularWindow::forwardUnusedKey(this, event);
}

// ---- drags

namespace {

// Sprite rectangles are relative to their view, so each is shifted by its window's origin to make
// the borders of different windows comparable. Views that are torn down or have no window are
// skipped, and a missing sprite gives an empty rectangle.
QList<BorderRects> borderRectsOf(const WindowUXProcessObject::ViewList& views)
{
    QList<BorderRects> out;
    for (const auto& v : views) {
        if (!v || v->deleted() || !v->modWindow())
            continue;
        const QPointF o = v->windowFrame().topLeft();
        auto r = [&](const std::shared_ptr<PLSprite>& s) { return s ? s->rect().translated(o) : QRectF(); };
        // The order left, bottom, right, top has to match the fields of BorderRects.
        out.append({r(v->leftBorderSprite()), r(v->bottomBorderSprite()), r(v->rightBorderSprite()), r(v->topBorderSprite())});
    }
    return out;
}

void assignViews(WindowUXProcessObject::ViewList& into, const QList<ModularWindowContentView*>& views)
{
    for (ModularWindowContentView* v : views)
        into.append(v);
}

} // namespace

void ModularWindowContentView::moveSpriteAction(PLSprite& sprite)
{
    if (windowLockFlag() || deleted() || !window_)
        return;
    const Qt::KeyboardModifiers mods = sprite.mouseDownModifierFlags();
    const bool option = mods & Qt::AltModifier;
    // Alt or Control takes attached windows along. If both are held, Alt decides the anchor passed
    // to the search below.
    const bool group = option || (mods & Qt::ControlModifier);
    switch (sprite.lastActionType()) {
    case PLSprite::ActionMouseDown: {
        auto po = WindowResizeProcessObject::createWithWindow(this);
        if (group) {
            QList<ModularWindowContentView*> attached;
            // Searches recursively, so windows attached to attached windows come along too.
            addWindowsSnappedToAnchor(option ? 0 : 7, attached, true);
            assignViews(po->fluxWindows(), attached);
        }
        // Comes after the flux list is filled. The drag steps snap to the static windows and carry
        // the flux ones.
        po->populateStaticFromFlux();
        uxProcessObject_ = po;
        break;
    }
    case PLSprite::ActionDrag: {
        const auto po = uxProcessObject_;
        // No process object means the press was not handled here, for instance because windows
        // were locked at the time.
        if (!po)
            return;
        const QPointF d = sprite.mouseDownDelta();
        const QRectF f = window_->frame();
        // The delta is added to the frame the window has now, not to one saved at the press.
        QRectF n = f.translated(roundAway(d.x()), roundAway(d.y()));
        // Snapping comes before the screen limit, so the limit has the last word: a snap cannot
        // leave the window outside the viable frame.
        n = snapMovedFrame(n, borderRectsOf(po->staticWindows()));
        if (lockWindowsToMainScreen())
            n = moveRectSoWithinMainScreen(n);
        window_->setFrame(n, true);
        updateSprites();
        if (group) {
            // Measured from the final frame and not from the mouse, so the group keeps its shape.
            // If the mouse asks for 10 points and snapping makes it 12, the others move 12 as
            // well.
            const QPointF offset = n.topLeft() - f.topLeft();
            for (const auto& v : po->fluxWindows())
                if (v && v->modWindow())
                    v->modWindow()->setFrame(v->windowFrame().translated(offset), true);
        }
        if (!collapsedFlag_)
            expandedSize_ = n.size();
        break;
    }
    case PLSprite::ActionMouseUp:
        // Ends the drag; any further drag step finds no process object and returns.
        uxProcessObject_.reset();
        update();
        break;
    default:
        break;
    }
}

void ModularWindowContentView::resizeSpriteAction(PLSprite& sprite)
{
    if (windowLockFlag() || deleted() || !window_)
        return;
    // The corner handle is the default: it is what remains when the sprite is none of the three
    // borders.
    ResizeEdge edge = ResizeEdge::Corner;
    const SpritePtr self = sprite.shared_from_this();
    if (self == leftBorderSprite())
        edge = ResizeEdge::Left;
    else if (self == rightBorderSprite())
        edge = ResizeEdge::Right;
    else if (self == bottomBorderSprite())
        edge = ResizeEdge::Bottom;
    const Qt::KeyboardModifiers mods = sprite.mouseDownModifierFlags();
    // Only these two edges can move the bottom of the window, which is what attached windows
    // follow.
    const bool group = (edge == ResizeEdge::Corner || edge == ResizeEdge::Bottom)
                       && (mods & (Qt::AltModifier | Qt::ControlModifier));
    switch (sprite.lastActionType()) {
    case PLSprite::ActionMouseDown: {
        auto po = WindowResizeProcessObject::createWithWindow(this);
        po->setUxAnchor(anchorForResizeEdge(edge));
        if (group) {
            QList<ModularWindowContentView*> below, column;
            // Two searches with the same anchor: `below` holds the direct neighbours, whose
            // borders go into the resize calculation, while `column` also holds what hangs on them
            // and lists the windows that get moved.
            addWindowsSnappedToAnchor(7, below, false);
            assignViews(po->snappedToUXWindow()[7], below);
            addWindowsSnappedToAnchor(7, column, true);
            assignViews(po->fluxWindows(), column);
        }
        po->populateStaticFromFlux();
        uxProcessObject_ = po;
        break;
    }
    case PLSprite::ActionDrag: {
        const auto po = uxProcessObject_;
        if (!po)
            return;
        const QRectF f = window_->frame();
        const QList<BorderRects> below = group ? borderRectsOf(po->snappedToUXWindow().value(7)) : QList<BorderRects>();
        QRectF n = resizedFrame(f, edge, sprite.mouseDownDelta(), minSize_, borderRectsOf(po->staticWindows()), below);
        if (lockWindowsToMainScreen())
            n = n.intersected(viableMainScreenFrame());
        window_->setFrame(n, true);
        updateSprites();
        if (group) {
            const QPointF offset = n.topLeft() - f.topLeft();
            // The windows below follow the bottom edge.
            const QPointF follow = offset + QPointF(0, n.height() - f.height());
            for (const auto& v : po->fluxWindows())
                if (v && v->modWindow())
                    v->modWindow()->setFrame(v->windowFrame().translated(follow), true);
        }
        // A side drag on a collapsed window leaves the size to return to unchanged.
        if (!collapsedFlag_)
            expandedSize_ = n.size();
        update();
        break;
    }
    case PLSprite::ActionMouseUp:
        uxProcessObject_.reset();
        // The repaint lets the title bar go back from the size to the title.
        update();
        break;
    default:
        break;
    }
}

// Adds to `array` without clearing it. The list of checked views is new for each call, so separate
// searches do not influence each other. The view the search starts from is not added, since it is
// marked as checked before any neighbour is looked at.
void ModularWindowContentView::addWindowsSnappedToAnchor(int anchor, QList<ModularWindowContentView*>& array,
                                                         bool callRecursively)
{
    QList<ModularWindowContentView*> checked;
    _addWindowsSnappedToAnchor(anchor, array, callRecursively, checked);
}

void ModularWindowContentView::_addWindowsSnappedToAnchor(int anchor, QList<ModularWindowContentView*>& array,
                                                          bool callRecursively,
                                                          QList<ModularWindowContentView*>& alreadyChecked)
{
    // Attachment can run in circles, and a view already checked ends that branch; without this
    // test the recursion might not stop.
    if (deleted() || alreadyChecked.contains(this))
        return;
    alreadyChecked.append(this);
    const QList<ModularWindowContentView*> views = registeredViews();
    const QRectF f = windowFrame();
    QList<ModularWindowContentView*> local;
    for (int side : sideListForAnchor(anchor)) {
        for (ModularWindowContentView* w : views) {
            if (w == this || w->deleted() || !w->modWindow())
                continue;
            if (!isAttached(f, w->windowFrame(), side))
                continue;
            // `local` holds this view's own neighbours and `array` the result of the whole search.
            // Both tests for duplicates are needed, as a window may be attached on more than one
            // side or be reached through several others.
            if (!local.contains(w))
                local.append(w);
            if (!array.contains(w) && !alreadyChecked.contains(w))
                array.append(w);
        }
    }
    // Goes through `local` and not through `array`, so a neighbour that another branch has listed
    // but not yet checked is still followed. If B is attached to A and C to B, a search from A
    // finds B, and B's own call adds C; without recursion the result is B alone.
    if (callRecursively)
        for (ModularWindowContentView* w : local)
            if (!alreadyChecked.contains(w))
                w->_addWindowsSnappedToAnchor(anchor, array, callRecursively, alreadyChecked);
}
