#pragma once
// Painter helpers the UI-item kinds draw with: images by compositing operation, and the outline
// and corner-mask vertices of UIItemGeometry. Any thread (the render thread draws with them).
#include "ui/controls/UIItemGeometry.h"

class QColor;
class QImage;
class QPainter;

class UIItemDrawing {
public:
    // `operation` 13 adds (plus-lighter), 5 is source-atop, 1 copies, any other draws over;
    // `fraction` is the alpha. A null `source` draws the whole image into `dest`; else the part
    // `source` of the image lands on `dest` (clipped there).
    static void drawImage(QPainter& painter, const QImage& image, const QRectF& dest, const QRectF& source, int operation,
                          double fraction);
    // Draw into a painter set up in points while the triplets are backing pixels (m per point).
    // A fan needs 3 or more vertices, a strip 2 or more; false otherwise.
    static bool fillFan(const UIItemGeometry::VertTriplet* verts, int count, QPainter& painter, const QColor& color,
                        double m);
    static bool strokeLineStrip(const UIItemGeometry::VertTriplet* verts, int count, QPainter& painter, double lineWidth,
                                const QColor& color, double m);
};
