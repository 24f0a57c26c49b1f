#pragma once
// The view of a colour wheel (ColorWheel): the wheel picture clipped to the inscribed circle and
// darkened by the value, the reticle at the current hue and saturation (filled with the opaque
// colour, outlined black above value 0.5 and white below), the theme frame while inspected, and
// the drop highlight. The mouse goes to the wheel (y-up points); the view carries out what the
// wheel answers: the context menu, or a data-source drag of the wheel's offered receivers.
// The wheel picture is made here once: at full value, hue = angle and saturation = distance from
// the centre over the radius, laid out exactly as the wheel's geometry.
// Threads: as ColorItemView; the kind's render pass is _renderAllWheels.
#include "ui/items/views/ColorItemView.h"

class ColorWheel;

class ColorWheelView : public ColorItemView {
public:
    explicit ColorWheelView(std::shared_ptr<ColorWheel> wheel = nullptr, QWidget* parent = nullptr);
    ~ColorWheelView() override;

    std::shared_ptr<ColorWheel> colorWheel() const { return wheel_; }
    static void _renderAllWheels() { renderAll(Kind::ColorWheel); }

    // The wheel picture (made once, any thread), rows from the bottom up.
    static const QImage& wheelPicture();
    static void drawColorWheel(QPainter& painter, const QSizeF& size, const ColorWheel& wheel);

    // Starts a data-source drag of the wheel's offered receivers; blocks in the system drag loop
    // until the drop. Nothing when the wheel offers none or is already dragging.
    void beginDataSourceDrag();

protected:
    quint64 itemRenderGeneration() const override;
    void drawPicture(QPainter& painter, const QSizeF& size) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void carryOut(int outcome, const QPoint& globalPos);

    const std::shared_ptr<ColorWheel> wheel_;
    bool rightButton_ = false;   // the press was a right one (main thread)
};
