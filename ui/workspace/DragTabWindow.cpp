/*
 * Holds tab controllers in a floating window and shows the view of the selected one. The window
 * keeps weak references in an ordered list; inserting or removing changes that list under
 * listLock_, then brings order, minimum size and selection in line. The selected view is only
 * borrowed as a child widget and must be handed back before the window dies, or Qt would delete it
 * along with the window. Open windows are also listed in a registry that lookups walk, and a
 * closing window leaves it at once. The content view draws the title bar buttons and passes their
 * clicks to the window.
 */
#include "ui/workspace/DragTabWindow.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/DragTabDestView.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/WorkspaceLayoutHost.h"
#include "ui/workspace/windows/WindowLayout.h"
#include "ui/workspace/windows/WindowLayoutMatching.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {
// Plain pointers without ownership: the constructor adds a window, and closing or destruction
// removes it. The list is built on first use, so it doesn't depend on the order of static
// initialisation.
QList<DragTabWindow*>& registry()
{
    static QList<DragTabWindow*> windows;   // main thread only
    return windows;
}

QColor themeColor(const QString& key, const QColor& fallback)
{
    // A key missing at any level ends in an invalid colour, so the caller gets its fallback.
    const QColor c = ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap().value(key).value<QColor>();
    return c.isValid() ? c : fallback;
}

bool windowLock()
{
    return ModularWindowContentView::windowLockFlag();
}

constexpr int kTitleBar = 15;
constexpr double kMostWidthForTabs = 640;   // wider windows for their tab titles alone would crowd the screen
} // namespace

const QString& DragTabWindow::selectedTabChangedNotification()
{
    static const QString n = QStringLiteral("DragTabWindowSelectedTabChanged");
    return n;
}

QString DragTabWindow::rectString(const QRect& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect DragTabWindow::frameFromSnapshot(const QVariantMap& snapshot)
{
    const WindowLayoutScreens screens = WorkspaceLayoutHost::currentScreens();
    QRectF tl = WindowLayout::getTLWindowFrameFromSnapDict(snapshot, screens);
    // A collapsed snapshot is judged and placed by its expanded size; setSize keeps the top left
    // corner.
    if (WindowLayout::collapsedFlag(snapshot))
        tl.setSize(WindowLayout::expandedSize(snapshot));
    // The empty rectangle means the snapshot is unusable; createWithSnapshot and loadSnapshot both
    // test for it.
    if (tl.width() < 1 || tl.height() < 1 || tl.width() > WindowLayout::kMaxWindowExtent
        || tl.height() > WindowLayout::kMaxWindowExtent)
        return {};
    return WindowLayout::frameForTLFrame(tl, screens.viableFrame).toRect();
}

DragTabWindow* DragTabWindow::create()
{
    return createWithFrame(QRect(0, 0, 80, 60));
}

DragTabWindow* DragTabWindow::createWithFrame(const QRect& frame)
{
    // No smart pointer owns the window. It frees itself on closing, so code that keeps the pointer
    // for longer should use a QPointer.
    return new DragTabWindow(frame);
}

DragTabWindow* DragTabWindow::createWithSnapshot(const QVariantMap& stored)
{
    // A stored layout is outside input: a damaged one is mended (and logged), not dropped.
    const auto snapshot = WindowLayout::repairSnapshot(stored, WorkspaceLayoutHost::currentScreens());
    const QRect f = snapshot ? frameFromSnapshot(*snapshot) : QRect();
    if (f.isEmpty())
        return nullptr;
    DragTabWindow* w = createWithFrame(f);
    // The window is created at its expanded frame; loading the snapshot then applies a collapsed
    // state if there is one.
    w->loadSnapshot(*snapshot);
    return w;
}

DragTabWindow* DragTabWindow::findWindowMatchingSnapshot(const QVariantMap& snapshot)
{
    // The match may be another kind of window, in which case the cast gives nullptr.
    return dynamic_cast<DragTabWindow*>(
        WindowLayoutMatching::findViewMatchingSnapshot(WorkspaceLayoutHost::shared(), snapshot));
}

DragTabWindow* DragTabWindow::findWindowMatchingFrame(const QRect& frame)
{
    // Position and size must be equal to the pixel; among equal windows the one registered first
    // wins.
    for (DragTabWindow* w : registry())
        if (w->geometry() == frame)
            return w;
    return nullptr;
}

QList<DragTabWindow*> DragTabWindow::allWindows()
{
    return registry();
}

DragTabWindow::DragTabWindow(const QRect& frame) : ModularWindow(QRectF(frame))
{
    // Closing the widget also deletes it, so a window shut by the window manager isn't left
    // behind.
    setAttribute(Qt::WA_DeleteOnClose);
    setContentView(new DragTabWindowContentView(this));
    // Made after the content view so that it lies above it.
    tabView_ = new DragTabDestView(this);
    // Same sums as in _layoutChildren, and the two must agree: an 80 by 60 window gets a strip 59
    // wide at (3, 45).
    tabView_->setGeometry(3, frame.height() - 3 - 12, std::max(0, frame.width() - 3 - 3 - 15), 12);
    registry().append(this);
}

DragTabWindow::~DragTabWindow()
{
    registry().removeAll(this);
    // Hand the views back to their controllers before the window dies.
    QList<std::weak_ptr<DragTabViewController>> list;
    {
        // The list is copied out and the lock dropped before any controller is called. listLock_
        // isn't recursive, so a controller that asked this window for its tabs would otherwise
        // deadlock.
        std::lock_guard<std::mutex> lock(listLock_);
        list = controllers_;
        controllers_.clear();
    }
    for (const auto& w : list) {
        if (auto c = w.lock()) {
            // A view that has moved to another parent is left alone. One still here must be
            // detached, or the base destructor would delete a widget its controller owns.
            if (QWidget* v = c->contentView(); v && v->parentWidget() == this) {
                v->hide();
                v->setParent(nullptr);
            }
            if (c->dragTabWindow() == this) {
                // A snapshot can still be taken here, because the base class and the child widgets
                // are destroyed only after this body ends.
                c->setLastWinFrameSnap(createSnapshot());
                c->setDragTabWindow(nullptr);
            }
        }
    }
}

QString DragTabWindow::description() const
{
    const auto s = selectedController();
    return QStringLiteral("<DTWindow %1>").arg(s ? s->description() : QStringLiteral("(null)"));
}

DragTabWindowContentView* DragTabWindow::dragTabContentView() const
{
    return dynamic_cast<DragTabWindowContentView*>(contentView());
}

QVariantMap DragTabWindow::createSnapshot() const
{
    if (ModularWindowContentView* v = contentView())
        return v->createSnapshot();
    return WindowLayout::getSnapDictForWindowFrame(QRectF(geometry()), WorkspaceLayoutHost::currentScreens());
}

void DragTabWindow::loadSnapshot(const QVariantMap& snapshot)
{
    ModularWindowContentView* v = contentView();
    // An unusable frame leaves the window as it stands.
    if (!v || deleted() || frameFromSnapshot(snapshot).isEmpty())
        return;
    const auto steps = WindowLayout::loadSteps(snapshot, v->collapsedFlag(), WorkspaceLayoutHost::currentScreens());
    // The order of the calls differs on purpose: a window is collapsed after its frame is set and
    // expanded before it, so in both cases setFrame works on an expanded window. One that stays
    // collapsed gets the size it will open to later, then its frame.
    switch (steps.loadCase) {
    case WindowLayout::LoadCase::StayCollapsed:
        v->setExpandedSize(steps.expandedSize);
        setFrame(steps.frame);
        break;
    case WindowLayout::LoadCase::Collapse:
        setFrame(steps.frame);
        v->setCollapsedFlag(true);
        break;
    case WindowLayout::LoadCase::Expand:
        v->setCollapsedFlag(false);
        setFrame(steps.frame);
        break;
    case WindowLayout::LoadCase::StayExpanded:
        setFrame(steps.frame);
        break;
    }
    // Qt sends no resize event when the size stays the same, so the children are laid out
    // explicitly.
    _layoutChildren();
}

void DragTabWindow::addController(const std::shared_ptr<DragTabViewController>& controller, bool resetDesiredIndices)
{
    // INT_MAX lies beyond any list size, which insertController takes as "append".
    insertController(controller, INT_MAX, resetDesiredIndices);
}

void DragTabWindow::insertController(const std::shared_ptr<DragTabViewController>& controller, int index, bool reset)
{
    // A closing window is already due for deletion, so it takes no more tabs.
    if (!controller || controller->deleted() || !tabView_ || closing_)
        return;
    // A controller sits in one window at a time, so it leaves the old one first. If that is this
    // very window, it must not close for being empty in between, hence other != this.
    if (DragTabWindow* other = controller->dragTabWindow())
        other->removeController(controller.get(), other != this, reset);
    {
        std::lock_guard<std::mutex> lock(listLock_);
        if (index < 0 || index > controllers_.size())
            controllers_.append(controller);
        else
            controllers_.insert(index, controller);
    }
    controller->setDragTabWindow(this);
    // With reset, the place in the list wins and the indices are renumbered to fit. Without it,
    // the desired indices decide and the given position only settles ties.
    if (reset)
        _resetDesiredIndices();
    else
        sortControllers();
    // Needed for the reset branch, which doesn't pass through _tabsChanged.
    tabView_->setSpritesNeedUpdate();
    updateMinControllerSize();
    // The first tab in an empty window becomes the selected one; later tabs leave the selection
    // alone.
    if (!selectedController())
        _selectOnMain(controller.get());
    // If the selection didn't change, nothing has told the new tab's receiver its state yet.
    if (auto r = controller->tabSpriteReceiver())
        r->echoBoolVal(selectedController() == controller);
}

void DragTabWindow::removeController(DragTabViewController* controller, bool closeIfEmpty, bool reset)
{
    if (!controller)
        return;
    const bool wasSelected = selectedController().get() == controller;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(listLock_);
        for (qsizetype i = 0; i < controllers_.size(); ++i) {
            // An expired entry locks to null and can't equal the non-null controller, so dead
            // entries are simply passed over.
            if (controllers_.at(i).lock().get() == controller) {
                controllers_.removeAt(i);
                found = true;
                break;
            }
        }
    }
    if (!found)
        return;
    // Taken before the link is cut, so the controller remembers where its window was.
    controller->setLastWinFrameSnap(createSnapshot());
    if (controller->dragTabWindow() == this)
        controller->setDragTabWindow(nullptr);
    if (wasSelected) {
        if (QWidget* v = controller->contentView(); v && v->parentWidget() == this) {
            v->hide();
            v->setParent(nullptr);
        }
        selected_.reset();
        shownView_ = nullptr;
    }
    if (tabView_)
        tabView_->setSpritesNeedUpdate();
    // Closes the gap: after B leaves A 0, B 1, C 2, C becomes 1. Without reset C keeps 2, which
    // still sorts behind A.
    if (reset)
        _resetDesiredIndices();
    sortControllers();
    const bool empty = controllers().isEmpty();
    // Past this point the window is only waiting for its deletion, so size and selection are no
    // longer refitted.
    if (closeIfEmpty && empty) {
        _closeNow();
        return;
    }
    updateMinControllerSize();
    // The first remaining tab takes over: with B selected among A, B and C, removing B selects A.
    if (wasSelected)
        if (auto next = controllerAt(0))
            _selectOnMain(next.get());
    update();
}

void DragTabWindow::_closeNow()
{
    if (closing_)
        return;
    // Set first, so a nested call returns at once and insertController refuses new tabs.
    closing_ = true;
    registry().removeAll(this);   // out of matching from here on
    prepareToBeDeleted();         // and out of snapping
    hide();
    // Deferred because the call may come from one of this window's own click handlers, which still
    // has to return through it.
    deleteLater();
}

void DragTabWindow::removeAllControllers()
{
    // Each pass asks for the first tab afresh. The shared pointer keeps the controller alive
    // through its removal, and removing the last one closes the window.
    while (auto c = controllerAt(0))
        removeController(c.get(), true, false);
}

void DragTabWindow::removeAllControllersAndClose()
{
    removeAllControllers();
    // Matters for a window that had no tabs; otherwise the removal of the last tab has already
    // started the closing and this returns at once.
    _closeNow();
}

void DragTabWindow::selectController(DragTabViewController* controller)
{
    if (!controller)
        return;
    if (!isMainThread()) {
        // Only weak references travel to the main thread, so the request lapses if the tab or the
        // window is gone by then.
        std::weak_ptr<DragTabViewController> weak = controller->weak_from_this();
        QPointer<DragTabWindow> self(this);
        runOnMain([self, weak] {
            if (auto c = weak.lock(); c && self)
                self->_selectOnMain(c.get());
        });
        return;
    }
    _selectOnMain(controller);
}

void DragTabWindow::_selectOnMain(DragTabViewController* c)
{
    // Selecting the current tab again is a no-op, and so is selecting one that belongs to another
    // window.
    if (!c || selectedController().get() == c || c->dragTabWindow() != this)
        return;
    if (tabView_)
        tabView_->setSpritesNeedUpdate();
    if (QWidget* old = shownView_.data(); old && old->parentWidget() == this) {
        old->hide();
        old->setParent(nullptr);
    }
    // Works only for controllers held by a shared_ptr; for others weak_from_this() is empty and
    // nothing would count as selected.
    selected_ = c->weak_from_this();
    shownView_ = c->contentView();
    if (QWidget* v = shownView_.data()) {
        v->setParent(this);
        v->setGeometry(selectedControllerRect());
        // Changing the parent hid the view, so it has to be shown again.
        v->show();
        formatSupplierMayHaveChanged(v);
    }
    setTitle(c->controllerWindowTitle());
    // Both flags have to be fresh before updateButtonSprites decides which buttons to hide.
    inspectShown_ = c->inspectButtonVisibility();
    previewShown_ = c->previewPopoverVisibility();
    if (auto* cv = dragTabContentView())
        cv->updateButtonSprites();
    update();
    // Posted after view, title and buttons are in place, so observers find the new selection
    // complete.
    NotificationCenter::defaultCenter().post(selectedTabChangedNotification(), this);
    // Every tab's receiver is told, not just the new one, so the previously selected tab switches
    // off.
    for (const auto& t : controllers())
        if (auto r = t->tabSpriteReceiver())
            r->echoBoolVal(t.get() == c);
}

void DragTabWindow::inspectSelectedController()
{
    const auto c = selectedController();
    if (closing_ || !c || c->deleted())
        return;
    if (const auto inspector = WorkspaceInspector::mainInstance())
        c->showInWorkspaceInspector(*inspector);
}

void DragTabWindow::updateMinControllerSize()
{
    double mw = 8, mh = 6;
    for (const auto& c : controllers()) {
        mw = std::max(mw, c->minViewSize().width());
        mh = std::max(mh, c->minViewSize().height());
    }
    // Wide enough for the strip (11 narrower than the tab view) to show every title whole, up
    // to a bound: past it the strip narrows tabs and shortens their titles.
    if (tabView_)
        mw = std::max(mw, std::min(tabView_->wholeTitlesWidth() + 11, kMostWidthForTabs));
    const QRect s = selectedControllerRect();
    // A tab that needs 300 by 200 in an 80 by 60 window finds 70 by 26. So dw is 230 and dh is
    // 174, and the window grows to 310 by 234, assuming the titles need no more width.
    const int dw = int(std::ceil(mw - s.width())), dh = int(std::ceil(mh - s.height()));
    // The content view's minimum bounds the user's resizes; a Qt minimum would stop the collapse.
    ModularWindowContentView* v = contentView();
    // The 10 and 34 are the margins selectedControllerRect() takes off; change them together.
    if (v)
        v->setMinSize(QSizeF(std::ceil(mw) + 10, std::ceil(mh) + 34));
    if (dw > 0 || dh > 0) {
        // Grows right and down (the top-left stays); never shrinks.
        const QSize grown(expandedSize().width() + std::max(dw, 0), expandedSize().height() + std::max(dh, 0));
        // While collapsed, only the window's width grows. The full height goes into the stored
        // size and the content view, ready for the next expansion.
        if (v && v->collapsedFlag()) {
            v->setExpandedSize(QSizeF(grown));
            v->resize(grown);
            resize(grown.width(), height());
            _layoutChildren();
        } else {
            resize(grown);
        }
    }
}

QSize DragTabWindow::expandedSize() const
{
    // A collapsed window's real size says nothing about the room its tabs will have, so layout
    // works from the stored expanded size.
    const ModularWindowContentView* v = contentView();
    return v && v->collapsedFlag() ? v->expandedSize().toSize() : size();
}

QRect DragTabWindow::selectedControllerRect() const
{
    const QSize s = expandedSize();
    // Leaves 17 rows above and below. In a 310 by 234 window the view is 300 by 200 at (5, 17) and
    // ends at 217, just above the tab strip at 219. Very small windows give zero instead of a
    // negative size.
    return QRect(5, 17, std::max(0, s.width() - 10), std::max(0, s.height() - 34));
}

void DragTabWindow::setTitle(const QString& title)
{
    // From another thread the call posts itself to the main thread and returns before the title
    // has changed.
    if (!isMainThread()) {
        QPointer<DragTabWindow> self(this);
        runOnMain([self, title] {
            if (self)
                self->setTitle(title);
        });
        return;
    }
    ModularWindow::setTitle(title);
    update();
}

std::shared_ptr<DragTabViewController> DragTabWindow::selectedController() const
{
    // Locked once, so the controller can't vanish between the test and the return. One that is
    // being deleted counts as no selection.
    auto c = selected_.lock();
    return c && !c->deleted() ? c : nullptr;
}

QList<std::shared_ptr<DragTabViewController>> DragTabWindow::controllers() const
{
    // Returns strong references in a list of its own, so callers can loop without the lock and
    // even remove tabs as they go.
    std::lock_guard<std::mutex> lock(listLock_);
    QList<std::shared_ptr<DragTabViewController>> out;
    for (const auto& w : controllers_)
        if (auto c = w.lock(); c && !c->deleted())
            out.append(c);
    return out;
}

std::shared_ptr<DragTabViewController> DragTabWindow::controllerAt(qsizetype index) const
{
    const auto list = controllers();
    // The index counts live controllers only, so it can differ from the place in controllers_
    // while dead entries remain there.
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

qint64 DragTabWindow::indexOfController(const DragTabViewController* controller) const
{
    if (!controller)
        return -1;
    const auto list = controllers();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == controller)
            return i;
    return -1;
}

void DragTabWindow::_resetDesiredIndices()
{
    const auto list = controllers();
    for (qsizetype i = 0; i < list.size(); ++i)
        list.at(i)->setDesiredIndex(qint32(i));
}

void DragTabWindow::sortControllers()
{
    auto list = controllers();   // drops controllers that are gone or deleted
    // Stable, so tabs with equal desired indices keep the order they had in the list.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->desiredIndexCompare(b.get()) < 0; });
    {
        std::lock_guard<std::mutex> lock(listLock_);
        controllers_.clear();
        for (const auto& c : list)
            controllers_.append(c);
    }
    _tabsChanged();
}

void DragTabWindow::_tabsChanged()
{
    if (tabView_)
        tabView_->setSpritesNeedUpdate();
    if (auto c = selectedController())
        setTitle(c->controllerWindowTitle());
    update();
}

QRect DragTabWindow::closeButtonRect() const
{
    const int c = kTitleBar - 2;
    return QRect(width() - 1 - 2 - c, 1, c, c);
}

QRect DragTabWindow::inspectButtonRect() const
{
    return QRect(2, 1, kTitleBar - 2, kTitleBar - 2);
}

QRect DragTabWindow::previewButtonRect() const
{
    const QRect close = closeButtonRect();
    // In a window 310 wide the close button is 13 square at x 294. This one is 22 wide, 22.75 cut
    // to a whole number, and starts at x 271, leaving a gap of 1.
    const int w = int(1.75 * close.height());
    return QRect(close.x() - 1 - w, close.y(), w, close.height());
}

void DragTabWindow::resizeEvent(QResizeEvent* event)
{
    ModularWindow::resizeEvent(event);
    _layoutChildren();
}

void DragTabWindow::_layoutChildren()
{
    const QSize s = expandedSize();
    if (tabView_)
        tabView_->setGeometry(3, s.height() - 3 - 12, std::max(0, s.width() - 21), 12);
    // The parent is checked because the view may have been taken into another widget since it was
    // shown.
    if (QWidget* v = shownView_.data(); v && v->parentWidget() == this)
        v->setGeometry(selectedControllerRect());
    if (auto* cv = dragTabContentView())
        cv->updateButtonSprites();
}

void DragTabWindow::closeSelectedTab()
{
    if (windowLock())
        return;
    if (auto c = selectedController()) {
        // c keeps the controller alive for the callback, which runs once the tab has left. Even if
        // the window closes here, its deletion is deferred, so returning through it works.
        removeController(c.get());   // the window closes with its last tab
        c->postCloseWindowCallback();
    }
}

void DragTabWindow::closeEvent(QCloseEvent* event)
{
    // Closed from outside (the window manager): the tabs leave and are told so.
    if (!closing_) {
        // Copied first because the removals empty the window's own list. All tabs leave before the
        // first callback, so no controller is told while another is still in the window.
        const auto list = controllers();
        for (const auto& c : list)
            removeController(c.get(), false, false);
        for (const auto& c : list)
            c->postCloseWindowCallback();
        closing_ = true;
        registry().removeAll(this);
    }
    // The event is accepted, after which WA_DeleteOnClose frees the window.
    QWidget::closeEvent(event);
}

// ---- DragTabWindowContentView

DragTabWindowContentView::DragTabWindowContentView(QWidget* parent) : ModularWindowContentView(parent)
{
    const auto m = spriteManager();
    auto make = [&](void (DragTabWindowContentView::*draw)(PLSprite&, QPainter&),
                    void (DragTabWindowContentView::*action)(PLSprite&)) {
        // The unit rectangle is only a start value; updateButtonSprites sets the real one from the
        // window's width.
        SpritePtr s = m->makeNewSpriteAtTopForRect(QRectF(1, 1, 1, 1));
        // The callbacks hold a plain pointer to this view, so the sprites must not be used after
        // it is gone.
        s->setDrawCallback([this, draw](PLSprite& sp, QPainter& p) { (this->*draw)(sp, p); });
        if (action)
            s->setActionCallback([this, action](PLSprite& sp) { (this->*action)(sp); });
        return s;
    };
    closeSprite_ = make(&DragTabWindowContentView::drawCloseWindowSprite, &DragTabWindowContentView::closeWindowSpriteAction);
    inspectSprite_ = make(&DragTabWindowContentView::drawInspectSprite, &DragTabWindowContentView::inspectSpriteAction);
    // The preview popover has no action yet: the sprite only keeps the press off the title bar.
    previewSprite_ = make(&DragTabWindowContentView::drawPreviewPopoverSprite, nullptr);
    // Both stay hidden until a selected controller asks for them.
    inspectSprite_->setHidden(true);
    previewSprite_->setHidden(true);
    updateButtonSprites();
}

QVariantList DragTabWindowContentView::createAllWindowSnapArray()
{
    return WindowLayoutMatching::snapshotList(WindowLayoutMatching::createAllWindowSnapArray(WorkspaceLayoutHost::shared()));
}

void DragTabWindowContentView::loadAllWindowSnapArray(const QVariant& stored)
{
    WindowLayoutMatching::loadAllWindowSnapArray(WorkspaceLayoutHost::shared(), stored);
}

DragTabWindow* DragTabWindowContentView::dragTabWindow() const
{
    return dynamic_cast<DragTabWindow*>(modWindow());
}

void DragTabWindowContentView::updateSprites()
{
    ModularWindowContentView::updateSprites();
    updateButtonSprites();
}

void DragTabWindowContentView::updateButtonSprites()
{
    DragTabWindow* w = dragTabWindow();
    if (!closeSprite_ || !inspectSprite_ || !previewSprite_)
        return;
    if (!w) {
        inspectSprite_->setHidden(true);
        previewSprite_->setHidden(true);
        return;
    }
    closeSprite_->setRect(QRectF(w->closeButtonRect()));
    inspectSprite_->setRect(QRectF(w->inspectButtonRect()));
    previewSprite_->setRect(QRectF(w->previewButtonRect()));
    inspectSprite_->setHidden(!w->inspectButtonShown());
    previewSprite_->setHidden(!w->previewButtonShown());
    update();
}

void DragTabWindowContentView::drawCloseWindowSprite(PLSprite& sprite, QPainter& p)
{
    // Under the window lock the cross isn't drawn, in step with closeSelectedTab, which then
    // refuses.
    if (deleted() || windowLock())
        return;
    const QColor fg = themeColor(QStringLiteral("ModWindowColorTitleText"), QColor(220, 220, 224));
    const QRectF c = sprite.rect().adjusted(2, 2, -2, -2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fg, 2));
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
}

void DragTabWindowContentView::drawInspectSprite(PLSprite& sprite, QPainter& p)
{
    if (deleted())
        return;
    const QColor fg = themeColor(QStringLiteral("ModWindowColorTitleText"), QColor(220, 220, 224));
    // In the 13-pixel button at (2, 1) the lens is a circle 6 wide at (4, 3), and the handle runs
    // from (9, 8) to (13, 12), inside the button.
    const QRectF g = sprite.rect().adjusted(2, 2, -5, -5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fg, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(g);
    p.drawLine(g.bottomRight() - QPointF(1, 1), g.bottomRight() + QPointF(3, 3));
}

void DragTabWindowContentView::drawPreviewPopoverSprite(PLSprite& sprite, QPainter& p)
{
    if (deleted())
        return;
    const QColor fg = themeColor(QStringLiteral("ModWindowColorTitleText"), QColor(220, 220, 224));
    // A 22 by 13 button gives an ellipse 18 by 7 with a pupil of radius 2.
    const QRectF e = sprite.rect().adjusted(2, 3, -2, -3);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fg, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(e);
    p.setBrush(fg);
    p.drawEllipse(e.center(), 2, 2);
}

void DragTabWindowContentView::closeWindowSpriteAction(PLSprite& sprite)
{
    // Acts only when the button is released inside the sprite, so a press can be cancelled by
    // dragging off it.
    if (sprite.lastActionType() != PLSprite::ActionMouseUp || !sprite.lastActionInBounds())
        return;
    if (DragTabWindow* w = dragTabWindow())
        w->closeSelectedTab();
}

void DragTabWindowContentView::inspectSpriteAction(PLSprite& sprite)
{
    // Same release rule as for closing, but unlike closing this works under the window lock too.
    if (sprite.lastActionType() != PLSprite::ActionMouseUp || !sprite.lastActionInBounds())
        return;
    if (DragTabWindow* w = dragTabWindow())
        w->inspectSelectedController();
}
