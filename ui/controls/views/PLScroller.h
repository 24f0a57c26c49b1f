#pragma once
// A small themed scroll bar: a rounded track filled with the supplier's background colour and
// outlined in the table "frame" colour, and a rounded knob in the "frame" colour. It has no arrow
// buttons: track and knob fill the bar, and the mouse follows the same geometry. Main thread only.
#include <QColor>
#include <QScrollBar>

class LazyTheming;

class PLScroller : public QScrollBar {
public:
    // The thickness of the small size.
    static constexpr int kSmallWidth = 11;

    explicit PLScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Re-reads the theme; without a supplier that has table attributes the colours stay stale.
    void tableRedrawNotification();
    bool needsColors() const;
    void setNeedsColors();
    QColor fillColor() const { return fillColor_; }
    QColor frameColor() const { return frameColor_; }

    // In the scroller's coordinates; the knob is empty while the content fits.
    QRectF knobSlotRect() const;
    QRectF knobRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(class FormatSupplier& supplier);

    LazyTheming* theming_ = nullptr;
    QColor fillColor_;
    QColor frameColor_;
    bool hadTableAttribs_ = false;
};
