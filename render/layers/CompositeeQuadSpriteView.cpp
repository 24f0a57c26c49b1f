/*
 * Shows a quad over its canvas as sprites and turns mouse drags, arrow keys and zoom steps into
 * changes of the quad's corners. A layout pass in updateSprites derives the canvas-to-view
 * transform and places the sprites; the mouse actions use that transform and its inverse to turn
 * view movements into canvas points, then ask for another layout and redraw. The inspected corners
 * are the selection: three or more of them span a resize box with its own handles. A mouse-down
 * records the selection for the drag that follows. lock_ guards the quad, canvas size, fill and
 * box, transLock_ the two transforms.
 */
#include "render/layers/CompositeeQuadSpriteView.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/sprites/PLSprite.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "render/layers/CompositeeQuadVertex.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// One flag for the whole process, so every view of this class sees the same state.
std::atomic<bool> gCommandFlag{false};

// Shift-scaling keeps the box's ratio; the two sizes it tries are equal to it up to rounding.
constexpr double kRatioTolerance = 1e-9;

bool sameRatio(double a, double b)
{
    // The tolerance is relative to the larger value: 2.0 and 2.000000001 count as equal. A NaN or
    // infinite ratio never matches, which lets resizedBox detect a division by a zero height.
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= kRatioTolerance * std::max(std::fabs(a), std::fabs(b));
}

QColor quadColor(const char* key, const QColor& fallback)
{
    const auto m = CompositeeQuad::_compQuadColorManager();
    return m ? m->colorForKey(QString::fromLatin1(key), fallback) : fallback;
}

bool isZero(const QRectF& r)
{
    // The zero rectangle stands for "no resize box", so the test is exact on all four components;
    // a real box at the origin still has a width and height.
    return r.x() == 0.0 && r.y() == 0.0 && r.width() == 0.0 && r.height() == 0.0;
}

} // namespace

std::shared_ptr<CompositeeQuadSpriteView> CompositeeQuadSpriteView::create()
{
    auto v = std::make_shared<CompositeeQuadSpriteView>();
    // The sprites are made here and not in the constructor because shared_from_this works only
    // once a shared pointer owns the object.
    v->_makeSprites();
    v->setLastCanvasSize(Canvas::mainCanvasSize());
    // The observer holds a weak pointer, so the subscription does not keep the view alive, and a
    // notification that arrives after its last owner is gone does nothing.
    const std::weak_ptr<CompositeeQuadSpriteView> weak = v;
    v->redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(CompositeeQuadColorManager::kRedrawNotification), nullptr, [weak](const PLNotification&) {
            if (const auto self = weak.lock())
                self->setNeedsRender();
        }));
    return v;
}

CompositeeQuadSpriteView::CompositeeQuadSpriteView() : spriteManager_(std::make_shared<PLSpriteManager>())
{
    spriteManager_->setAllowMultiSpriteInteraction(false);
}

CompositeeQuadSpriteView::~CompositeeQuadSpriteView()
{
    // Teardown normally runs earlier through prepareToBeDeleted; this covers a view released
    // without it.
    if (!deleted_.load())
        prepareToBeDeleted();
}

void CompositeeQuadSpriteView::_makeSprites()
{
    // The sprites are stacked in the order they are made: background lowest, then canvas, quad
    // outline and the four handles on top, so a handle lies above the outline it overlaps.
    const std::shared_ptr<void> self = shared_from_this();
    const auto make = [&](bool top, PLSprite::DrawCallback draw, PLSprite::ActionCallback action) {
        auto s = top ? spriteManager_->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1))
                     : spriteManager_->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
        s->setDelegate(self);
        if (draw)
            s->setDrawCallback(std::move(draw));
        if (action)
            s->setActionCallback(std::move(action));
        return s;
    };
    // Callbacks run only while this object lives (the sprites' delegate).
    bgSprite_ = make(false, nullptr, [this](PLSprite& s) { bgSpriteAction(s); });
    canvasSprite_ = make(true, [this](PLSprite& s, QPainter& p) { drawCanvasSprite(s, p); }, nullptr);
    quadSprite_ = make(true, [this](PLSprite& s, QPainter& p) { drawQuadSprite(s, p); }, [this](PLSprite& s) { quadSpriteAction(s); });
    for (auto& c : cornerSprites_)
        c = make(true, [this](PLSprite& s, QPainter& p) { drawHandleSprite(s, p); }, [this](PLSprite& s) { handleSpriteAction(s); });
}

// ---------------------------------------------------------------- controller side

std::shared_ptr<CompositeeQuad> CompositeeQuadSpriteView::compQuad() const
{
    std::lock_guard g(lock_);
    // The quad is held weakly, so this gives null once its owners have let go of it, and callers
    // must test the result each time.
    return quad_.lock();
}

void CompositeeQuadSpriteView::setCompQuad(const std::shared_ptr<CompositeeQuad>& quad)
{
    if (deleted_.load())
        return;
    {
        std::lock_guard g(lock_);
        quad_ = quad;
    }
    setSpritesNeedUpdate(true);
    setNeedsRender();
}

QSizeF CompositeeQuadSpriteView::lastCanvasSize() const
{
    std::lock_guard g(lock_);
    return lastCanvasSize_;
}

void CompositeeQuadSpriteView::setLastCanvasSize(const QSizeF& size)
{
    // A size that is not finite and positive is ignored and the previous one stays, so the layout
    // arithmetic never has to divide by an empty canvas from here.
    if (deleted_.load() || !std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0.0
        || size.height() <= 0.0)
        return;
    {
        std::lock_guard g(lock_);
        if (lastCanvasSize_ == size)
            return;
        lastCanvasSize_ = size;
    }
    // Runs after the block above has released lock_, because _updateResizeRect takes the same
    // lock.
    _updateResizeRect();
    setSpritesNeedUpdate(true);
    setNeedsRender();
}

void CompositeeQuadSpriteView::uninspectVertices()
{
    if (deleted_.load())
        return;
    if (auto q = compQuad())
        q->inspectVertexAtIndex(0);
}

QRectF CompositeeQuadSpriteView::resizeRect() const
{
    std::lock_guard g(lock_);
    return resizeRect_;
}

void CompositeeQuadSpriteView::setCanvasFillColor(const QColor& color)
{
    std::lock_guard g(lock_);
    canvasFill_ = color;
}

void CompositeeQuadSpriteView::setModifierSource(std::function<Qt::KeyboardModifiers()> source)
{
    modifierSource_ = std::move(source);
}

Qt::KeyboardModifiers CompositeeQuadSpriteView::_modifiers() const
{
    return modifierSource_ ? modifierSource_() : QGuiApplication::keyboardModifiers();
}

void CompositeeQuadSpriteView::_redraw()
{
    setNeedsRender();
}

QTransform CompositeeQuadSpriteView::trans() const
{
    std::lock_guard g(transLock_);
    return trans_;
}

QTransform CompositeeQuadSpriteView::invTrans() const
{
    std::lock_guard g(transLock_);
    return invTrans_;
}

// ---------------------------------------------------------------- arithmetic

double CompositeeQuadSpriteView::zoomInStep(double z)
{
    // Steps land on multiples of one half, and std::round sends halves away from zero. From 1.0,
    // 1.75 * 2 = 3.5 rounds to 4 and gives 2.0; from 1.2, 3.9 rounds to 4 and also gives 2.0.
    return std::round((z + 0.75) * 2.0) / 2.0;
}

double CompositeeQuadSpriteView::zoomOutStep(double z)
{
    // From 2.0, 1.25 * 2 = 2.5 rounds to 3 and gives 1.5. From 1.0 the result is 0.5, which
    // _setZoom raises to 1.
    return std::round((z - 0.75) * 2.0) / 2.0;
}

QRectF CompositeeQuadSpriteView::shownArea(const QSizeF& c)
{
    // Twice the canvas in each direction with the canvas in the middle, leaving room to drag
    // corners outside it: a 100 x 50 canvas gives x from -50 to 150 and y from -25 to 75.
    return QRectF(-c.width() / 2.0, -c.height() / 2.0, c.width() * 2.0, c.height() * 2.0);
}

QTransform CompositeeQuadSpriteView::transformForFrame(const QSizeF& canvasSize, const QSizeF& frameSize)
{
    // An empty frame or canvas yields the identity, which keeps the transform invertible for
    // invTrans_.
    if (frameSize.width() <= 0.0 || frameSize.height() <= 0.0 || canvasSize.width() <= 0.0 || canvasSize.height() <= 0.0)
        return QTransform();
    // The fit applies first and the flip second. A 100 x 50 canvas in a 400 x 200 frame gets scale
    // 2, so canvas (0, 0) goes to (100, 50) and, flipped, to (100, 150), the lower left of the
    // drawn canvas.
    const QTransform fit = COM_PALUND_PLOPENSOURCE_PLSizingTool::transformThatFitsRect(
        shownArea(canvasSize), QRectF(QPointF(0, 0), frameSize), COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit);
    // Canvas y grows upward, the view's downward.
    return fit * QTransform(1, 0, 0, -1, 0, frameSize.height());
}

QRectF CompositeeQuadSpriteView::clampHandleRect(const QRectF& p, const QRectF& k)
{
    // The handle may leave the canvas rectangle k by kClampMargin times its width or height on
    // each side. A NaN coordinate goes to the low limit. The upper limit is applied last and
    // allows for the handle's own size, so the whole handle stays inside.
    const QRectF b = k.adjusted(-kClampMargin * k.width(), -kClampMargin * k.height(), kClampMargin * k.width(),
                                kClampMargin * k.height());
    double x = std::isnan(p.x()) ? b.left() : std::max(b.left(), p.x());
    double y = std::isnan(p.y()) ? b.top() : std::max(b.top(), p.y());
    x = std::min(b.right() - p.width(), x);
    y = std::min(b.bottom() - p.height(), y);
    return QRectF(x, y, p.width(), p.height());
}

QRectF CompositeeQuadSpriteView::edgeSnapHandleRect(const QRectF& p, const QRectF& k)
{
    // The handle's centre marks the corner, so the centre and not the handle's edge is brought
    // onto the canvas edge. The axes are handled separately, so near a canvas corner both can
    // snap. If both edges of an axis are in reach, the one tested first wins.
    QPointF c = p.center();
    if (std::fabs(c.y() - k.top()) <= kSnapDistance)
        c.setY(k.top());
    else if (std::fabs(c.y() - k.bottom()) <= kSnapDistance)
        c.setY(k.bottom());
    if (std::fabs(c.x() - k.right()) <= kSnapDistance)
        c.setX(k.right());
    else if (std::fabs(c.x() - k.left()) <= kSnapDistance)
        c.setX(k.left());
    QRectF out = p;
    out.moveCenter(c);
    return out;
}

QRectF CompositeeQuadSpriteView::resizedBox(const QRectF& r0, Corner corner, const QPointF& delta, const QSizeF& scale,
                                            bool shift, const QSizeF& canvasSize)
{
    // r0 and the result are in canvas units, delta is in view points with y up, and scale is view
    // points per canvas unit. The limits are applied in view points and converted afterwards.
    const double sx = scale.width() > 0.0 ? scale.width() : 1.0;
    const double sy = scale.height() > 0.0 ? scale.height() : 1.0;
    const double vw = r0.width() * sx, vh = r0.height() * sy;
    // The box keeps at least one view point per side; a NaN movement takes the limit.
    const auto atMost = [](double d, double lim) { return std::isnan(d) ? lim : std::min(d, lim); };
    const auto atLeast = [](double d, double lim) { return std::isnan(d) ? lim : std::max(d, lim); };
    double dW = 0.0, dH = 0.0;
    // dW and dH are growth, so the left and bottom handles negate the movement. Example: a box 100
    // wide at scale 2 is 200 view points; dragging its left handle 250 to the right is cut to 199,
    // so the width becomes 0.5 canvas units, one view point.
    switch (corner) {
    case TopLeft: dW = -atMost(delta.x(), vw - 1.0); dH = atLeast(delta.y(), 1.0 - vh); break;
    case TopRight: dW = atLeast(delta.x(), 1.0 - vw); dH = atLeast(delta.y(), 1.0 - vh); break;
    case BotLeft: dW = -atMost(delta.x(), vw - 1.0); dH = -atMost(delta.y(), vh - 1.0); break;
    case BotRight: dW = atLeast(delta.x(), 1.0 - vw); dH = -atMost(delta.y(), vh - 1.0); break;
    }
    double cW = dW / sx, cH = dH / sy;
    const double w = r0.width(), h = r0.height();
    if (shift) {
        const double a = w / h;
        // The horizontal movement decides first and the height follows: 200 x 100 with cW = 50
        // becomes 250 x 125, whatever cH is. Only if that ratio fails does the vertical movement
        // decide, and if that fails too, or a side would fall below 1, the box keeps its size.
        double nw = w + cW, nh = h + cW * (h / w);
        if (!sameRatio(nw / nh, a)) {
            nh = h + cH;
            nw = w + cH * (w / h);
        }
        if (!sameRatio(nw / nh, a) || nw < 1.0 || nh < 1.0) {
            nw = w;
            nh = h;
        }
        cW = nw - w;
        cH = nh - h;
    }
    QRectF n(r0.x(), r0.y(), w + cW, h + cH);
    // Growing at the left or bottom moves the origin back by the same amount, so the corner
    // opposite the dragged one stays where it was.
    if (corner == TopLeft || corner == BotLeft)
        n.moveLeft(r0.x() - cW);
    if (corner == BotLeft || corner == BotRight)
        n.moveTop(r0.y() - cH);   // canvas y up: top() is the bottom edge here
    // Snapping would move single edges and so break the ratio, hence a shift resize ends here.
    if (shift)
        return n;

    // The snap distance is in view points; dividing by the scale keeps it equally wide on screen
    // at every zoom. The x scale serves both axes because the fit is uniform.
    const double t = kSnapDistance / sx;
    const double cw = canvasSize.width(), ch = canvasSize.height();
    const auto snapX = [&](double x) {
        if (std::fabs(x - cw) <= t)
            return cw;
        if (std::fabs(x) <= t)
            return 0.0;
        return x;
    };
    const auto snapY = [&](double y) {
        if (std::fabs(y) <= t)
            return 0.0;
        if (std::fabs(y - ch) <= t)
            return ch;
        return y;
    };
    // Only the dragged edges snap, and the size changes with them so the opposite edge holds. With
    // a left edge at 3, width 97 and t = 4, x becomes 0 and the width 100. A snap that would leave
    // less than 1 canvas unit is dropped.
    if (corner == TopLeft || corner == BotLeft) {
        const double x = snapX(n.x());
        const double nw = n.width() + (n.x() - x);
        if (nw >= 1.0) {
            n.setWidth(nw);
            n.moveLeft(x);
        }
    } else {
        const double nw = snapX(n.x() + n.width()) - n.x();
        if (nw >= 1.0)
            n.setWidth(nw);
    }
    if (corner == BotLeft || corner == BotRight) {
        const double y = snapY(n.y());
        const double nh = n.height() + (n.y() - y);
        if (nh >= 1.0) {
            n.setHeight(nh);
            n.moveTop(y);
        }
    } else {
        const double nh = snapY(n.y() + n.height()) - n.y();
        if (nh >= 1.0)
            n.setHeight(nh);
    }
    return n;
}

// ---------------------------------------------------------------- snapping

bool CompositeeQuadSpriteView::snapGlobal()
{
    const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("layerGroupSpriteManagerSnapGlobal"));
    // A preference that was never set counts as on.
    return v.isValid() ? v.toBool() : true;
}

bool CompositeeQuadSpriteView::commandFlag()
{
    return gCommandFlag.load();
}

void CompositeeQuadSpriteView::setCommandFlag(bool held)
{
    gCommandFlag.store(held);
}

// ---------------------------------------------------------------- sprites

std::shared_ptr<CompositeeQuadVertex> CompositeeQuadSpriteView::_vertexForCorner(int corner) const
{
    const auto q = compQuad();
    if (!q)
        return nullptr;
    // An index outside the four corners gives null. drawHandleSprite relies on this, as
    // _cornerOfHandle can pass on -1.
    switch (corner) {
    case TopLeft: return q->allocSafelyGetTopLeft();
    case TopRight: return q->allocSafelyGetTopRight();
    case BotLeft: return q->allocSafelyGetBotLeft();
    case BotRight: return q->allocSafelyGetBotRight();
    default: return nullptr;
    }
}

std::shared_ptr<PLSprite> CompositeeQuadSpriteView::_handleForCorner(int corner) const
{
    return corner >= 0 && corner < 4 ? cornerSprites_[corner] : nullptr;
}

QRectF CompositeeQuadSpriteView::cornerHandleRect(int corner) const
{
    const auto s = _handleForCorner(corner);
    return s ? s->rect() : QRectF();
}

int CompositeeQuadSpriteView::_cornerOfHandle(const PLSprite& sprite) const
{
    // Corner handles and resize handles share the Corner index, so one search serves both kinds.
    // An empty resize slot holds null and cannot match a sprite's address.
    for (int i = 0; i < 4; ++i)
        if (cornerSprites_[i].get() == &sprite || resizeSprites_[i].get() == &sprite)
            return i;
    return -1;
}

void CompositeeQuadSpriteView::updateSprites(const QSizeF& frameSize, const QRectF& visible)
{
    const auto quad = compQuad();
    if (deleted_.load() || !quad)
        return;
    // Cleared before the state is read, so a change made during this pass sets it again and gets
    // its own layout. Without a quad the method returns earlier and the request stays pending.
    spritesNeedUpdate_.store(false);
    const QSizeF c = lastCanvasSize();
    const QTransform t = transformForFrame(c, frameSize);
    {
        // Both matrices are replaced under one lock.
        std::lock_guard g(transLock_);
        trans_ = t;
        invTrans_ = t.inverted();
    }
    // A zoom not yet pushed to the widget is not read back from the old frame.
    if (visible.width() > 0.0 && visible.height() > 0.0 && !zoomNeedsPush_.load())
        zoomFactor_.store(std::max(frameSize.width() / visible.width(), frameSize.height() / visible.height()));

    bgSprite_->setRect(QRectF(QPointF(0, 0), frameSize));
    canvasSprite_->setRect(t.mapRect(QRectF(QPointF(0, 0), c)));
    QPointF pts[4];   // Corner order
    for (int i = 0; i < 4; ++i) {
        const auto v = _vertexForCorner(i);
        // A corner that cannot be had is drawn at the canvas origin.
        pts[i] = t.map(v ? v->point() : QPointF());
        const double half = kHandleSize / 2.0;
        cornerSprites_[i]->setRect(QRectF(pts[i].x() - half, pts[i].y() - half, kHandleSize, kHandleSize));
    }
    QPainterPath outline;
    // The outline goes round the quad. Following the Corner order, top-left, top-right,
    // bottom-left, bottom-right, would make it cross itself.
    outline.moveTo(pts[BotLeft]);
    outline.lineTo(pts[BotRight]);
    outline.lineTo(pts[TopRight]);
    outline.lineTo(pts[TopLeft]);
    outline.closeSubpath();
    quadSprite_->setPath(outline);
    // The box must be current before the handles are placed from it. If it changed, this asks for
    // one more layout; the next pass finds the same box and asks for nothing.
    _updateResizeRect();
    _placeResizeHandles(t);
}

void CompositeeQuadSpriteView::_pushSelectedVerticesToArray(VertexArray* array) const
{
    if (deleted_.load() || !array)
        return;
    if (const auto q = compQuad())
        q->_pushSelectedVerticesToArray(array);
}

void CompositeeQuadSpriteView::_updateResizeRect()
{
    if (deleted_.load())
        return;
    VertexArray selected;
    _pushSelectedVerticesToArray(&selected);
    QRectF box;
    {
        auto g = selected.readGuard();
        // Fewer than three inspected corners, or a box without width or height, gives the zero
        // rectangle, on which _placeResizeHandles removes its handles. Corners (0, 0), (100, 0)
        // and (100, 50) give a box 100 x 50 at the origin.
        if (selected.array().size() >= 3) {
            double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const auto& v : selected.array()) {
                const QPointF p = v->point();
                minX = std::min(minX, p.x());
                minY = std::min(minY, p.y());
                maxX = std::max(maxX, p.x());
                maxY = std::max(maxY, p.y());
            }
            box = QRectF(minX, minY, maxX - minX, maxY - minY);
            if (box.width() <= 0.0 || box.height() <= 0.0)
                box = QRectF();
        }
    }
    {
        std::lock_guard g(lock_);
        // An unchanged box returns without asking for a layout. As updateSprites calls this method
        // itself, it would otherwise request a new layout on every pass.
        if (resizeRect_ == box)
            return;
        resizeRect_ = box;
    }
    setSpritesNeedUpdate(true);
    _redraw();
}

void CompositeeQuadSpriteView::_placeResizeHandles(const QTransform& t)
{
    const QRectF box = resizeRect();
    if (isZero(box)) {
        for (auto& s : resizeSprites_)
            if (s) {
                spriteManager_->removeSprite(s);
                s.reset();
            }
        return;
    }
    // The transform flips y, so r.top() is the upper edge on screen and belongs to the canvas-side
    // top corners. The origins below therefore follow the Corner order.
    const QRectF r = t.mapRect(box).normalized();
    const double s = kResizeHandleSize;
    // Diagonally outside each corner of the box with a gap of one handle on both axes.
    const QPointF origins[4] = {{r.left() - 2 * s, r.top() - 2 * s},
                                {r.right() + s, r.top() - 2 * s},
                                {r.left() - 2 * s, r.bottom() + s},
                                {r.right() + s, r.bottom() + s}};
    const std::shared_ptr<void> self = shared_from_this();
    for (int i = 0; i < 4; ++i) {
        const QRectF square(origins[i], QSizeF(s, s));
        // An existing handle is moved and not remade, so a handle being dragged stays the same
        // sprite across layouts.
        if (auto& sprite = resizeSprites_[i]) {
            sprite->setRect(square);
            sprite->bringToFront();
        } else {
            sprite = spriteManager_->makeNewSpriteAtTopForRect(square);
            sprite->setDelegate(self);
            sprite->setDrawCallback([this](PLSprite& sp, QPainter& p) { drawResizeSprite(sp, p); });
            sprite->setActionCallback([this](PLSprite& sp) { resizeSpriteAction(sp); });
        }
    }
}

void CompositeeQuadSpriteView::_fillSelectedVerticesOnMD()
{
    // The quad appends to the array, so it must be emptied first. The copy stays fixed during a
    // drag and tells the actions what was selected when the button went down.
    selectedVerticesOnMD_.lockRemoveAllObjects();
    _pushSelectedVerticesToArray(&selectedVerticesOnMD_);
}

// ---------------------------------------------------------------- drawing

void CompositeeQuadSpriteView::drawCanvasSprite(PLSprite& sprite, QPainter& painter)
{
    QColor fill;
    QSizeF c;
    {
        std::lock_guard g(lock_);
        // An unset fill colour falls back to light grey. Colour and size are copied so that
        // painting runs without the lock.
        fill = canvasFill_.isValid() ? canvasFill_ : QColor(Qt::lightGray);
        c = lastCanvasSize_;
    }
    if (compQuad() && c.width() <= 0.0)
        PLLog("\t\terr: bailing, lastCanvasSize was %f x %f", c.width(), c.height());
    painter.fillRect(sprite.rect(), fill);
}

void CompositeeQuadSpriteView::drawQuadSprite(PLSprite& sprite, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(quadColor("vertexColor", Qt::black), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(sprite.path());
    painter.restore();
}

void CompositeeQuadSpriteView::drawHandleSprite(PLSprite& sprite, QPainter& painter)
{
    const auto v = _vertexForCorner(_cornerOfHandle(sprite));
    const bool inspected = v && v->inspected();
    painter.fillRect(sprite.rect(), inspected ? quadColor("inspVertexColor", Qt::red) : quadColor("vertexColor", Qt::black));
}

void CompositeeQuadSpriteView::drawResizeSprite(PLSprite& sprite, QPainter& painter)
{
    const int corner = _cornerOfHandle(sprite);
    const QRectF r = sprite.rect();
    const QColor color = quadColor("inspVertexColor", Qt::red);
    const bool left = corner == TopLeft || corner == BotLeft;
    const bool top = corner == TopLeft || corner == TopRight;
    // A corner bracket whose open side faces the box.
    painter.fillRect(QRectF(left ? r.left() : r.left() + r.width() / 2.0, r.top(), r.width() / 2.0, r.height()), color);
    painter.fillRect(QRectF(r.left(), top ? r.top() : r.top() + r.height() / 2.0, r.width(), r.height() / 2.0), color);
}

// ---------------------------------------------------------------- mouse

void CompositeeQuadSpriteView::handleSpriteAction(PLSprite& sprite)
{
    if (deleted_.load() || !compQuad())
        return;
    // Read again at each action, so pressing or releasing the key during a drag changes the
    // snapping at once. On macOS, Qt reports the Command key as ControlModifier.
    setCommandFlag(_modifiers().testFlag(Qt::ControlModifier));
    const int corner = _cornerOfHandle(sprite);
    const auto vertex = _vertexForCorner(corner);
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown) {
        if (!vertex)
            return;
        // Shift toggles this corner; taking it out also ends the mouse session, so no drag follows
        // on a corner that is no longer selected. A plain press selects the corner alone, but
        // leaves an already inspected one as it is so that the whole selection can be dragged.
        if (sprite.mouseDownModifierFlags().testFlag(Qt::ShiftModifier)) {
            if (vertex->inspected()) {
                CompositeeQuadVertex::uninspectThisObject(vertex);
                spriteManager_->terminatePresentMouseSession();
            } else {
                CompositeeQuadVertex::inspectThisObjectToo(vertex);
            }
        } else if (!vertex->inspected()) {
            CompositeeQuadVertex::inspectThisObject(vertex);
        }
        // The selection is recorded only after the press has changed it.
        _updateResizeRect();
        _fillSelectedVerticesOnMD();
        _redraw();
        return;
    }
    if (type == PLSprite::ActionDrag) {
        if (!vertex)
            return;
        const QTransform t = trans();
        const QRectF k = t.mapRect(QRectF(QPointF(0, 0), lastCanvasSize())).normalized();
        QRectF p = clampHandleRect(sprite.rect().translated(sprite.lastActionDelta()), k);
        // The key inverts the preference: with snapping on it suspends it, with snapping off it
        // turns it on.
        if (snapGlobal() != commandFlag()) {
            p = edgeSnapHandleRect(p, k);
            for (int i = 0; i < 4; ++i) {
                if (i == corner)
                    continue;
                const auto other = _vertexForCorner(i);
                const auto handle = _handleForCorner(i);
                if (!other || !handle)
                    continue;
                const QPointF o = handle->rect().topLeft();
                // Comparing top-left points equals comparing centres, since all corner handles
                // have one size. Corners recorded at mouse-down are skipped because they move
                // along with this one. The first match wins and overrides an edge snap.
                if (std::fabs(o.x() - p.x()) < kSnapDistance && std::fabs(o.y() - p.y()) < kSnapDistance
                    && !selectedVerticesOnMD_.lockContainsObject(other)) {
                    p.moveTopLeft(o);
                    break;
                }
            }
        }
        const QPointF v = invTrans().map(p.center());
        // The movement is the target minus the corner's present point, not the raw mouse delta, so
        // clamping and snapping carry over to the other inspected corners as the same offset.
        CompositeeQuadVertex::moveInspectedVertices(v - vertex->point());
        // The next drag event starts from here, whether or not a layout ran in between.
        sprite.setRect(p);
        _updateResizeRect();
        setSpritesNeedUpdate(true);
        _redraw();
        return;
    }
    if (type == PLSprite::ActionMouseUp)
        _updateResizeRect();
    selectedVerticesOnMD_.lockRemoveAllObjects();
}

void CompositeeQuadSpriteView::quadSpriteAction(PLSprite& sprite)
{
    const auto quad = compQuad();
    if (deleted_.load() || !quad || sprite.lastActionType() != PLSprite::ActionMouseDown)
        return;
    if (sprite.mouseDownModifierFlags().testFlag(Qt::ShiftModifier)) {
        bool all = true;
        for (int i = 0; i < 4; ++i) {
            const auto v = _vertexForCorner(i);
            // A missing corner counts as not inspected, so shift deselects only when all four are
            // there and inspected; otherwise it completes the selection.
            all = all && v && v->inspected();
        }
        if (all)
            quad->uninspectAllVertices();
        else
            quad->inspectAllVerticesToo();
    } else {
        quad->inspectAllVertices();
    }
    _updateResizeRect();
    _redraw();
}

void CompositeeQuadSpriteView::bgSpriteAction(PLSprite& sprite)
{
    if (deleted_.load() || !compQuad())
        return;
    const int type = sprite.lastActionType();
    const bool shift = sprite.mouseDownModifierFlags().testFlag(Qt::ShiftModifier);
    if (type == PLSprite::ActionMouseDown) {
        selectionRect_ = QRectF();
        // A plain press clears the selection before it is recorded, so the drag starts from none.
        // With shift the old selection is kept and recorded.
        if (!shift) {
            CompositeeQuadVertex::uninspectAll();
            _updateResizeRect();
        }
        _fillSelectedVerticesOnMD();
        _redraw();
        return;
    }
    if (type == PLSprite::ActionDrag) {
        const QPointF a = sprite.mouseDownCoords(), b = sprite.lastActionCoords();
        // Built from minima and absolute differences, so dragging up or left also gives a
        // rectangle with positive sides.
        selectionRect_ = QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y()));
        bool changed = false;
        for (int corner : {BotLeft, BotRight, TopRight, TopLeft}) {
            const auto v = _vertexForCorner(corner);
            const auto h = _handleForCorner(corner);
            if (!v || !h)
                continue;
            const bool was = selectedVerticesOnMD_.lockContainsObject(v);
            // Each event decides afresh from the mouse-down state, so a corner that the rectangle
            // leaves again returns to it. Inside the rectangle a corner becomes inspected, except
            // that with shift one that was selected at mouse-down is deselected.
            const bool wanted = h->checkRect(selectionRect_) ? !(shift && was) : was;
            if (v->inspected() == wanted)
                continue;
            if (wanted)
                CompositeeQuadVertex::inspectThisObjectToo(v);
            else
                CompositeeQuadVertex::uninspectThisObject(v);
            changed = true;
        }
        if (changed)
            _updateResizeRect();
        _redraw();
        return;
    }
    if (type == PLSprite::ActionMouseUp) {
        _updateResizeRect();
        selectionRect_ = QRectF();
        selectedVerticesOnMD_.lockRemoveAllObjects();
        _redraw();
        return;
    }
    selectedVerticesOnMD_.lockRemoveAllObjects();
}

void CompositeeQuadSpriteView::resizeSpriteAction(PLSprite& sprite)
{
    if (deleted_.load())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown) {
        _fillSelectedVerticesOnMD();
        return;
    }
    if (type == PLSprite::ActionMouseUp) {
        selectedVerticesOnMD_.lockRemoveAllObjects();
        return;
    }
    if (type != PLSprite::ActionDrag)
        return;
    // The box is the one left by the previous drag event, matching lastActionDelta, which is added
    // to it. Its sides must be positive because they are divisors below.
    const QRectF r0 = resizeRect();
    const int corner = _cornerOfHandle(sprite);
    if (isZero(r0) || r0.width() <= 0.0 || r0.height() <= 0.0 || corner < 0)
        return;
    const QTransform t = trans();
    // m22 is negative from the flip, so the absolute value is taken. The mouse movement's y is
    // negated below because resizedBox expects it upward.
    const QSizeF scale(std::fabs(t.m11()), std::fabs(t.m22()));
    const QPointF d = sprite.lastActionDelta();
    const QRectF n = resizedBox(r0, Corner(corner), QPointF(d.x(), -d.y()), scale,
                                sprite.mouseDownModifierFlags().testFlag(Qt::ShiftModifier), lastCanvasSize());
    const double kx = n.width() / r0.width(), ky = n.height() / r0.height();
    QList<std::shared_ptr<CompositeeQuad>> quads;
    {
        auto g = selectedVerticesOnMD_.readGuard();
        for (const auto& v : selectedVerticesOnMD_.array()) {
            const QPointF p = v->point();
            // Each point keeps its relative place in the box: when a box at the origin grows from
            // 100 to 150 wide, x = 50 becomes 75.
            v->setPoint(QPointF((p.x() - r0.x()) * kx + n.x(), (p.y() - r0.y()) * ky + n.y()), false);
            if (auto q = v->compositeeQuad(); q && !quads.contains(q))
                quads.append(q);
        }
    }
    // Each quad touched is told once, after all its points are set and the array guard is
    // released.
    for (const auto& q : quads)
        q->bangDelegate();
    {
        std::lock_guard g(lock_);
        // The new box is stored directly, so the next drag event continues from it without waiting
        // for a layout.
        resizeRect_ = n;
    }
    setSpritesNeedUpdate(true);
    _redraw();
}

// ---------------------------------------------------------------- keys, zoom, reset

bool CompositeeQuadSpriteView::keyDown(int qtKey)
{
    if (qtKey != Qt::Key_Left && qtKey != Qt::Key_Right && qtKey != Qt::Key_Up && qtKey != Qt::Key_Down)
        return false;
    // An arrow key counts as handled even when nothing is selected or the view is torn down; other
    // keys return false for the caller to use.
    if (deleted_.load())
        return true;
    VertexArray selected;
    _pushSelectedVerticesToArray(&selected);
    // Works on a copy, so the array's lock is not held while the corners are nudged.
    for (const auto& v : selected.lockCreateArrayCopy()) {
        switch (qtKey) {
        case Qt::Key_Left: v->nudgeLeft(); break;
        case Qt::Key_Right: v->nudgeRight(); break;
        case Qt::Key_Up: v->nudgeUp(); break;
        default: v->nudgeDown(); break;
        }
    }
    _updateResizeRect();
    return true;
}

void CompositeeQuadSpriteView::zoomInUsed()
{
    if (!deleted_.load())
        zoomIn();
}

void CompositeeQuadSpriteView::zoomOutUsed()
{
    if (!deleted_.load())
        zoomOut();
}

void CompositeeQuadSpriteView::zoomIn()
{
    _setZoom(zoomInStep(zoomFactor_.load()));
}

void CompositeeQuadSpriteView::zoomOut()
{
    _setZoom(zoomOutStep(zoomFactor_.load()));
}

void CompositeeQuadSpriteView::_setZoom(double z)
{
    // The zoom never goes below 1, and a NaN becomes 1; no upper limit is set here.
    zoomFactor_.store(std::isnan(z) ? 1.0 : std::max(1.0, z));
    // Set after the new factor is stored; until it is cleared, updateSprites leaves zoomFactor_
    // alone.
    zoomNeedsPush_.store(true);
    setNeedsRender();
}

void CompositeeQuadSpriteView::resetButtonUsed()
{
    const auto quad = compQuad();
    if (deleted_.load() || !quad)
        return;
    quad->setRect(QRectF(QPointF(0, 0), lastCanvasSize()));
    // setRect moves the corners silently, so the delegate has to be told separately.
    quad->bangDelegate();
    _updateResizeRect();
}

void CompositeeQuadSpriteView::prepareToBeDeleted()
{
    // The exchange lets one caller through, so a repeated call or the destructor does nothing
    // more. The flag is up before anything is released, which makes the sprite actions return
    // early from then on.
    if (deleted_.exchange(true))
        return;
    redrawObserver_ = PLObserverToken();
    selectedVerticesOnMD_.lockRemoveAllObjects();
    {
        std::lock_guard g(lock_);
        quad_.reset();
    }
    spriteManager_->prepareToBeDeleted();
}
