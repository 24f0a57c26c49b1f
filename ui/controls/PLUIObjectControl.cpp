/*
 * Shows an item bound by weak reference, in one of two ways. A view with a render kind is laid out
 * and drawn into an offscreen image by renderToBitmap, and paintShown copies the newest image to
 * the screen; a view without a kind lays out and draws its sprites directly while painting.
 * Changes set layoutNeeded_ and needsRender_, and a paint that finds the image out of step with
 * the view's size, shape or density sets them again. slot_->lock keeps rendering, the layout on a
 * press and teardown apart, and the view pointer in the slot is null once teardown has begun to
 * unbind. Tall views may be rotated, so mouse and drop points are mapped to draw coordinates
 * before any sprite is tested.
 */
#include "ui/controls/PLUIObjectControl.h"

#include "control/routing/DataSourceDrag.h"
#include "ui/controls/UIItemDrawing.h"
#include "ui/controls/UIItemSurface.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

const QString PLUIObjectControl::kDataSourceDragType = DataSourceDrag::kPasteboardType;
const QString PLUIObjectControl::kOSCSendDragValueType = DataSourceDrag::kOSCSendValueType;

// selfHandle_ points at this with a deleter that does nothing, so dropping it never destroys the
// widget. It serves to give out weak references and to let teardown see when the last strong copy
// made from them is gone.
PLUIObjectControl::PLUIObjectControl(QWidget* parent)
    : PLSpriteControl(parent), slot_(std::make_shared<PLUIRenderSlot>()),
      selfHandle_(static_cast<PLUIObjectViewProtocol*>(this), [](PLUIObjectViewProtocol*) {})
{
    slot_->view.store(this);
    if (width() > 0 && height() > 0)
        setVertFlag(height() > width());
    if (const auto m = spriteManager())
        sprites_.makeBgSprite(*m);
    setAcceptDrops(true);
}

PLUIObjectControl::~PLUIObjectControl()
{
    // Kinds run their own teardown first; this covers a control deleted as a plain widget.
    PLUIObjectControl::prepareToBeDeleted();
}

// The strong reference keeps the item alive while the caller uses it. The item can vanish between
// two calls, so take it once, test it and use that copy.
std::shared_ptr<PLUIObjectProtocol> PLUIObjectControl::myUIObject() const
{
    if (deleted())
        return nullptr;
    std::lock_guard<std::mutex> lock(objectLock_);
    return myObject_.lock();
}

std::weak_ptr<PLUIObjectViewProtocol> PLUIObjectControl::weakView() const
{
    std::lock_guard<std::mutex> lock(objectLock_);
    return selfHandle_;
}

void PLUIObjectControl::setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item)
{
    {
        std::lock_guard<std::mutex> lock(objectLock_);
        myObject_ = item;
    }
    if (deleted())
        return;
    // Asked for after objectLock_ is released: it is a plain mutex, which one thread cannot take
    // twice, and myUIObject takes it too.
    setSpritesNeedUpdate(true);
}

// Only stores the kind. The hosting surface is chosen when the view is shown or gets another
// parent, so set the kind before that.
void PLUIObjectControl::setRenderKind(UIItemRenderPass::Kind kind)
{
    renderKind_ = kind;
}

// ---- render requests

void PLUIObjectControl::setSpritesNeedUpdate(bool needed)
{
    // False is ignored here: a pending layout is cleared by the code that carries it out, not by a
    // caller.
    if (!needed || deleted())
        return;
    PLSpriteControl::setSpritesNeedUpdate(true);
    // Set before the render is requested, so that a render starting at once already sees that it
    // must lay out.
    layoutNeeded_.store(true);
    setNeedsRender(true);
    if (followsItemChangesOnMain())
        _queueItemDidChange();
}

void PLUIObjectControl::_queueItemDidChange()
{
    // Many flags from receiver threads collapse into one queued refresh.
    if (refreshQueued_.exchange(true))
        return;
    // With this as the context object, Qt runs the call on the view's thread and drops it if the
    // view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh runs, so a change arriving during itemDidChange queues
            // another refresh instead of being lost.
            refreshQueued_.store(false);
            if (!deleted())
                itemDidChange();
        },
        Qt::QueuedConnection);
}

void PLUIObjectControl::setNeedsRender(bool needs)
{
    if (deleted())
        return;
    if (!needs) {
        UIItemRenderPass::withdraw(renderKind_, slot_, needsRender_);
        return;
    }
    // Without a kind there is no render pass to join; the queued itemDidChange calls update() on
    // the view's own thread, and the paint does the drawing.
    if (renderKind_ == UIItemRenderPass::None) {
        needsRender_.store(true);
        _queueItemDidChange();
        return;
    }
    UIItemRenderPass::request(renderKind_, slot_, needsRender_);
}

void PLUIObjectControl::setRenderedNeedsDisplay(bool needs)
{
    if (!deleted())
        renderedNeedsDisplay_.store(needs);
}

void PLUIObjectControl::itemDidChange()
{
    if (renderKind_ == UIItemRenderPass::None)
        update();
}

QImage PLUIObjectControl::renderedImage() const
{
    return images_.front();
}

QSizeF PLUIObjectControl::bitmapSize() const
{
    return images_.size();
}

// ---- offscreen rendering

void PLUIObjectControl::renderToBitmap()
{
    // Held for the whole render, so teardown waits for it. deleted() is tested after locking
    // because the view may have been retired while this thread waited.
    std::lock_guard g(slot_->lock);
    if (deleted())
        return;
    // The geometry comes from one set of copies and not from the widget, which may be read only on
    // the main thread.
    const PLViewLocalCopies::Values copies = localCopies()->values();
    const int w = int(std::ceil(copies.frame.width()));
    const int h = int(std::ceil(copies.frame.height()));
    // No window or no size: the request stays and is tried again next step.
    if (w < 1 || h < 1 || !copies.hasWindow)
        return;
    // The shape has flipped since the orientation was last set, so the sprites sit in bounds with
    // the wrong sides. A square counts as horizontal.
    if ((h > w) != vertFlag_.load())
        layoutNeeded_.store(true);
    if (layoutNeeded_.exchange(false)) {
        updateSprites();
        // updateSprites may turn the view through setVertFlag, which sets the flag again although
        // the layout after it already used the new orientation. Left set, it would cost a second
        // layout.
        layoutNeeded_.store(false);
    }
    // Requests made from here on (other threads) keep the view listed for the next step.
    needsRender_.store(false);

    const double scale = std::max(1.0, localToBackingBoundsMultiplier());
    // Both steps round up. A frame 100.5 wide gives w = 101; at scale 1.5 that is 151.5, so the
    // image is 152 pixels wide and its last column is only half covered by the view.
    const QSize pixels(int(std::ceil(w * scale)), int(std::ceil(h * scale)));
    QImage* back = images_.back(pixels, scale);
    if (!back) {
        // The request was cleared just above, so it is put back; the image published earlier stays
        // on screen until a later step succeeds.
        needsRender_.store(true);
        return;
    }
    QImage& img = *back;
    const QRectF viewBounds(0, 0, w, h);
    const QColor clear = clearColor();
    const bool hasClear = clear.isValid() && clear.alpha() > 0;
    // The clear colour is copied over every pixel when the view fills whole backing pixels;
    // otherwise its edges blend with what lies under them, which must be nothing.
    if (!hasClear || pixels.width() != w * scale || pixels.height() != h * scale)
        img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasClear) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(viewBounds, clear);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            theme_.requestClearColorOnce();
        }
        // The rotation applies to the contents alone. The drop tint and the veil below fill the
        // view in its unrotated coordinates.
        p.save();
        p.setTransform(drawToWidgetTransform());
        renderContents(p, _drawBoundsFor(viewBounds));
        p.restore();

        const auto item = myUIObject();
        // A view without an item counts as disabled and so gets the veil as well.
        const bool enabled = item && item->enabled();
        if (enabled && !preventClickInspect()) {
            const UIItemDropTarget::Flags drops = drops_.flags();
            if (drops.dataSource || drops.oscSend) {
                // Plus adds the channels and stops at 255: an opaque grey of (40, 40, 40) becomes
                // (255, 40, 40) under a data source drop, and the contents stay readable.
                p.setCompositionMode(QPainter::CompositionMode_Plus);
                p.fillRect(viewBounds, drops.dataSource ? QColor(255, 0, 0) : QColor(0, 255, 0));
            }
        } else if (!enabled && hasClear) {
            // SourceAtop paints only where the image already has pixels. The veil leaves 35 % of
            // the contents: white over an opaque black clear colour comes out at about 89 of 255.
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QColor veil = clear;
            veil.setAlphaF(0.65f);
            p.fillRect(viewBounds, veil);
        }
    }
    // Published only after the painter's scope has ended, since the image must not change once it
    // can be shown. The display flag is set last, so whoever sees it finds the new image in place.
    images_.publish(QSizeF(w, h));
    UIItemRenderPass::finishRender(renderKind_, slot_, needsRender_);
    renderedNeedsDisplay_.store(true);
}

void PLUIObjectControl::renderContents(QPainter& painter, const QRectF& bounds)
{
    (void)bounds;
    if (const auto m = spriteManager())
        m->drawSprites(painter);
}

void PLUIObjectControl::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (deleted())
        return;
    QPainter p(this);
    paintShown(p);
}

void PLUIObjectControl::paintShown(QPainter& p)
{
    if (deleted())
        return;
    // Its own paint follows an expose; a hosted view's copies follow its events, and a repaint
    // by its surface refreshes them only when the view moved in its window (a scroll).
    const QPoint inWindow = mapTo(window(), QPoint(0, 0));
    if (!surface_.surface() || inWindow != lastShownAt_) {
        refreshLocalCopies();
        lastShownAt_ = inWindow;
    }
    const QRectF viewBounds(rect());
    const bool kindView = renderKind_ != UIItemRenderPass::None;
    if (!kindView || !myUIObject()) {
        // Plain sprite drawing on main; a kind view lays out only on its render thread.
        if (!kindView && layoutNeeded_.exchange(false))
            updateSprites();
        const QColor clear = clearColor();
        if (clear.isValid() && clear.alpha() > 0)
            p.fillRect(viewBounds, clear);
        p.save();
        // Combined with the painter's transform instead of replacing it, so a painter already
        // moved to this view's place keeps its offset.
        p.setTransform(drawToWidgetTransform(), true);
        if (const auto m = spriteManager())
            m->drawSprites(p);
        p.restore();
        finishedDrawing();
        return;
    }
    const QSizeF size = images_.paintFront(p);
    // Nothing has been rendered yet, so nothing is drawn now; the request brings the first image.
    if (size.isEmpty()) {
        setNeedsRender(true);
        return;
    }
    renderedNeedsDisplay_.store(false);
    // The flash image is on screen: the next render shows the normal look again.
    if (needsExtraRedraw_.load() && !needsRender()) {
        // Reached only with no render pending. While one is pending, the image just painted may be
        // older than the flash, and clearing the flag would lose it.
        needsExtraRedraw_.store(false);
        setNeedsRender(true);
    }
    // These tests must follow the rules of the render: sizes rounded up, strictly taller than
    // wide, and a scale of at least 1. If they differed, every paint would ask for a new layout
    // and render without end.
    const QSizeF now(std::ceil(width()), std::ceil(height()));
    const bool shapeChanged = width() > 0 && height() > 0 && (height() > width()) != vertFlag_.load();
    // On a screen of another density the layout, which rounds in backing pixels, is made again.
    const bool densityChanged = std::max(1.0, localToBackingBoundsMultiplier()) != sprites_.layoutScale();
    if (size != now || shapeChanged || densityChanged)
        setSpritesNeedUpdate(true);
}

// A flash takes two renders: the one asked for here, and one that paintShown asks for after it has
// painted the flash and cleared the flag.
void PLUIObjectControl::setNeedsExtraRedraw(bool flag)
{
    // A view out of any window shows the normal look when it next renders.
    if (deleted() || !viewIsVisible())
        return;
    needsExtraRedraw_.store(flag);
    setNeedsRender(true);
}

void PLUIObjectControl::inspectUnderlyingItem()
{
    const auto item = myUIObject();
    if (!deleted() && item && !item->inspected() && !preventClickInspect())
        item->inspectThisItem();
}

// Does not test preventClickInspect, so an item inspected earlier can still be let go after
// inspecting by click has been prevented.
void PLUIObjectControl::uninspectUnderlyingItem()
{
    if (const auto item = myUIObject(); item && item->inspected())
        item->uninspectThisItem();
}

// ---- vertical mode

void PLUIObjectControl::setVertFlag(bool vertical)
{
    // vertFlag_ holds the view's shape and rotated_ how it is drawn. With skipBoundsRotation_ set,
    // a tall view is vertical but not rotated.
    const bool rotate = vertical && !skipBoundsRotation_.load();
    // Every layout comes through here by way of updateSprites. Without this return each one would
    // request the next.
    if (vertical == vertFlag_.load() && rotate == rotated_.load())
        return;
    vertFlag_.store(vertical);
    if (!deleted())
        rotated_.store(rotate);
    layoutNeeded_.store(true);
    setNeedsRender(true);
}

void PLUIObjectControl::setSkipBoundsRotation(bool skip)
{
    skipBoundsRotation_.store(skip);
    // Worked out here directly, because the shape has not changed and so nothing else would bring
    // rotated_ up to date.
    rotated_.store(vertFlag_.load() && !skip);
    setSpritesNeedUpdate(true);
}

// A rotated view swaps its sides: one 30 wide and 200 high is drawn as if it were 200 wide and 30
// high, so drawing code handles only the horizontal case.
QRectF PLUIObjectControl::_drawBoundsFor(const QRectF& widgetBounds) const
{
    if (!rotated_.load())
        return QRectF(0, 0, widgetBounds.width(), widgetBounds.height());
    return QRectF(0, 0, widgetBounds.height(), widgetBounds.width());
}

QRectF PLUIObjectControl::drawBounds() const
{
    return _drawBoundsFor(localCopies()->localBounds());
}

QTransform PLUIObjectControl::drawToWidgetTransform() const
{
    if (!rotated_.load())
        return {};
    // Draw x runs up the view, draw y runs right: (u, v) -> (v, H - u).
    const double h = localCopies()->localBounds().height();
    // The translation is written first but acts on a point last. With a height of 200, the draw
    // origin (0, 0) lands at (0, 200), the bottom left, and (200, 30) lands at (30, 0), the top
    // right of a view 30 wide.
    QTransform t;
    t.translate(0, h);
    t.rotate(-90);
    return t;
}

// The way back for mouse and drop points: in a rotated view 200 high, a click at (10, 150) becomes
// (50, 10), a quarter of the way along the draw width. Unrotated points come back unchanged.
QPointF PLUIObjectControl::widgetToDrawPoint(const QPointF& point) const
{
    return drawToWidgetTransform().inverted().map(point);
}

// ---- sprites

void PLUIObjectControl::wireBgSprite(PLSprite& sprite)
{
    // The callbacks hold the slot weakly and read its view pointer at each call. After teardown
    // that pointer is null, so a sprite still held elsewhere does nothing instead of reaching a
    // destroyed control.
    const std::weak_ptr<PLUIRenderSlot> weakSlot = slot_;
    sprite.setDelegate(slot_);
    sprite.setDrawCallback([weakSlot](PLSprite& s, QPainter& p) {
        if (const auto slot = weakSlot.lock())
            if (PLUIObjectControl* v = slot->view.load())
                v->drawBgSprite(s, p);
    });
    sprite.setActionCallback([weakSlot](PLSprite& s) {
        if (const auto slot = weakSlot.lock())
            if (PLUIObjectControl* v = slot->view.load())
                v->actionBgSprite(s);
    });
}

void PLUIObjectControl::wirePresetSprite(PLSprite& sprite)
{
    const std::weak_ptr<PLUIRenderSlot> weakSlot = slot_;
    sprite.setDelegate(slot_);
    sprite.setDrawCallback([weakSlot](PLSprite& sp, QPainter& p) {
        if (const auto slot = weakSlot.lock())
            if (PLUIObjectControl* v = slot->view.load())
                v->drawPresetSprite(sp, p);
    });
    sprite.setActionCallback([weakSlot](PLSprite& sp) {
        if (const auto slot = weakSlot.lock())
            if (PLUIObjectControl* v = slot->view.load())
                v->actionPresetSprite(sp);
    });
}

void PLUIObjectControl::setClearColor(const QColor& color)
{
    if (deleted())
        return;
    // The old colour is read before the base replaces it, so setting the same colour again costs
    // no render.
    const QColor old = clearColor();
    PLSpriteControl::setClearColor(color);
    if (old != color)
        setNeedsRender(true);
}

void PLUIObjectControl::updateSprites()
{
    // The orientation is settled first, because the bounds used by the sprite layout below depend
    // on it. An empty frame has no shape and leaves the orientation as it was.
    const QRectF frame = localFrame();
    if (frame.width() > 0 && frame.height() > 0)
        setVertFlag(frame.height() > frame.width());
    updateBGAndPresetSprites();
}

// A missing "NSFont", or a value of another type, falls back to the application's default font;
// the width is then that font's and not zero.
double PLUIObjectControl::presetLabelWidth(const QString& label, const QVariantMap& attribs) const
{
    const QVariant f = attribs.value(QStringLiteral("NSFont"));
    const QFont font = f.metaType().id() == QMetaType::QFont ? f.value<QFont>() : QFont();
    return QFontMetricsF(font).horizontalAdvance(label);
}

void PLUIObjectControl::updateBGAndPresetSprites()
{
    if (deleted())
        return;
    const QRectF b = drawBounds();
    const auto m = spriteManager();
    if (!m)
        return;
    sprites_.layOut(*m, b, std::max(1.0, localToBackingBoundsMultiplier()), myUIObject());
}

void PLUIObjectControl::populateStrokeAndCornerVertices(double radius, int verticesPerCorner)
{
    if (deleted())
        return;
    sprites_.populateOutline(drawBounds(), std::max(1.0, localToBackingBoundsMultiplier()), radius, verticesPerCorner);
}

bool PLUIObjectControl::encodeFanVertTriplets(const VertTriplet* verts, int count, QPainter& painter,
                                              const QColor& color) const
{
    return UIItemDrawing::fillFan(verts, count, painter, color, std::max(1.0, localToBackingBoundsMultiplier()));
}

bool PLUIObjectControl::encodeLineStripVertTriplets(const VertTriplet* verts, int count, QPainter& painter,
                                                    double lineWidth, const QColor& color) const
{
    return UIItemDrawing::strokeLineStrip(verts, count, painter, lineWidth, color,
                                          std::max(1.0, localToBackingBoundsMultiplier()));
}

void PLUIObjectControl::actionPresetSprite(PLSprite& sprite)
{
    if (sprite.hidden() || sprite.locked() || deleted())
        return;
    const auto item = myUIObject();
    if (!item || !item->enabled())
        return;
    // Trigger on the press, as a button would.
    if (sprite.lastActionType() != PLSprite::ActionMouseDown)
        return;
    // userInfo carries the preset index as a number, the same one a drop on this sprite reports in
    // dropConcluded.
    item->triggerPresetAtIndex(sprite.userInfo().toLongLong());
}

// ---- grid frame and snapshots

QRectF PLUIObjectControl::gridFrame() const
{
    return gridFrame_.frame();
}

void PLUIObjectControl::setGridFrame(const QRectF& frame)
{
    gridFrame_.setFrame(frame);
}

QVariantMap PLUIObjectControl::createSnapshot() const
{
    if (deleted())
        return {};
    const auto item = myUIObject();
    QVariantMap snap = item ? item->createSnapshot() : QVariantMap();
    // Written after the item's values, into the same map. Without an item the snapshot still
    // carries the grid frame.
    gridFrame_.writeTo(snap);
    return snap;
}

void PLUIObjectControl::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (snapshot.isEmpty() || deleted())
        return;
    // The grid frame belongs to the view, so it is restored even when no item is bound.
    gridFrame_.readFrom(snapshot);
    if (auto item = myUIObject())
        item->loadSnapshot(snapshot, andOutput);
}

void PLUIObjectControl::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (snapshot.isEmpty() || deleted())
        return;
    gridFrame_.readFrom(snapshot);
    if (auto item = myUIObject())
        item->loadLocalSnapshot(snapshot, andOutput);
}

void PLUIObjectControl::resetToDefault(bool andOutput)
{
    if (auto item = myUIObject())
        item->resetToDefault(andOutput);
}

// ---- teardown

void PLUIObjectControl::prepareToBeDeleted()
{
    // Teardown can be reached more than once, by an explicit call and then by the destructor;
    // later calls end here.
    if (retired_.load())
        return;
    surface_.leave(true);
    // The request is withdrawn before the view is retired, because setNeedsRender does nothing on
    // a deleted view.
    setNeedsRender(false);
    {
        // Waits for a render of this view in flight; no render starts on it after this.
        std::lock_guard g(slot_->lock);
        retired_.store(true);
        slot_->view.store(nullptr);
    }
    // Read from myObject_ itself, since myUIObject returns null for a deleted view. The local copy
    // keeps the item alive through removeView.
    std::shared_ptr<PLUIObjectProtocol> item;
    {
        std::lock_guard<std::mutex> lock(objectLock_);
        item = myObject_.lock();
    }
    drag_.release();
    // Called without objectLock_, so that a call back into this view that takes the lock cannot
    // deadlock.
    if (item)
        item->removeView(this);
    std::weak_ptr<PLUIObjectViewProtocol> handle;
    {
        std::lock_guard<std::mutex> lock(objectLock_);
        myObject_.reset();
        // handle is weak, so once the view's own strong reference is reset it expires as soon as
        // the last copy locked by an item is dropped. From here on weakView gives out an empty
        // handle.
        handle = selfHandle_;
        selfHandle_.reset();
    }
    // An item being torn down on another thread may have taken this view's handle before the
    // unbinding and still be calling into it: wait for the last such call to return (they never
    // wait on main), so that none reaches a destroyed view.
    while (!handle.expired())
        std::this_thread::yield();
    PLSpriteControl::prepareToBeDeleted();
}

// ---- events

void PLUIObjectControl::showEvent(QShowEvent* event)
{
    // Before the base makes the view renderable (its window copy), so the first image is themed.
    theme_.themeBeforeRender();
    PLSpriteControl::showEvent(event);
    _refreshVisible();
    _updateHosting();
    if (UIItemSurface* s = surface_.surface())
        s->updateHostRect(geometry());
    setNeedsRender(true);
}

UIItemSurface* PLUIObjectControl::hostingSurface() const
{
    return surface_.surface();
}

bool PLUIObjectControl::event(QEvent* event)
{
    const bool done = PLSpriteControl::event(event);
    // Raised or lowered: the surface stays under the lowest of its items.
    if (UIItemSurface* s = surface_.surface(); s && event->type() == QEvent::ZOrderChange)
        s->placeUnder(this);
    return done;
}

void PLUIObjectControl::moveEvent(QMoveEvent* event)
{
    PLSpriteControl::moveEvent(event);
    // The view paints nothing itself while hosted: the surface repaints where it was and is.
    if (UIItemSurface* s = surface_.surface())
        s->itemGeometryChanged(QRect(event->oldPos(), size()), geometry());
}

void PLUIObjectControl::_updateHosting()
{
    // Stays null for a deleted view, one without a kind, a window or a view with no parent; none
    // of these is to be hosted.
    UIItemSurface* wanted = nullptr;
    if (!deleted() && renderKind_ != UIItemRenderPass::None && !isWindow() && parentWidget())
        wanted = UIItemSurface::surfaceFor(parentWidget());
    surface_.join(wanted);
}

void PLUIObjectControl::hideEvent(QHideEvent* event)
{
    PLSpriteControl::hideEvent(event);
    _refreshVisible();
}

void PLUIObjectControl::resizeEvent(QResizeEvent* event)
{
    PLSpriteControl::resizeEvent(event);
    // The old rectangle pairs the present position with the old size, so after shrinking from 100
    // to 80 wide it still covers the 20 given up.
    if (UIItemSurface* s = surface_.surface())
        s->itemGeometryChanged(QRect(pos(), event->oldSize()), geometry());
    _refreshVisible();
    if (width() > 0 && height() > 0)
        setVertFlag(height() > width());
    setSpritesNeedUpdate(true);
}

void PLUIObjectControl::changeEvent(QEvent* event)
{
    PLSpriteControl::changeEvent(event);
    // A new superview may bring another background colour.
    if (event->type() == QEvent::ParentChange && !deleted()) {
        // Another parent, another surface (or none, as a window).
        if (isVisible())
            _updateHosting();
        else
            surface_.leave();
        formatSupplierMayHaveChanged();
        setNeedsRender(true);
    }
}

void PLUIObjectControl::_refreshVisible()
{
    refreshLocalCopies();
}

namespace {

QMouseEvent mapped(const QMouseEvent* e, const QPointF& local)
{
    return QMouseEvent(e->type(), local, e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                       e->modifiers(), e->pointingDevice());
}

} // namespace

void PLUIObjectControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        mouseIsDownAtomic_.store(true);
    // A kind view lays out on its render thread; a press before its first render lays it out
    // here (no render runs meanwhile), so the press finds its sprites like any other.
    if (renderKind_ != UIItemRenderPass::None && layoutNeeded_.load()) {
        // The flag is tested again under the lock, as a render may have done the layout during the
        // wait. The copies are refreshed first because the layout takes its bounds from them.
        std::lock_guard g(slot_->lock);
        refreshLocalCopies();
        if (!deleted() && layoutNeeded_.exchange(false))
            updateSprites();
    }
    // Mapped only after the layout above, which may have rotated the view. The base handles a copy
    // of the event, so its accepted state is carried back; Qt uses that on the original to decide
    // whether the parent gets the press.
    QMouseEvent m = mapped(event, widgetToDrawPoint(event->position()));
    PLSpriteControl::mousePressEvent(&m);
    event->setAccepted(m.isAccepted());
}

void PLUIObjectControl::mouseMoveEvent(QMouseEvent* event)
{
    QMouseEvent m = mapped(event, widgetToDrawPoint(event->position()));
    PLSpriteControl::mouseMoveEvent(&m);
    event->setAccepted(m.isAccepted());
}

void PLUIObjectControl::mouseReleaseEvent(QMouseEvent* event)
{
    QMouseEvent m = mapped(event, widgetToDrawPoint(event->position()));
    PLSpriteControl::mouseReleaseEvent(&m);
    event->setAccepted(m.isAccepted());
    // buttons() no longer includes the button just released, so letting go of the left while the
    // right is held keeps the flag set.
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        mouseIsDownAtomic_.store(false);
}

// ---- drag and drop

QByteArray PLUIObjectControl::archiveDragDict(const QVariantMap& dict)
{
    return DataSourceDrag::encode(dict);
}

std::optional<QVariantMap> PLUIObjectControl::unarchiveDragDict(const QByteArray& data)
{
    return DataSourceDrag::decodeDataSourcePayload(data);
}

bool PLUIObjectControl::targetOfDataSourceDrop() const
{
    return drops_.flags().dataSource;
}

bool PLUIObjectControl::targetOfOSCSendDrop() const
{
    return drops_.flags().oscSend;
}

void PLUIObjectControl::setDropTargets(bool dataSource, bool oscSend)
{
    drops_.setFlags({dataSource, oscSend});
    setNeedsRender(true);
}

bool PLUIObjectControl::refusesDrops() const
{
    if (deleted() || preventClickInspect())
        return true;
    const auto item = myUIObject();
    // An item that is the source of the running drag refuses, so it cannot be dropped on itself.
    return !item || !item->enabled() || item->actingAsDSDragSource();
}

bool PLUIObjectControl::dropEntered(const QMimeData* mime)
{
    if (!mime || refusesDrops())
        return false;
    const auto item = myUIObject();
    // Tested again although refusesDrops did so: the item is held weakly and may have gone since
    // that call.
    if (!item)
        return false;
    switch (UIItemDropTarget::acceptance(*item, *mime)) {
    case UIItemDropTarget::Kind::DataSource:
        setDropTargets(true, false);
        return true;
    case UIItemDropTarget::Kind::OSCSend:
        setDropTargets(false, true);
        return true;
    case UIItemDropTarget::Kind::None:
        break;
    }
    return false;
}

void PLUIObjectControl::dropExited()
{
    setDropTargets(false, false);
}

void PLUIObjectControl::dropConcluded(const QMimeData* mime, const QPointF& point)
{
    if (!mime || refusesDrops())
        return;
    const auto item = myUIObject();
    if (!item)
        return;
    // The function finds the preset under the drop: the index of the first visible sprite that
    // contains the point, or -1 when there is none. The point is mapped first because sprites are
    // laid out in draw coordinates.
    UIItemDropTarget::conclude(*item, *mime, [&] {
        const QPointF local = widgetToDrawPoint(point);
        for (const auto& sprite : presetSprites())
            if (!sprite->hidden() && sprite->checkPoint(local))
                return sprite->userInfo().toLongLong();
        return qint64(-1);
    });
}

void PLUIObjectControl::dragEnterEvent(QDragEnterEvent* event)
{
    if (dropEntered(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PLUIObjectControl::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropUpdated()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PLUIObjectControl::dragLeaveEvent(QDragLeaveEvent* event)
{
    (void)event;
    dropExited();
}

void PLUIObjectControl::dropEvent(QDropEvent* event)
{
    // Asked again at the drop itself, since the item may have been disabled or unbound while the
    // drag hovered.
    if (!refusesDrops()) {
        dropConcluded(event->mimeData(), event->position());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Qt sends no leave event after a drop, so the highlight is taken off here, whether the drop
    // was accepted or not.
    dropExited();
}

void PLUIObjectControl::beginDataSourceDrag()
{
    if (deleted() || drag_.running())
        return;
    const auto dict = drag_.begin(myUIObject());
    if (!dict)
        return;
    // The cursor is only the fallback. With a sprite in use the drag starts where it was pressed,
    // mapped from draw to widget to screen coordinates, because the mouse has usually moved on by
    // now.
    QPointF start = QCursor::pos();
    if (const auto sprite = spriteManager() ? spriteManager()->spriteInUse() : nullptr)
        start = mapToGlobal(drawToWidgetTransform().map(sprite->mouseDownCoords()));
    // Events handled while the drag runs can destroy this widget. The pointer then turns null, and
    // no member may be touched after that.
    const QPointer<PLUIObjectControl> self(this);
    DataSourceDrag::runSession(this, *dict, start, __func__);
    // Torn down during the drag loop: its teardown released the item.
    if (self)
        endDataSourceDrag();
}

void PLUIObjectControl::endDataSourceDrag()
{
    DataSourceDragSeams::hideArrow();
    drag_.release();
    // Until this is cleared, refusesDrops turns away every drop on the item.
    if (const auto item = myUIObject())
        item->setActingAsDSDragSource(false);
    // The release that ends a drag may go to the drag loop and not to mouseReleaseEvent, so the
    // pressed sprite and the mouse flag are reset here.
    if (const auto m = spriteManager())
        m->setSpriteInUse(nullptr);
    mouseIsDownAtomic_.store(false);
}
