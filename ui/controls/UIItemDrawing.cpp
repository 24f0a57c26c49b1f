/*
 * Draws vertex runs and images through a QPainter whose units are points. fillFan() and
 * strokeLineStrip() both scale their backing-pixel triplets down with pointsOf(), while
 * drawImage() works from rectangles alone. Each saves the painter before changing it and restores
 * it afterwards, so the caller's pen, brush, clip and opacity survive the call.
 */
#include "ui/controls/UIItemDrawing.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>

namespace {

// The third component of a triplet is dropped. With m = 2 the vertex (10, 4) becomes the point (5,
// 2).
QPolygonF pointsOf(const UIItemGeometry::VertTriplet* verts, int count, double m)
{
    QPolygonF poly;
    poly.reserve(count);
    for (int i = 0; i < count; ++i)
        poly.append(QPointF(verts[i][0] / m, verts[i][1] / m));
    return poly;
}

} // namespace

bool UIItemDrawing::fillFan(const UIItemGeometry::VertTriplet* verts, int count, QPainter& painter, const QColor& color,
                            double m)
{
    if (!verts || count <= 2 || !painter.isActive())
        return false;
    // A fan from its hub is the polygon hub, arc...: one fill.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // drawPolygon joins the last arc point back to the hub, so the vertices need not repeat it.
    painter.drawPolygon(pointsOf(verts, count, m));
    painter.restore();
    return true;
}

bool UIItemDrawing::strokeLineStrip(const UIItemGeometry::VertTriplet* verts, int count, QPainter& painter,
                                    double lineWidth, const QColor& color, double m)
{
    if (!verts || count < 2 || !painter.isActive())
        return false;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The width is in backing pixels like the vertices: a lineWidth of 1 at m = 2 gives a pen of
    // 0.5 points.
    painter.setPen(QPen(color, lineWidth / m, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolyline(pointsOf(verts, count, m));
    painter.restore();
    return true;
}

void UIItemDrawing::drawImage(QPainter& painter, const QImage& image, const QRectF& dest, const QRectF& source,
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
    // Null means both sides are zero; a source with just one zero side fails the next test too and
    // draws nothing.
    if (source.isNull()) {
        painter.drawImage(dest, image);
    } else if (imageSize.width() > 0 && imageSize.height() > 0 && source.width() > 0 && source.height() > 0) {
        const double sx = dest.width() / source.width();
        const double sy = dest.height() / source.height();
        painter.setClipRect(dest, Qt::IntersectClip);
        // The whole image is scaled and shifted so that its source part covers dest, and the clip
        // cuts off the rest. For a 100 x 50 image, source (20, 10, 40, 20) and dest (0, 0, 80,
        // 40), the scale is 2 and whole is (-40, -20, 200, 100).
        const QRectF whole(dest.x() - source.x() * sx, dest.y() - source.y() * sy, imageSize.width() * sx,
                           imageSize.height() * sy);
        painter.drawImage(whole, image);
    }
    painter.restore();
}
