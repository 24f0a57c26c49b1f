#include "ui/controls/theme/FocusRing.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPen>
#include <QWindow>

#include <cmath>

namespace {

// The viewport of a scroll area: the clip view the ring must not be hosted by.
bool isClipView(const QWidget* w)
{
    const auto* area = w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

void strokePath(QPainter& p, const QPainterPath& path, const QColor& color, double width)
{
    if (!color.isValid() || path.isEmpty())
        return;
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.strokePath(path, pen);
}

} // namespace

FocusRingLayer::FocusRingLayer(bool isCellRing)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (isCellRing)
        zPosition = 1000;
    ShadowOutline s;
    s.strokeColor = strokeColor;
    s.lineWidth = lineWidth;
    shadow = s;
}

void FocusRingLayer::setStrokeColor(const QColor& color)
{
    strokeColor = color;
    if (shadow)
        shadow->strokeColor = color;
    update();
}

void FocusRingLayer::paintEvent(QPaintEvent*)
{
    if (ringOpacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::min(1.0, ringOpacity));
    if (!hostIsFlipped)   // paths and offsets were given y up
        p.setTransform(QTransform(1, 0, 0, -1, 0, height()));
    if (shadow) {
        p.save();
        p.translate(shadow->frame.topLeft());
        QColor shade = shadow->shadowColor;
        shade.setAlphaF(float(shade.alphaF() * std::clamp(shadow->shadowOpacity, 0.0, 1.0) * 0.5));
        p.save();
        p.translate(shadow->shadowOffset);
        strokePath(p, shadow->path, shade, shadow->lineWidth + shadow->shadowRadius);
        p.restore();
        strokePath(p, shadow->path, shadow->strokeColor, shadow->lineWidth);
        p.restore();
    }
    strokePath(p, path, strokeColor, lineWidth);
}

FocusRingLayer* MakeFocusRingLayer(bool isCellRing)
{
    return new FocusRingLayer(isCellRing);
}

void UpdateFocusRingLayerPath(FocusRingLayer* ring, bool hostIsFlipped, double lineWidth, double cornerRadius,
                              const QRectF& ringRect, const QRectF& layerFrame)
{
    if (!ring)
        return;
    ring->hostIsFlipped = hostIsFlipped;
    ring->setGeometry(layerFrame.toAlignedRect());
    // The path is in host coordinates; the ring covers the host from the frame's origin.
    const QRectF r = ringRect.translated(-layerFrame.topLeft());
    const double c = 2 + cornerRadius;
    QPainterPath path;
    if (cornerRadius > 0)
        path.addRoundedRect(r, c, c);
    else
        path.addRect(r);
    ring->path = path;
    ring->lineWidth = lineWidth;
    if (ring->shadow) {
        auto& s = *ring->shadow;
        s.frame = QRectF(QPointF(0, 0), layerFrame.size());
        QPainterPath o;
        const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
        constexpr double pi = 3.14159265358979323846;
        auto deg = [](double rad) { return rad * 180.0 / pi; };
        if (hostIsFlipped) {   // the lower edge on screen is maxY
            if (cornerRadius > 0) {
                o.moveTo(minX, minY + c);
                o.lineTo(minX, maxY - c);
                // Quarter arc round (minX + c, maxY - c) from angle pi to pi/2, clockwise on a
                // flipped host: through the lower-left corner on screen.
                o.arcTo(QRectF(minX, maxY - 2 * c, 2 * c, 2 * c), deg(pi), deg(pi / 2));
                o.lineTo(maxX - c, maxY);
            } else {
                o.moveTo(minX, minY);
                o.lineTo(minX, maxY);
                o.lineTo(maxX, maxY);
            }
            s.shadowOffset = QPointF(-2, 2);
        } else {   // y up: the lower edge is minY
            if (cornerRadius > 0) {
                o.moveTo(minX, maxY - c);
                o.lineTo(minX, minY + c);
                // Round (minX + c, minY + c) from pi to 3pi/2 (counter-clockwise, y up): the path's
                // values are y up, so in the painter's y-down angles the sweep is negative.
                o.arcTo(QRectF(minX, minY, 2 * c, 2 * c), deg(pi), -deg(pi / 2));
                o.lineTo(maxX - c, minY);
            } else {
                o.moveTo(minX, maxY);
                o.lineTo(minX, minY);
                o.lineTo(maxX, minY);
            }
            s.shadowOffset = QPointF(-2, -2);
        }
        s.path = o;
        s.lineWidth = lineWidth;
        s.strokeColor = ring->strokeColor;
    }
    ring->update();
}

void SetFocusRingLayerShown(FocusRingLayer* ring, bool shown)
{
    if (!ring)
        return;
    ring->ringOpacity = shown ? 1 : 0;
    ring->update();
}

QWidget* findCustomFocusRingHostView(QWidget* view, bool drawingOnTop)
{
    if (!view || !view->window()->windowHandle())
        return nullptr;   // not in a window yet
    if (drawingOnTop)
        return view->window();
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
        if (!isClipView(w))
            return w;
    return view;
}

void insertFocusRingLayer(QWidget* view, FocusRingLayer* ring, QWidget* host, bool drawingOnTop)
{
    if (!host || !ring)
        return;
    ring->setParent(host);
    ring->show();
    QWidget* child = nullptr;
    if (view && view != host)
        for (QWidget* w = view; w; w = w->parentWidget())
            if (w->parentWidget() == host) {
                child = w;
                break;
            }
    if (child && !drawingOnTop)
        ring->stackUnder(child);   // that child draws over the ring
    else
        ring->raise();
}
