/*
 * Follows the horizontal extent of chosen views in the coordinates of an accessory view, for
 * layouts that line up with them. Event filters on the tracked views, their ancestors, the
 * accessory and the installed window all lead to _updateTracker, which writes the guide and calls
 * trackedView. Nothing is mapped until the accessory has been created through view() and both it
 * and the target sit in a visible window. Since no title bar widget is found here, installing a
 * window neither creates nor places the accessory.
 */
#include "ui/workspace/windows/WinTitlebarVC.h"

#include "ui/workspace/windows/WinTitlebarView.h"

#include <QEvent>

#include <algorithm>

namespace {

// A view counts as inside itself; a null view is inside nothing.
bool isInsideOrIs(const QWidget* view, const QWidget* container)
{
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (w == container)
            return true;
    }
    return false;
}

// Shown in a window: parented under a visible top-level (a lone widget counts once shown).
bool inWindow(const QWidget* view)
{
    return view && view->window() && view->window()->isVisible();
}

} // namespace

WinTitlebarVC::WinTitlebarVC(QObject* parent) : QObject(parent) {}

WinTitlebarVC::~WinTitlebarVC()
{
    for (const auto& w : std::as_const(watched_)) {
        // Entries turn null when their widget is destroyed, and such a widget has no filter left
        // to remove.
        if (w)
            w->removeEventFilter(this);
    }
    // An accessory with a parent is left to that parent, which deletes it as its child.
    if (view_ && !view_->parent())
        delete view_;
}

WinTitlebarView* WinTitlebarVC::view()
{
    if (!view_) {
        view_ = new WinTitlebarView;
        // The new view has no parent yet, so this watches the view alone; its ancestors are added
        // when a ParentChange event arrives.
        watchFrames(view_);
    }
    return view_;
}

QWidget* WinTitlebarVC::_titlebarViewForWindow(QWidget* window)
{
    // The window manager draws the title bar of an X11 window and its buttons; no widget of the
    // application is part of it, so there is nothing to attach to.
    (void)window;
    return nullptr;
}

void WinTitlebarVC::installInWindow(QWidget* window)
{
    if (!window)
        return;
    // Installing into the same window again skips the uninstall. Qt does not call a filter twice
    // when it is installed twice, and the check below keeps the list free of duplicates.
    if (installedWindow_ && installedWindow_ != window)
        uninstall();
    installedWindow_ = window;
    _attachToTitlebar();
    window->installEventFilter(this);
    if (!watched_.contains(QPointer<QWidget>(window)))
        watched_.append(window);
}

void WinTitlebarVC::uninstall()
{
    if (installedWindow_) {
        installedWindow_->removeEventFilter(this);
        watched_.removeAll(QPointer<QWidget>(installedWindow_));
    }
    installedWindow_ = nullptr;
    // The accessory is detached, not deleted, and setParent hides it. Trackers and their guides
    // stay, so a later install can go on using them.
    if (view_ && view_->parentWidget())
        view_->setParent(nullptr);
}

void WinTitlebarVC::_attachToTitlebar()
{
    QWidget* titlebar = _titlebarViewForWindow(installedWindow_);
    // Returns before view() is called, so without a title bar the accessory is not created as a
    // side effect.
    if (!titlebar)
        return;
    WinTitlebarView* v = view();
    if (v->parentWidget() != titlebar)
        v->setParent(titlebar);
    v->setGeometry(titlebar->rect());
    v->lower();
    // Needed after setParent, which hides a widget even when its parent is visible.
    v->show();
    _updateAllTrackers();
}

void WinTitlebarVC::_windowChanged(bool isUpdate)
{
    _attachToTitlebar();
    // An UpdateRequest comes with repainting and need not mean new geometry, so it does not
    // refresh the trackers here; a resize or a change of window state does.
    if (!isUpdate)
        _updateAllTrackers();
}

void WinTitlebarVC::watchFrames(QWidget* view)
{
    // Frame changes of the view and of every ancestor move it within the window.
    for (QWidget* w = view; w; w = w->parentWidget()) {
        // Goes on instead of stopping: after a reparenting, an ancestor already watched may have
        // new ones above it that are not.
        if (watched_.contains(QPointer<QWidget>(w)))
            continue;
        w->installEventFilter(this);
        watched_.append(w);
    }
}

bool WinTitlebarVC::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    const QEvent::Type t = event->type();
    // For the installed window this branch takes Resize before the general one below; its Move
    // still goes to _viewFrameChanged. ParentChange is sent once the new parent is set, so
    // watchFrames sees the new ancestors. The result is false in every case, so the widget still
    // handles its event.
    if (w == installedWindow_ && (t == QEvent::Resize || t == QEvent::WindowStateChange || t == QEvent::UpdateRequest))
        _windowChanged(t == QEvent::UpdateRequest);
    else if (t == QEvent::Move || t == QEvent::Resize)
        _viewFrameChanged(w);
    else if (t == QEvent::ParentChange)
        watchFrames(w);
    return false;
}

void WinTitlebarVC::_viewFrameChanged(QWidget* changed)
{
    if (trackers_.isEmpty())
        return;
    // When the accessory or an ancestor of it moves, the origin of every mapping shifts, so all
    // trackers are recomputed. Otherwise just the targets inside the changed widget are.
    if (view_ && isInsideOrIs(view_, changed)) {
        _updateAllTrackers();
        return;
    }
    const auto copy = trackers_;
    for (const auto& t : copy) {
        if (t->target() && isInsideOrIs(t->target(), changed))
            _updateTracker(t);
    }
}

std::shared_ptr<WinTitlebarTracker> WinTitlebarVC::_trackerForView(QWidget* view) const
{
    for (const auto& t : trackers_) {
        // A null view would match a tracker whose target has been destroyed, which is why
        // trackView and layoutGuideTrackingView turn null away first.
        if (t->target() == view)
            return t;
    }
    return {};
}

void WinTitlebarVC::trackView(QWidget* view)
{
    if (!view || _trackerForView(view))
        return;
    auto t = std::make_shared<WinTitlebarTracker>(view);
    trackers_.append(t);
    watchFrames(view);
    _updateTracker(t);
}

std::shared_ptr<WinTitlebarGuide> WinTitlebarVC::layoutGuideTrackingView(QWidget* view)
{
    if (!view)
        return {};
    auto t = _trackerForView(view);
    // Repeated calls share one guide. A tracker made by trackView has none yet and is given one
    // below, without a second tracker.
    if (t && t->guide())
        return t->guide();
    if (!t) {
        t = std::make_shared<WinTitlebarTracker>(view);
        trackers_.append(t);
        watchFrames(view);
    }
    auto g = std::make_shared<WinTitlebarGuide>();
    g->identifier = QStringLiteral("WinTitlebarVC tracking %1 %2")
                        .arg(QString::fromLatin1(view->metaObject()->className()))
                        .arg(quintptr(view), 0, 16);
    t->setGuide(g);
    // If the view cannot be mapped yet, the guide is returned with left and width 0 and filled in
    // by a later update.
    _updateTracker(t);
    return g;
}

void WinTitlebarVC::dropTracker(const std::shared_ptr<WinTitlebarTracker>& tracker)
{
    // Others may still hold the shared guide, so it is marked inactive before the tracker lets go
    // of it.
    if (tracker->guide())
        tracker->guide()->active = false;
    tracker->setGuide(nullptr);
    trackers_.removeAll(tracker);
}

void WinTitlebarVC::stopTrackingView(QWidget* view)
{
    if (const auto t = _trackerForView(view))
        dropTracker(t);
}

void WinTitlebarVC::_updateTracker(const std::shared_ptr<WinTitlebarTracker>& tracker)
{
    QWidget* target = tracker->target();
    // The target is held weakly; a tracker whose view has been destroyed is removed at its next
    // update.
    if (!target) {
        dropTracker(tracker);
        return;
    }
    if (!view_ || !inWindow(target) || !inWindow(view_))
        return;
    // Through the screen, so that a view of another window maps as well.
    const QRect bounds = target->rect();
    // With the accessory's left edge at screen x 100 and a target 200 wide at 340, left becomes
    // 240 and width 200.
    const QPoint topLeft = view_->mapFromGlobal(target->mapToGlobal(bounds.topLeft()));
    const double x = topLeft.x();
    const double width = std::max(0, bounds.width());
    if (const auto& g = tracker->guide()) {
        if (g->left != x)
            g->left = x;
        if (g->width != width)
            g->width = width;
    }
    const QRect own = view_->rect();
    // Called on each successful mapping, even with no guide or unchanged values. The rectangle
    // takes x and width from the target, y and height from the accessory.
    trackedView(target, QRectF(x, own.y(), width, own.height()));
}

void WinTitlebarVC::_updateAllTrackers()
{
    // Works on a copy, because _updateTracker removes trackers with destroyed targets from the
    // list during the loop.
    const auto copy = trackers_;
    for (const auto& t : copy)
        _updateTracker(t);
}

void WinTitlebarVC::trackedView(QWidget*, const QRectF&) {}
