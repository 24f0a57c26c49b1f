#pragma once
// Where the composition tab puts a layer, as plain arithmetic: the source without its clean
// aperture margins, cropped, fitted into the surface by the sizing mode, scaled by the multipliers
// and placed by the position mode; and back from a quad's rectangle to the multipliers. Any
// thread; no state.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class CompositeeLayerGeometry {
public:
    enum PosMode : qint64 { Offscreen = 0, Center = 1, Onscreen = 2 };

    struct Inputs {
        QSizeF surface;             // the parent layer's size, or the canvas's
        QSizeF sourceSize;          // the compositee's layer size
        QRectF cleanAperture;       // margins (x, y) and scale (width, height; 0: none)
        QRectF crop{0, 0, 1, 1};    // unit rectangle
        qint64 sizeMode = 0;        // PLSizingTool's modes; Copy ignores the multipliers
        QSizeF multiplier{1.0, 1.0};
        qint64 posMode = Offscreen;
        QPointF position{0.5, 0.5}; // 0...1 across the range of the position mode
    };
    struct Placement {
        QRectF rect;                  // may be not finite: the compositee drops such a rectangle
        double minX = 0, maxX = 0;    // the x and y sliders' ranges
        double minY = 0, maxY = 0;
    };
    static Placement place(const Inputs& in);

    // The multipliers that make the plain source, fitted into `surface` by `sizeMode`, as large
    // as `rect` (1 along a side the fit leaves empty).
    static QSizeF multipliersForRect(const QRectF& rect, const QSizeF& surface, const QSizeF& sourceSize, qint64 sizeMode);
};
