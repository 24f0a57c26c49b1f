#pragma once
// The geometry every UI-item view lays out with, as plain functions of what they are given: the
// columns of preset buttons at the left edge and the background right of them, and the outline
// with its corner masks. Backing pixels, y down. Any thread.
#include <QList>
#include <QRectF>

#include <array>
#include <vector>

class UIItemGeometry {
public:
    // The layout of n preset sprites in `bounds` (m the backing multiplier): columns from the left
    // edge of floor(H / 15m) rows (1 when below 2), a single preset of a column as high as the
    // view, columns `labelWidths` * m + 4m wide, 1m apart; and the background right of them (the
    // whole bounds without shown presets), made integral.
    struct PresetLayout {
        QList<QRectF> presets;
        QRectF background;
    };
    static PresetLayout presetLayout(const QRectF& bounds, double m, const QList<double>& labelWidths, bool shown);

    using VertTriplet = std::array<float, 3>;   // x, y, z (always 0)
    struct OutlineGeometry {
        std::vector<VertTriplet> stroke;    // one closed line strip
        std::vector<VertTriplet> corners;   // four fans of n + 1: hub, then the arc
    };
    // r = 0 or n = 1: the rectangle of `viewBacking` (integral) as 5 vertices, each + 0.5, and no
    // corners. Else a rounded outline of 4n + 1 vertices around `bgBacking` (integral, inset by
    // 0.5 when m > 1), clockwise on screen from the left end of the top-left arc, the last
    // repeating the first, arcs of radius r - 0.5; and a fan per corner, top-left, top-right,
    // bottom-right, bottom-left, each from the square corner over the arc that masks it. n < 1
    // gives nothing.
    static OutlineGeometry outlineGeometry(const QRectF& viewBacking, const QRectF& bgBacking, double m, double r, int n);

    // The smallest rectangle of whole pixels holding `r`; empty for an empty `r`.
    static QRectF integral(const QRectF& r);
};
