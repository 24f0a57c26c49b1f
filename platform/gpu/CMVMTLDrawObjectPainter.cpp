#include "platform/gpu/CMVMTLDrawObjectPainter.h"

#include "platform/gpu/CMVMTLDrawObject.h"

#include <QPainter>
#include <QLinearGradient>
#include <QPolygonF>

#include <algorithm>

namespace CMVMTLDrawObjectPainter {

namespace {

QColor colorOf(const CMVMTLVertex& x) { return QColor::fromRgbF(x.color[0], x.color[1], x.color[2], x.color[3]); }

bool sameColor(const CMVMTLVertex& a, const CMVMTLVertex& b) { return std::equal(a.color, a.color + 4, b.color); }

// A triangle's fill. Two corners of one colour and a third of another (a strip's ramp) blend
// exactly: a linear gradient across the edge of the two, to the third corner. Otherwise the first
// corner's colour.
QBrush brushOf(const CMVMTLVertex* const tri[3], const QPointF points[3])
{
    for (int odd = 0; odd < 3; ++odd) {
        const int i = (odd + 1) % 3, j = (odd + 2) % 3;
        if (!sameColor(*tri[i], *tri[j]) || sameColor(*tri[i], *tri[odd]))
            continue;
        const QPointF a = points[i], d = points[j] - points[i], p = points[odd];
        const double len2 = d.x() * d.x() + d.y() * d.y();
        if (len2 <= 0)
            break;
        // The foot of the odd corner on the edge of the other two.
        const double t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2;
        QLinearGradient g(a + t * d, p);
        g.setColorAt(0, colorOf(*tri[i]));
        g.setColorAt(1, colorOf(*tri[odd]));
        return QBrush(g);
    }
    return QBrush(colorOf(*tri[0]));
}

} // namespace

void paint(QPainter& painter, const CMVMTLDrawObject& object)
{
    const std::vector<CMVMTLVertex> v = object.vertices();
    const std::vector<uint16_t> idx = object.indices();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto pointOf = [](const CMVMTLVertex& x) { return QPointF(x.position[0], x.position[1]); };
    size_t start = 0;
    for (size_t i = 0; i <= idx.size(); ++i) {
        if (i < idx.size() && idx[i] != CMVMTLDrawObject::restartIndex)
            continue;
        // One strip [start, i).
        const size_t n = i - start;
        bool valid = n >= 3;
        for (size_t k = start; valid && k < i; ++k)
            valid = idx[k] < v.size();
        if (valid && n == 4) {
            // A quad (bottom-left, top-left, bottom-right, top-right): one polygon, no seam.
            const QPolygonF quad{pointOf(v[idx[start]]), pointOf(v[idx[start + 1]]), pointOf(v[idx[start + 3]]),
                                 pointOf(v[idx[start + 2]])};
            painter.setBrush(colorOf(v[idx[start]]));
            painter.drawPolygon(quad);
        } else if (valid) {
            for (size_t k = start; k + 2 < i; ++k) {
                const CMVMTLVertex* tri[3] = {&v[idx[k]], &v[idx[k + 1]], &v[idx[k + 2]]};
                const QPointF points[3] = {pointOf(*tri[0]), pointOf(*tri[1]), pointOf(*tri[2])};
                painter.setBrush(brushOf(tri, points));
                painter.drawPolygon(points, 3);
            }
        }
        start = i + 1;
    }
    painter.restore();
}

} // namespace CMVMTLDrawObjectPainter
