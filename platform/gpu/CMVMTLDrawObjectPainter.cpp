#include "platform/gpu/CMVMTLDrawObjectPainter.h"

#include "platform/gpu/CMVMTLDrawObject.h"

#include <QPainter>
#include <QPolygonF>

namespace CMVMTLDrawObjectPainter {

void paint(QPainter& painter, const CMVMTLDrawObject& object)
{
    const std::vector<CMVMTLVertex> v = object.vertices();
    const std::vector<uint16_t> idx = object.indices();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto colorOf = [](const CMVMTLVertex& x) {
        return QColor::fromRgbF(x.color[0], x.color[1], x.color[2], x.color[3]);
    };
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
                const QPointF tri[3] = {pointOf(v[idx[k]]), pointOf(v[idx[k + 1]]), pointOf(v[idx[k + 2]])};
                painter.setBrush(colorOf(v[idx[k]]));
                painter.drawPolygon(tri, 3);
            }
        }
        start = i + 1;
    }
    painter.restore();
}

} // namespace CMVMTLDrawObjectPainter
