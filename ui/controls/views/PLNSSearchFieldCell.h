#pragma once
// The drawing of the themed search field: a capsule in the table fill, the magnifying glass (and
// the menu triangle when the field has a search menu) tinted in the table text colour, and a
// cancel disc with a cross while the field holds text. Colours are read lazily from the nearest
// supplier of the control view: "fill", "frame" and "textAttribs" of the table attributes.
// Rectangles are in the field's coordinates (y down). Main thread only.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>

class PLNSSearchField;
class QPainter;

class PLNSSearchFieldCell {
public:
    explicit PLNSSearchFieldCell(PLNSSearchField* controlView = nullptr);
    // The copy draws the same field but reads its colours again.
    PLNSSearchFieldCell(const PLNSSearchFieldCell& other);
    PLNSSearchFieldCell& operator=(const PLNSSearchFieldCell&) = delete;

    PLNSSearchField* controlView() const { return controlView_.data(); }
    bool needsColors() const { return needsColors_; }
    void setNeedsColors() { needsColors_ = true; }
    // Reads the theme; without a control view, supplier or table attributes the colours stay
    // stale and the next drawing tries again.
    void redrawNotification();

    QColor bgColor() const { return bgColor_; }
    QColor fillColor() const { return fillColor_; }
    QColor frameColor() const { return frameColor_; }
    QColor textColor() const { return textColor_; }
    QImage magnifyingGlass() const { return magnifyingGlass_; }
    QImage triangle() const { return triangle_; }

    // The capsule inside the frame (inset 1, integral).
    static QRectF interiorRect(const QRectF& frame);
    // The square the glass is drawn in.
    static QRectF glassRect(const QRectF& frame);
    // What is filled behind the glass: 8 points wider with a search menu, for the triangle.
    static QRectF glassFillRect(const QRectF& frame, bool hasSearchMenu);
    // The triangle's rectangle, right of the glass.
    QRectF triangleRect(const QRectF& frame) const;
    // The cancel button's area and the disc drawn in it.
    static QRectF cancelButtonBounds(const QRectF& frame);
    static QRectF cancelDiscRect(const QRectF& frame);

    // The bezel: a capsule inset by 2, filled and stroked in the theme's fill and frame.
    void drawBezeledBackground(QPainter& p, const QRectF& frame);
    // The interior under the text (the capsule fill) and over it (glass, triangle, cancel disc).
    void drawInteriorBackground(QPainter& p, const QRectF& frame);
    void drawInteriorForeground(QPainter& p, const QRectF& frame, bool hasSearchMenu, bool hasText);

private:
    void applyThemeIfNeeded();

    QPointer<PLNSSearchField> controlView_;
    bool needsColors_ = true;
    QColor bgColor_;
    QColor fillColor_;
    QColor frameColor_;
    QColor textColor_;
    QImage magnifyingGlass_;
    QImage triangle_;
};
