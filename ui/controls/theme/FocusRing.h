#pragma once
// Focus rings drawn as overlays in a host view rather than by the focused view itself, so that a
// ring can reach outside the view's bounds: tables and outline views use their nearest ancestor
// that is not a scroll area's viewport, text and search fields the top of their window. A ring is
// stroked in the theme's "selection" colour and shown or hidden by its opacity.
//
// Main thread only.
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

// A ring overlay: no fill, a stroked path, an opacity; it takes no mouse events. Its one shadow
// outline strokes the two edges of the ring that face the lower left, with a black shadow.
class FocusRingLayer : public QWidget {
public:
    struct ShadowOutline {
        QRectF frame;
        QPainterPath path;
        QColor strokeColor;
        double lineWidth = 2;
        QColor shadowColor = Qt::black;
        double shadowRadius = 2;
        double shadowOpacity = 1;
        QPointF shadowOffset{-2, -2};   // in the host's orientation (y up unless flipped)
    };

    explicit FocusRingLayer(bool isCellRing);

    QPainterPath path;   // in the ring's own coordinates (the host's, moved by the frame)
    QColor strokeColor = Qt::green;
    double lineWidth = 2;
    double ringOpacity = 0;
    double zPosition = 0;
    bool hostIsFlipped = true;   // QWidget hosts are; y-up hosts pass false
    std::optional<ShadowOutline> shadow;

    // The stroke colour of the ring and its outline (the theme's "selection").
    void setStrokeColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A new ring (with its shadow outline); a ring for an edited cell sits at z-position 1000.
// Unparented: the caller owns it until it is inserted into a host.
FocusRingLayer* MakeFocusRingLayer(bool isCellRing);

// Lays out the ring: the frame becomes `layerFrame` (the host's bounds); the path is `ringRect`, with
// corners of radius 2 + cornerRadius when cornerRadius > 0; the shadow outline strokes the left
// edge and the edge lower on screen. Rectangles are in the host's coordinates.
void UpdateFocusRingLayerPath(FocusRingLayer* ring, bool hostIsFlipped, double lineWidth, double cornerRadius,
                              const QRectF& ringRect, const QRectF& layerFrame);

// Opacity 1 when shown, 0 when hidden.
void SetFocusRingLayerShown(FocusRingLayer* ring, bool shown);

// The view that hosts the ring of `view`, or null when the view is in no window yet.
QWidget* findCustomFocusRingHostView(QWidget* view, bool drawingOnTop);

// Puts the ring into the host: below the host's child that holds `view` unless drawing on top
// (or the view is not inside the host, or is the host); otherwise above all the host's children.
void insertFocusRingLayer(QWidget* view, FocusRingLayer* ring, QWidget* host, bool drawingOnTop);
