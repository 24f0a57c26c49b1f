#include "ui/controls/StrokedOutline.h"

#include <QPaintDevice>
#include <QPen>

namespace {

void stroke(QPainter& p, const QPainterPath& path, const QColor& color)
{
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Exact, element by element: QPainterPath's own == is fuzzy, and a path moved by a hair strokes
// other pixels.
bool samePath(const QPainterPath& a, const QPainterPath& b)
{
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element ea = a.elementAt(i), eb = b.elementAt(i);
        if (ea.type != eb.type || ea.x != eb.x || ea.y != eb.y)
            return false;
    }
    return true;
}

QSize pixelSize(const QPaintDevice& d)
{
    return QSize(d.width(), d.height());
}

} // namespace

bool StrokedOutline::cachable(const QPainter& p)
{
    const QPaintDevice* d = p.device();
    return d && d->devType() == QInternal::Image && !p.hasClipping()
           && p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1.0;
}

bool StrokedOutline::matches(const QPainter& p, const QPainterPath& path, const QColor& color) const
{
    const QPaintDevice& d = *p.device();
    return !image_.isNull() && image_.size() == pixelSize(d) && image_.devicePixelRatio() == d.devicePixelRatioF()
           && transform_ == p.combinedTransform() && color_ == color && hints_ == p.renderHints() && samePath(path_, path);
}

void StrokedOutline::draw(QPainter& p, const QPainterPath& path, const QColor& color)
{
    fromImage_ = false;
    if (!cachable(p) || color.alpha() != 255) {
        stroke(p, path, color);
        return;
    }
    if (!matches(p, path, color)) {
        const QPaintDevice& d = *p.device();
        image_ = QImage(pixelSize(d), QImage::Format_ARGB32_Premultiplied);
        if (image_.isNull()) {
            stroke(p, path, color);
            return;
        }
        image_.fill(Qt::transparent);
        // The whole map from the path to the target's pixels (world, view and the target's scale),
        // so the image, stroked at scale 1 through it, is the target's pixel for pixel.
        transform_ = p.combinedTransform();
        path_ = path;
        color_ = color;
        hints_ = p.renderHints();
        {
            QPainter q(&image_);
            q.setRenderHints(hints_);
            q.setTransform(transform_);
            stroke(q, path, color);
        }
        image_.setDevicePixelRatio(d.devicePixelRatioF());
        ++imagesStroked_;
    }
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(0, 0), image_);
    p.restore();
    fromImage_ = true;
}
