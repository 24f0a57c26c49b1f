#pragma once
// The floating arrow of a data-source drag: one shared borderless, click-through window at the
// pop-up menu level whose view draws an arrow from the corner where the drag began (the tail) to
// the opposite one (the tip, at the pointer). Sources move it through DataSourceDragSeams; setUp
// answers those seams with this window.
// Threads: main only.
#include <QColor>
#include <QPointF>
#include <QRect>
#include <QWidget>

class DataSourceDragView : public QWidget {
public:
    explicit DataSourceDragView(QWidget* parent = nullptr);

    // The tail's corner: 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right (others: none).
    int origin() const { return origin_; }
    void setOrigin(int origin);
    QColor arrowColor() const { return arrowColor_; }
    void setArrowColor(const QColor& color);
    // The shaft from `tail` to `tip` and a head of two 12-point strokes 30 degrees off it, in
    // white 4 wide under the arrow colour 2.5 wide.
    static void drawArrowFromTail(QPainter& painter, const QPointF& tail, const QPointF& tip, const QColor& color);
    // The tail and tip for `origin` in `bounds` inset by 12; none for an unknown code.
    static bool arrowEnds(const QRectF& bounds, int origin, QPointF* tail, QPointF* tip);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int origin_ = 0;
    QColor arrowColor_ = Qt::red;
};

class DataSourceDragWin : public QWidget {
public:
    // The shared window, made on first use.
    static DataSourceDragWin* mainDataSourceDragWin();
    // Answers the arrow seams with the shared window. Idempotent; main thread, at launch.
    static void setUp();

    // Shows the arrow in `frame` (screen coordinates) with its tail at corner `origin`; the
    // window is moved only when the frame changed and brought up without taking the focus.
    void setFrame(const QRect& frame, int origin);
    void hide();
    // The tail's screen point for the current corner; the zero point for an unknown code.
    QPoint tailCoords() const;
    DataSourceDragView* dragView() const { return view_; }

private:
    DataSourceDragWin();
    DataSourceDragView* view_;
};
