/*
 * Paints the scopes' overlay lines into transparent images of the requested size. The parade
 * version works in pixels from the bottom edge up, while the vector version moves the origin to
 * the centre, flips y and draws the geometry that ScopesLayout computes for radius R. Both return
 * a null image when a side lies outside 1 to 16384.
 */
#include "analysis/models/ScopeGraticules.h"

#include "analysis/models/ScopesLayout.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ScopeGraticules {

QImage paradeGraticule(const QSize& size, int drawLayout, const QColor& color)
{
    if (size.width() < 1 || size.height() < 1 || size.width() > 16384 || size.height() > 16384)
        return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn over it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    const double W = size.width(), H = size.height(), step = H / 10;
    p.setPen(QPen(color, 1.0));
    // y up: the "10" line is the lowest.
    for (int i = 1; i <= 9; ++i) {
        const double y = H - i * step;
        p.drawLine(QPointF(0, y), QPointF(W, y));
    }
    if (drawLayout == 1)
        for (int j = 1; j <= 2; ++j)
            p.drawLine(QPointF(j * W / 3, 0), QPointF(j * W / 3, H));
    if (H > 225) {
        // Labels are white at 0.8 whatever `color` is; each baseline sits 2 pixels above its line.
        p.setPen(QColor::fromRgbF(1.f, 1.f, 1.f, 0.8f));
        QFont f = p.font();
        f.setPixelSize(12);
        p.setFont(f);
        for (int i = 1; i <= 9; ++i)
            p.drawText(QPointF(2, H - i * step - 2), QString::number(i * 10));
    }
    return img;
}

QImage vectorGraticule(const QSize& size, int plotMode, double R, const QColor& color)
{
    // Written as !(R > 0) so that a NaN radius is refused too.
    if (size.width() < 1 || size.height() < 1 || size.width() > 16384 || size.height() > 16384 || !(R > 0))
        return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.0));
    // Centre at the middle, y up.
    p.translate(size.width() / 2.0, size.height() / 2.0);
    p.scale(1, -1);
    for (double r : ScopesLayout::ringRadii(R))
        p.drawEllipse(QPointF(), r, r);
    if (plotMode == 0) {
        const auto [from, to] = ScopesLayout::skinToneLine(R);
        p.drawLine(from, to);
    }
    for (const auto& b : ScopesLayout::targetBoxes(plotMode, R)) {
        QPainterPath path;
        const QRectF outer(-b.outerRadius, -b.outerRadius, 2 * b.outerRadius, 2 * b.outerRadius);
        const QRectF inner(-b.innerRadius, -b.innerRadius, 2 * b.innerRadius, 2 * b.innerRadius);
        // Qt's arcs turn counter-clockwise on screen; y is flipped, so negate the angles.
        path.arcMoveTo(outer, -b.startDeg);
        // Out along the outer arc, then back along the inner one; arcTo adds the joining edge. A
        // box from 25 to 35 degrees goes from -25 to -35 outside and returns from -35 to -25
        // inside.
        path.arcTo(outer, -b.startDeg, -(b.endDeg - b.startDeg));
        path.arcTo(inner, -b.endDeg, b.endDeg - b.startDeg);
        path.closeSubpath();
        p.drawPath(path);
    }
    return img;
}

}
