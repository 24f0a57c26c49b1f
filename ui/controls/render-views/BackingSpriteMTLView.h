#pragma once
// A threaded sprite view whose sprites sit in backing pixels with y up, as the draw objects lay
// out their geometry (m = the backing multiplier): the mouse events go to the sprite manager in
// that frame, and the view turns points between it and the widget's. Threads: as
// ThreadedSpriteFrameView; the conversions on any thread (they read the local copies).
#include "ui/controls/render-views/ThreadedCallbackSpriteMTLView.h"

class BackingSpriteMTLView : public ThreadedCallbackSpriteMTLView {
public:
    explicit BackingSpriteMTLView(QWidget* parent = nullptr, PLSecondsClock clock = {});

    // Backing multiplier the view lays out with (the screen's, unless a test sets one).
    double backingMultiplier() const;
    // Backing pixels (y up) of a widget point, and back.
    QPointF backingPointForWidgetPoint(const QPointF& p) const;
    QPointF widgetPointForBackingPoint(const QPointF& p) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};
