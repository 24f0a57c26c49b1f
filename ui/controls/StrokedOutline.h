#pragma once
// A 1-point outline stroked once into an image of the target's pixels and blended over the target
// at every later draw, while the target's size and scale, the transform (world and view), the path
// and the colour stay the same. A slider's outline never moves, and the raster engine's antialiased
// stroke costs many times the blend. The blend gives the stroke's pixels, except that an edge pixel
// the stroke covers only in part may differ by one level in a channel (two roundings instead of
// one).
// Painters and colours it cannot promise that for (not on an image, clipped, another composition
// mode or opacity; a translucent colour, whose premultiplied copy rounds once more) get the stroke
// itself.
//
// Threads: one user at a time (a view's render holds it).
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

class StrokedOutline {
public:
    // Strokes `path` 1 point wide in `color`, with no brush, in the painter's transform.
    void draw(QPainter& painter, const QPainterPath& path, const QColor& color);
    // Whether the last draw blended the kept image (else it stroked straight onto the painter).
    bool lastDrawFromImage() const { return fromImage_; }
    // How many times an image was stroked to be kept: a draw that blends the image it kept before
    // leaves this as it was.
    int imagesStroked() const { return imagesStroked_; }

    static bool cachable(const QPainter& painter);

private:
    bool matches(const QPainter& painter, const QPainterPath& path, const QColor& color) const;

    QImage image_;   // null: nothing kept
    QTransform transform_;
    QPainterPath path_;
    QColor color_;
    QPainter::RenderHints hints_;
    bool fromImage_ = false;
    int imagesStroked_ = 0;
};
