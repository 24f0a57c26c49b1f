#include "ui/controls/PLUIObjectControl.h"

#include "control/routing/DataSourceDrag.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/controls/UIItemSurface.h"
#include "ui/controls/UIItemViewSeams.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

const QString PLUIObjectControl::kDataSourceDragType = DataSourceDrag::kPasteboardType;
const QString PLUIObjectControl::kOSCSendDragValueType = DataSourceDrag::kOSCSendValueType;

namespace {

QString rectToString(const QRectF& r)
{
    // The rectangle text form the snapshots have always used: "{{x, y}, {w, h}}".
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRectF rectFromString(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QStringList parts = t.split(QLatin1Char(','));
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const double d = parts.at(i).trimmed().toDouble(&ok);
        v[i] = ok && std::isfinite(d) ? d : 0;
    }
    return {v[0], v[1], v[2], v[3]};
}

} // namespace

PLUIObjectControl::PLUIObjectControl(QWidget* parent)
    : PLSpriteControl(parent), slot_(std::make_shared<PLUIRenderSlot>()),
      selfHandle_(static_cast<PLUIObjectViewProtocol*>(this), [](PLUIObjectViewProtocol*) {})
{
    slot_->view.store(this);
    if (width() > 0 && height() > 0)
        setVertFlag(height() > width());
    _makeBgSprite();
    setAcceptDrops(true);
}

PLUIObjectControl::~PLUIObjectControl()
{
    // Kinds run their own teardown first; this covers a control deleted as a plain widget.
    PLUIObjectControl::prepareToBeDeleted();
}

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
    setSpritesNeedUpdate(true);
}

void PLUIObjectControl::setRenderKind(UIItemRenderPass::Kind kind)
{
    renderKind_ = kind;
}

// ---- render requests

void PLUIObjectControl::setSpritesNeedUpdate(bool needed)
{
    if (!needed || deleted())
        return;
    PLSpriteControl::setSpritesNeedUpdate(true);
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
    QMetaObject::invokeMethod(
        this,
        [this] {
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
    // A shallow copy: the next render into this buffer detaches from it.
    std::lock_guard g(imageLock_);
    return front_;
}

QSizeF PLUIObjectControl::bitmapSize() const
{
    std::lock_guard g(imageLock_);
    return bitmapSize_;
}

// ---- offscreen rendering

void PLUIObjectControl::renderToBitmap()
{
    std::lock_guard g(slot_->lock);
    if (deleted())
        return;
    const PLViewLocalCopies::Values copies = localCopies()->values();
    const int w = int(std::ceil(copies.frame.width()));
    const int h = int(std::ceil(copies.frame.height()));
    // No window or no size: the request stays and is tried again next step.
    if (w < 1 || h < 1 || !copies.hasWindow)
        return;
    if ((h > w) != vertFlag_.load())
        layoutNeeded_.store(true);
    if (layoutNeeded_.exchange(false)) {
        updateSprites();
        layoutNeeded_.store(false);
    }
    // Requests made from here on (other threads) keep the view listed for the next step.
    needsRender_.store(false);

    const double scale = std::max(1.0, localToBackingBoundsMultiplier());
    const QSize pixels(int(std::ceil(w * scale)), int(std::ceil(h * scale)));
    if (back_.size() != pixels || back_.devicePixelRatio() != scale) {
        back_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (back_.isNull()) {
            needsRender_.store(true);
            return;
        }
        back_.setDevicePixelRatio(scale);
    }
    QImage& img = back_;
    img.fill(Qt::transparent);
    const QRectF viewBounds(0, 0, w, h);
    const QColor clear = clearColor();
    const bool hasClear = clear.isValid() && clear.alpha() > 0;
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasClear) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(viewBounds, clear);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else if (!clearColorAsked_.exchange(true)) {
            // The supplier is a widget: ask it on main.
            QMetaObject::invokeMethod(
                this, [this] { if (!deleted()) formatSupplierMayHaveChanged(); }, Qt::QueuedConnection);
        }
        p.save();
        p.setTransform(drawToWidgetTransform());
        renderContents(p, _drawBoundsFor(viewBounds));
        p.restore();

        const auto item = myUIObject();
        const bool enabled = item && item->enabled();
        if (enabled && !preventClickInspect_.load()) {
            bool ds = false, osc = false;
            {
                std::lock_guard d(dsDropLock_);
                ds = targetOfDataSourceDrop_;
                osc = targetOfOSCSendDrop_;
            }
            if (ds || osc) {
                p.setCompositionMode(QPainter::CompositionMode_Plus);
                p.fillRect(viewBounds, ds ? QColor(255, 0, 0) : QColor(0, 255, 0));
            }
        } else if (!enabled && hasClear) {
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QColor veil = clear;
            veil.setAlphaF(0.65f);
            p.fillRect(viewBounds, veil);
        }
    }
    {
        std::lock_guard i(imageLock_);
        std::swap(front_, back_);
        bitmapSize_ = QSizeF(w, h);
    }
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
    if (!surface_ || inWindow != lastShownAt_) {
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
        p.setTransform(drawToWidgetTransform(), true);
        if (const auto m = spriteManager())
            m->drawSprites(p);
        p.restore();
        finishedDrawing();
        return;
    }
    QSizeF size;
    {
        // Held for the copy only: the render thread waits here just to swap.
        std::lock_guard i(imageLock_);
        if (front_.isNull()) {
            size = QSizeF();
        } else {
            size = bitmapSize_;
            p.drawImage(QRectF(QPointF(0, 0), size), front_);
        }
    }
    if (size.isEmpty()) {
        setNeedsRender(true);
        return;
    }
    renderedNeedsDisplay_.store(false);
    // The flash image is on screen: the next render shows the normal look again.
    if (needsExtraRedraw_.load() && !needsRender()) {
        needsExtraRedraw_.store(false);
        setNeedsRender(true);
    }
    const QSizeF now(std::ceil(width()), std::ceil(height()));
    const bool shapeChanged = width() > 0 && height() > 0 && (height() > width()) != vertFlag_.load();
    // On a screen of another density the layout, which rounds in backing pixels, is made again.
    const bool densityChanged = std::max(1.0, localToBackingBoundsMultiplier()) != layoutScale_.load();
    if (size != now || shapeChanged || densityChanged)
        setSpritesNeedUpdate(true);
}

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

void PLUIObjectControl::uninspectUnderlyingItem()
{
    if (const auto item = myUIObject(); item && item->inspected())
        item->uninspectThisItem();
}

// ---- vertical mode

void PLUIObjectControl::setVertFlag(bool vertical)
{
    const bool rotate = vertical && !skipBoundsRotation_.load();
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
    rotated_.store(vertFlag_.load() && !skip);
    setSpritesNeedUpdate(true);
}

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
    QTransform t;
    t.translate(0, h);
    t.rotate(-90);
    return t;
}

QPointF PLUIObjectControl::widgetToDrawPoint(const QPointF& point) const
{
    return drawToWidgetTransform().inverted().map(point);
}

// ---- sprites

void PLUIObjectControl::_makeBgSprite()
{
    const auto m = spriteManager();
    if (!m)
        return;
    auto sprite = m->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
    const std::weak_ptr<PLUIRenderSlot> weakSlot = slot_;
    sprite->setDelegate(slot_);
    sprite->setDrawCallback([weakSlot](PLSprite& s, QPainter& p) {
        if (const auto slot = weakSlot.lock())
            if (PLUIObjectControl* v = slot->view.load())
                v->drawBgSprite(s, p);
    });
    sprite->setActionCallback([weakSlot](PLSprite& s) {
        if (const auto slot = weakSlot.lock())
            if (PLUIObjectControl* v = slot->view.load())
                v->actionBgSprite(s);
    });
    std::lock_guard g(spriteLock_);
    bgSprite_ = sprite;
}

std::shared_ptr<PLSprite> PLUIObjectControl::bgSprite() const
{
    std::lock_guard g(spriteLock_);
    return bgSprite_.lock();
}

QList<std::shared_ptr<PLSprite>> PLUIObjectControl::presetSprites() const
{
    std::lock_guard g(spriteLock_);
    return presetSprites_;
}

void PLUIObjectControl::setClearColor(const QColor& color)
{
    if (deleted())
        return;
    const QColor old = clearColor();
    PLSpriteControl::setClearColor(color);
    if (old != color)
        setNeedsRender(true);
}

void PLUIObjectControl::updateSprites()
{
    const QRectF frame = localFrame();
    if (frame.width() > 0 && frame.height() > 0)
        setVertFlag(frame.height() > frame.width());
    updateBGAndPresetSprites();
}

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
    const auto item = myUIObject();
    const QStringList names = item ? item->presetNames() : QStringList();
    const bool shown = item && item->showPresetButtons();

    QList<std::shared_ptr<PLSprite>> sprites;
    {
        std::lock_guard g(spriteLock_);
        lastUpdatedBounds_ = b;
        sprites = presetSprites_;
    }
    // One sprite per preset: make the missing ones, drop the extra ones.
    while (sprites.size() > names.size())
        m->removeSprite(sprites.takeLast());
    const std::weak_ptr<PLUIRenderSlot> weakSlot = slot_;
    while (sprites.size() < names.size()) {
        auto s = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
        s->setDelegate(slot_);
        s->setDrawCallback([weakSlot](PLSprite& sp, QPainter& p) {
            if (const auto slot = weakSlot.lock())
                if (PLUIObjectControl* v = slot->view.load())
                    v->drawPresetSprite(sp, p);
        });
        s->setActionCallback([weakSlot](PLSprite& sp) {
            if (const auto slot = weakSlot.lock())
                if (PLUIObjectControl* v = slot->view.load())
                    v->actionPresetSprite(sp);
        });
        sprites.append(s);
    }

    const int count = int(names.size());
    const double scale = std::max(1.0, localToBackingBoundsMultiplier());
    layoutScale_.store(scale);
    QList<double> widths;
    if (shown)
        for (int i = 0; i < count; ++i)
            widths.append(presetLabelWidth(names.at(i), item->presetLabelAttribs(i)));
    const QRectF backing(b.x() * scale, b.y() * scale, b.width() * scale, b.height() * scale);
    const PresetLayout layout = presetLayout(backing, scale, widths, shown && count > 0);
    for (int i = 0; i < count; ++i) {
        if (i < layout.presets.size()) {
            const QRectF& r = layout.presets.at(i);
            sprites.at(i)->setRect(QRectF(r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale));
        }
        sprites.at(i)->setLocked(!shown);
        sprites.at(i)->setHidden(!shown);
        sprites.at(i)->setUserInfo(QVariant::fromValue(qint64(i)));
    }
    {
        std::lock_guard g(spriteLock_);
        presetSprites_ = sprites;
    }
    if (!bgSprite())
        _makeBgSprite();
    const QRectF& bgRect = layout.background;
    if (const auto bg = bgSprite())
        bg->setRect(QRectF(bgRect.x() / scale, bgRect.y() / scale, bgRect.width() / scale, bgRect.height() / scale));
}

namespace {

QRectF integral(const QRectF& r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    const double x0 = std::floor(r.left()), y0 = std::floor(r.top());
    return QRectF(x0, y0, std::ceil(r.right()) - x0, std::ceil(r.bottom()) - y0);
}

} // namespace

PLUIObjectControl::PresetLayout PLUIObjectControl::presetLayout(const QRectF& B, double m,
                                                                const QList<double>& labelWidths, bool shown)
{
    PresetLayout out;
    double E = 0;
    const int n = int(labelWidths.size());
    if (shown && n > 0 && m > 0) {
        const double H = B.height();
        int R = int(std::floor(H / (15.0 * m)));
        if (R < 2)
            R = 1;
        double X = B.x();
        for (int s = 0; s < n; s += R) {
            const int k = std::min(R, n - s);
            const double h = k == 1 ? H : std::floor((H - k) / k);
            double w = 0;
            for (int i = s; i < s + k; ++i)
                w = std::max(w, labelWidths.at(i) * m + 4 * m);
            // Rows from the top down, m apart.
            double y = B.y();
            for (int i = s; i < s + k; ++i) {
                out.presets.append(QRectF(X, y, w, h));
                y += h + m;
            }
            E = X + w;
            X = E + m;
        }
    }
    out.background = integral(E != 0 ? QRectF(E + m, B.y(), B.width() - E - m, B.height()) : B);
    return out;
}

PLUIObjectControl::OutlineGeometry PLUIObjectControl::outlineGeometry(const QRectF& viewBacking, const QRectF& bgBacking,
                                                                      double m, double r, int n)
{
    OutlineGeometry g;
    if (n < 1)
        return g;
    if (r == 0 || n == 1) {
        const QRectF R = integral(viewBacking);
        const double w = R.width() - m, h = R.height() - m;
        double x0 = R.x(), x1 = R.x() + w, y0 = R.y(), y1 = R.y() + h;
        if (w < 0)
            std::swap(x0, x1);
        if (h < 0)
            std::swap(y0, y1);
        const double pts[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const auto& p : pts)
            g.stroke.push_back({float(p[0] + 0.5), float(p[1] + 0.5), 0.f});
        return g;
    }
    const QRectF R = integral(bgBacking);
    const QRectF I = m > 1.0 ? R.adjusted(0.5, 0.5, -0.5, -0.5) : R;
    const double a = r - 0.5;
    // y runs down: "top" is the smaller y and the arcs turn the other way round than with y up.
    struct Corner {
        double start;
        QPointF centre, hub, mask;
    };
    const Corner corners[4] = {
        {M_PI, {I.left() + r, I.top() + r}, {R.left(), R.top()}, {R.left() + r, R.top() + r}},
        {M_PI / 2, {I.right() - r, I.top() + r}, {R.right(), R.top()}, {R.right() - r, R.top() + r}},
        {2 * M_PI, {I.right() - r, I.bottom() - r}, {R.right(), R.bottom()}, {R.right() - r, R.bottom() - r}},
        {3 * M_PI / 2, {I.left() + r, I.bottom() - r}, {R.left(), R.bottom()}, {R.left() + r, R.bottom() - r}},
    };
    g.stroke.reserve(size_t(4 * n + 1));
    g.corners.reserve(size_t(4 * (n + 1)));
    for (const Corner& c : corners) {
        g.corners.push_back({float(c.hub.x()), float(c.hub.y()), 0.f});
        for (int k = 0; k < n; ++k) {
            const double t = c.start - (M_PI / 2) * k / (n - 1);
            const double dx = a * std::cos(t), dy = -a * std::sin(t);
            g.stroke.push_back({float(c.centre.x() + dx), float(c.centre.y() + dy), 0.f});
            g.corners.push_back({float(c.mask.x() + dx), float(c.mask.y() + dy), 0.f});
        }
    }
    g.stroke.push_back(g.stroke.front());
    return g;
}

void PLUIObjectControl::populateStrokeAndCornerVertices(double radius, int verticesPerCorner)
{
    if (deleted())
        return;
    const double m = std::max(1.0, localToBackingBoundsMultiplier());
    const QRectF b = drawBounds();
    const QRectF viewBacking(b.x() * m, b.y() * m, b.width() * m, b.height() * m);
    QRectF bgBacking;
    if (const auto bg = bgSprite()) {
        const QRectF r = bg->rect();
        bgBacking = QRectF(r.x() * m, r.y() * m, r.width() * m, r.height() * m);
    }
    OutlineGeometry g = outlineGeometry(viewBacking, bgBacking, m, radius, verticesPerCorner);
    std::lock_guard l(spriteLock_);
    strokeVerts_ = std::move(g.stroke);
    cornerVerts_ = std::move(g.corners);
}

std::vector<PLUIObjectControl::VertTriplet> PLUIObjectControl::strokeVerts() const
{
    std::lock_guard l(spriteLock_);
    return strokeVerts_;
}

std::vector<PLUIObjectControl::VertTriplet> PLUIObjectControl::cornerVerts() const
{
    std::lock_guard l(spriteLock_);
    return cornerVerts_;
}

namespace {

QPolygonF pointsOf(const PLUIObjectControl::VertTriplet* verts, int count, double m)
{
    QPolygonF poly;
    poly.reserve(count);
    for (int i = 0; i < count; ++i)
        poly.append(QPointF(verts[i][0] / m, verts[i][1] / m));
    return poly;
}

} // namespace

bool PLUIObjectControl::encodeFanVertTriplets(const VertTriplet* verts, int count, QPainter& painter,
                                              const QColor& color) const
{
    if (!verts || count <= 2 || !painter.isActive())
        return false;
    const double m = std::max(1.0, localToBackingBoundsMultiplier());
    // A fan from its hub is the polygon hub, arc...: one fill.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(pointsOf(verts, count, m));
    painter.restore();
    return true;
}

bool PLUIObjectControl::encodeLineStripVertTriplets(const VertTriplet* verts, int count, QPainter& painter,
                                                    double lineWidth, const QColor& color) const
{
    if (!verts || count < 2 || !painter.isActive())
        return false;
    const double m = std::max(1.0, localToBackingBoundsMultiplier());
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, lineWidth / m, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolyline(pointsOf(verts, count, m));
    painter.restore();
    return true;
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
    item->triggerPresetAtIndex(sprite.userInfo().toLongLong());
}

void PLUIObjectControl::drawImage(QPainter& painter, const QImage& image, const QRectF& dest, const QRectF& source,
                                  int operation, double fraction)
{
    if (image.isNull() || !painter.isActive())
        return;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (operation == 13)
        mode = QPainter::CompositionMode_Plus;
    else if (operation == 5)
        mode = QPainter::CompositionMode_SourceAtop;
    else if (operation == 1)
        mode = QPainter::CompositionMode_Source;
    painter.save();
    painter.setCompositionMode(mode);
    painter.setOpacity(std::clamp(fraction, 0.0, 1.0));
    const QSizeF imageSize = image.deviceIndependentSize();
    if (source.isNull()) {
        painter.drawImage(dest, image);
    } else if (imageSize.width() > 0 && imageSize.height() > 0 && source.width() > 0 && source.height() > 0) {
        const double sx = dest.width() / source.width();
        const double sy = dest.height() / source.height();
        painter.setClipRect(dest, Qt::IntersectClip);
        const QRectF whole(dest.x() - source.x() * sx, dest.y() - source.y() * sy, imageSize.width() * sx,
                           imageSize.height() * sy);
        painter.drawImage(whole, image);
    }
    painter.restore();
}

// ---- grid frame and snapshots

QRectF PLUIObjectControl::gridFrame() const
{
    std::lock_guard g(gridLock_);
    return gridFrame_;
}

void PLUIObjectControl::setGridFrame(const QRectF& frame)
{
    std::lock_guard g(gridLock_);
    gridFrame_ = frame;
}

QVariantMap PLUIObjectControl::createSnapshot() const
{
    if (deleted())
        return {};
    const auto item = myUIObject();
    QVariantMap snap = item ? item->createSnapshot() : QVariantMap();
    const QRectF grid = gridFrame();
    if (grid.x() != 0 || grid.y() != 0 || grid.width() != 0 || grid.height() != 0)
        snap.insert(QStringLiteral("grdFrm"), rectToString(grid));
    return snap;
}

void PLUIObjectControl::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (snapshot.isEmpty() || deleted())
        return;
    const QVariant g = snapshot.value(QStringLiteral("grdFrm"));
    setGridFrame(g.typeId() == QMetaType::QString ? rectFromString(g.toString()) : QRectF());
    if (auto item = myUIObject())
        item->loadSnapshot(snapshot, andOutput);
}

void PLUIObjectControl::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (snapshot.isEmpty() || deleted())
        return;
    const QVariant g = snapshot.value(QStringLiteral("grdFrm"));
    setGridFrame(g.typeId() == QMetaType::QString ? rectFromString(g.toString()) : QRectF());
    if (auto item = myUIObject())
        item->loadLocalSnapshot(snapshot, andOutput);
}

bool PLUIObjectControl::defaultState() const
{
    auto item = myUIObject();
    return !item || item->defaultState();
}

void PLUIObjectControl::resetToDefault(bool andOutput)
{
    if (auto item = myUIObject())
        item->resetToDefault(andOutput);
}

// ---- forwards

void PLUIObjectControl::setTarget(const std::shared_ptr<MirxObject>& target)
{
    if (auto item = myUIObject())
        item->setTarget(target);
}

void PLUIObjectControl::setAction(PLUIAction action)
{
    if (auto item = myUIObject())
        item->setAction(std::move(action));
}

bool PLUIObjectControl::isItemEnabled() const
{
    auto item = myUIObject();
    return item && item->enabled();
}

void PLUIObjectControl::setItemEnabled(bool enabled)
{
    if (auto item = myUIObject())
        item->setEnabled(enabled);
}

void PLUIObjectControl::bang()
{
    if (auto item = myUIObject())
        item->bang();
}

bool PLUIObjectControl::triggerOnMain() const
{
    auto item = myUIObject();
    return item && item->triggerOnMain();
}

void PLUIObjectControl::setTriggerOnMain(bool onMain)
{
    if (auto item = myUIObject())
        item->setTriggerOnMain(onMain);
}

QString PLUIObjectControl::key() const
{
    auto item = myUIObject();
    return item ? item->key() : QString();
}

void PLUIObjectControl::setKey(const QString& key)
{
    if (auto item = myUIObject())
        item->setKey(key);
}

QString PLUIObjectControl::uiItemDescription() const
{
    auto item = myUIObject();
    return item ? item->uiItemDescription() : QString();
}

void PLUIObjectControl::setUIItemDescription(const QString& description)
{
    if (auto item = myUIObject())
        item->setUIItemDescription(description);
}

bool PLUIObjectControl::allowPresets() const
{
    auto item = myUIObject();
    return item && item->allowPresets();
}

QVariantMap PLUIObjectControl::presetLabelAttribs(qint64 index) const
{
    const auto item = deleted() ? nullptr : myUIObject();
    return item ? item->presetLabelAttribs(index) : QVariantMap();
}

QVariantMap PLUIObjectControl::relevantColorDict() const
{
    auto item = myUIObject();
    return item ? item->relevantColorDict() : QVariantMap();
}

void PLUIObjectControl::setPreventClickInspect(bool prevent)
{
    preventClickInspect_.store(prevent);
    if (auto item = myUIObject())
        item->setPreventClickInspect(prevent);
}

bool PLUIObjectControl::inspected() const
{
    auto item = myUIObject();
    return item && item->inspected();
}

void PLUIObjectControl::setInspected(bool inspected)
{
    if (auto item = myUIObject())
        item->setInspected(inspected);
}

bool PLUIObjectControl::handleInspectClick(const QMouseEvent* event)
{
    if (!event || !(event->modifiers() & Qt::ShiftModifier))
        return false;
    if (!preventClickInspect_.load()) {
        if (auto item = myUIObject()) {
            if (item->inspected())
                item->uninspectThisItem();
            else
                item->inspectThisItemToo();
        }
    }
    return true;
}

// ---- theme

void PLUIObjectControl::_takeClearColorFromSupplier()
{
    if (FormatSupplier* supplier = nearestFormatSupplier(this)) {
        QPointF centre(width() / 2.0, height() / 2.0);
        if (QWidget* w = nearestFormatSupplierWidget(this))
            centre = mapTo(w, centre.toPoint());
        setClearColor(supplier->bgColorAtPoint(centre));
    }
}

void PLUIObjectControl::formatSupplierMayHaveChanged()
{
    if (deleted())
        return;
    _takeClearColorFromSupplier();
    ::formatSupplierMayHaveChanged(this);
}

void PLUIObjectControl::_themeBeforeRender()
{
    if (deleted())
        return;
    // The render thread cannot ask widgets; without this the first image would show the fallback
    // colours until the first paint applied the theme.
    const QColor clear = clearColor();
    if (!clear.isValid() || clear.alpha() == 0)
        _takeClearColorFromSupplier();
    if (theming_)
        theming_->applyThemeIfNeeded();
}

bool PLUIObjectControl::needsColors() const
{
    return theming_ && theming_->needsColors();
}

void PLUIObjectControl::setUpTheming(const QStringList& notifications, std::function<void(FormatSupplier&)> apply)
{
    if (theming_)
        return;
    // Every application re-renders: the image on screen was made with the old colours.
    theming_ = new LazyTheming(this, notifications, [this, apply = std::move(apply)](FormatSupplier& supplier) {
        if (apply)
            apply(supplier);
        setNeedsRender(true);
    });
    // Shown already: theme now rather than at the first paint, which comes after a render.
    if (isVisible())
        _themeBeforeRender();
}

// ---- teardown

void PLUIObjectControl::prepareToBeDeleted()
{
    if (retired_.load())
        return;
    _leaveSurface(true);
    setNeedsRender(false);
    {
        // Waits for a render of this view in flight; no render starts on it after this.
        std::lock_guard g(slot_->lock);
        retired_.store(true);
        slot_->view.store(nullptr);
    }
    std::shared_ptr<PLUIObjectProtocol> item;
    {
        std::lock_guard<std::mutex> lock(objectLock_);
        item = myObject_.lock();
    }
    _releaseDragItem();
    if (item)
        item->removeView(this);
    std::weak_ptr<PLUIObjectViewProtocol> handle;
    {
        std::lock_guard<std::mutex> lock(objectLock_);
        myObject_.reset();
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
    _themeBeforeRender();
    PLSpriteControl::showEvent(event);
    _refreshVisible();
    _updateHosting();
    if (surface_)
        surface_->updateHostRect(geometry());
    setNeedsRender(true);
}

UIItemSurface* PLUIObjectControl::hostingSurface() const
{
    return surface_.data();
}

bool PLUIObjectControl::event(QEvent* event)
{
    const bool done = PLSpriteControl::event(event);
    // Raised or lowered: the surface stays under the lowest of its items.
    if (event->type() == QEvent::ZOrderChange && surface_)
        surface_->placeUnder(this);
    return done;
}

void PLUIObjectControl::moveEvent(QMoveEvent* event)
{
    PLSpriteControl::moveEvent(event);
    // The view paints nothing itself while hosted: the surface repaints where it was and is.
    if (surface_)
        surface_->itemGeometryChanged(QRect(event->oldPos(), size()), geometry());
}

void PLUIObjectControl::_updateHosting()
{
    UIItemSurface* wanted = nullptr;
    if (!deleted() && renderKind_ != UIItemRenderPass::None && !isWindow() && parentWidget())
        wanted = UIItemSurface::surfaceFor(parentWidget());
    if (wanted && wanted == surface_.data())
        return;
    _leaveSurface();
    if (!wanted)
        return;
    surface_ = wanted;
    // Qt's paint pass skips the view now; the surface under it paints it, so the view may not
    // claim to be opaque (Qt would leave its rectangle out of the surface's paint).
    hosted_ = true;
    opaqueWhenUnhosted_ = testAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setUpdatesEnabled(false);
    wanted->addItem(this);
}

void PLUIObjectControl::_leaveSurface(bool tornDown)
{
    if (UIItemSurface* s = surface_.data())
        s->removeItem(this, !tornDown);
    const bool wasHosted = std::exchange(hosted_, false);
    surface_.clear();
    if (wasHosted && !tornDown) {
        setAttribute(Qt::WA_OpaquePaintEvent, opaqueWhenUnhosted_);
        setUpdatesEnabled(true);
    }
}

void PLUIObjectControl::hideEvent(QHideEvent* event)
{
    PLSpriteControl::hideEvent(event);
    _refreshVisible();
}

void PLUIObjectControl::resizeEvent(QResizeEvent* event)
{
    PLSpriteControl::resizeEvent(event);
    if (surface_)
        surface_->itemGeometryChanged(QRect(pos(), event->oldSize()), geometry());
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
            _leaveSurface();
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
        std::lock_guard g(slot_->lock);
        refreshLocalCopies();
        if (!deleted() && layoutNeeded_.exchange(false))
            updateSprites();
    }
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
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        mouseIsDownAtomic_.store(false);
}

// ---- keys

QString PLUIObjectControl::keyAddress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QString name;
    switch (qtKey) {
    case Qt::Key_Return: name = QStringLiteral("Return"); break;
    case Qt::Key_Slash:
        name = (modifiers & (Qt::ShiftModifier | Qt::AltModifier)) ? text : QStringLiteral("Slash");
        break;
    case Qt::Key_Backspace: name = QStringLiteral("Delete"); break;
    case Qt::Key_Escape: name = QStringLiteral("Esc"); break;
    case Qt::Key_Left: name = QStringLiteral("Left"); break;
    case Qt::Key_Right: name = QStringLiteral("Right"); break;
    case Qt::Key_Down: name = QStringLiteral("Down"); break;
    case Qt::Key_Up: name = QStringLiteral("Up"); break;
    default: name = text; break;
    }
    // A modifier pressed alone types nothing: it has no key address.
    if (name.isEmpty())
        return {};
    return stringBySanitizingForOSCPath(QStringLiteral("/Key/") + name);
}

void PLUIObjectControl::keyPressed(QKeyEvent* event)
{
    // A held key repeats as release-press pairs: the key stays down until it is really let go.
    if (!event || event->isAutoRepeat())
        return;
    const QString address = keyAddress(event->key(), event->modifiers(), event->text());
    if (address.isEmpty())
        return;
    const auto msg = OSCMessage::createWithAddress(address);
    if (!msg) {
        PLLog("\t\terr: msg was nil for address %s, %s", qPrintable(address), __func__);
        return;
    }
    msg->addValue(OSCValue::createWithBool(event->type() == QEvent::KeyPress));
    const auto& space = OSCAddressSpace::mainAddressSpace();
    if (!space)
        return;
    // The key's node is made on the way, as the MIDI and OSC inputs make theirs: a receiver that
    // is learning gets a key nothing listens to yet.
    const auto node = space->findNodeForAddress(address, true);
    space->dispatchMessage(msg);
    if (node)
        NotificationCenter::defaultCenter().post(QStringLiteral("PLKeyDetectNotification"), nullptr,
                                                 {{QStringLiteral("node"), QVariant::fromValue(node)}});
    if (event->key() == Qt::Key_Escape)
        UIItemViewSeams::killFullscreenOnMainScreen();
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
    std::lock_guard g(dsDropLock_);
    return targetOfDataSourceDrop_;
}

bool PLUIObjectControl::targetOfOSCSendDrop() const
{
    std::lock_guard g(dsDropLock_);
    return targetOfOSCSendDrop_;
}

void PLUIObjectControl::setDropTargets(bool dataSource, bool oscSend)
{
    {
        std::lock_guard g(dsDropLock_);
        targetOfDataSourceDrop_ = dataSource;
        targetOfOSCSendDrop_ = oscSend;
    }
    setNeedsRender(true);
}

bool PLUIObjectControl::refusesDrops() const
{
    if (deleted() || preventClickInspect_.load())
        return true;
    const auto item = myUIObject();
    return !item || !item->enabled() || item->actingAsDSDragSource();
}

bool PLUIObjectControl::dropEntered(const QMimeData* mime)
{
    if (!mime || refusesDrops())
        return false;
    const auto item = myUIObject();
    // A data-source drag is judged by its own payload only, whatever else the drag carries.
    if (mime->hasFormat(kDataSourceDragType)) {
        const auto dict = DataSourceDrag::dataSourcePayloadOf(mime);
        if (!dict)
            return false;
        for (auto it = dict->cbegin(); it != dict->cend(); ++it) {
            if (item->acceptsDataSourceReceiverClass(it.key())) {
                setDropTargets(true, false);
                return true;
            }
        }
        return false;
    }
    if (mime->hasFormat(kOSCSendDragValueType)) {
        const auto dict = DataSourceDrag::oscSendPayloadOf(mime);
        if (!dict || !item->acceptsOSCSendDrop(*dict))
            return false;
        setDropTargets(false, true);
        return true;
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
    if (mime->hasFormat(kDataSourceDragType)) {
        const auto dict = DataSourceDrag::dataSourcePayloadOf(mime);
        if (!dict)
            return;
        const QPointF local = widgetToDrawPoint(point);
        qint64 preset = -1;
        for (const auto& s : presetSprites()) {
            if (!s->hidden() && s->checkPoint(local)) {
                preset = s->userInfo().toLongLong();
                break;
            }
        }
        if (preset >= 0)
            item->presetDataSourceDropHappened(preset, *dict);
        else
            item->dataSourceDropHappened(*dict);
        return;
    }
    if (const auto dict = DataSourceDrag::oscSendPayloadOf(mime))
        item->oscSendDropHappened(*dict);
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
    if (!refusesDrops()) {
        dropConcluded(event->mimeData(), event->position());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    dropExited();
}

void PLUIObjectControl::beginDataSourceDrag()
{
    if (deleted() || dragging_.load())
        return;
    const auto item = myUIObject();
    if (!item || item->actingAsDSDragSource())
        return;
    const QVariantMap dict = item->dsDragSourceSnapshotsDict();
    if (dict.isEmpty())
        return;
    // Acting from before the session starts, so the item's own views refuse its drag.
    item->setActingAsDSDragSource(true);
    dragItem_ = item;
    dragging_.store(true);
    QPointF start = QCursor::pos();
    if (const auto sprite = spriteManager() ? spriteManager()->spriteInUse() : nullptr)
        start = mapToGlobal(drawToWidgetTransform().map(sprite->mouseDownCoords()));
    const QPointer<PLUIObjectControl> self(this);
    DataSourceDrag::runSession(this, dict, start, __func__);
    // Torn down during the drag loop: its teardown released the item.
    if (self)
        endDataSourceDrag();
}

void PLUIObjectControl::endDataSourceDrag()
{
    DataSourceDragSeams::hideArrow();
    _releaseDragItem();
    if (const auto item = myUIObject())
        item->setActingAsDSDragSource(false);
    if (const auto m = spriteManager())
        m->setSpriteInUse(nullptr);
    mouseIsDownAtomic_.store(false);
}

void PLUIObjectControl::_releaseDragItem()
{
    // The item the drag began with, even when the view was unbound from it meanwhile.
    if (!dragging_.exchange(false))
        return;
    if (const auto item = std::exchange(dragItem_, {}).lock())
        item->setActingAsDSDragSource(false);
}
