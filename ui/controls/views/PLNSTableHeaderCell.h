#pragma once
// The header cell of a themed column: a title drawn with text attributes ("NSFont", "NSColor")
// over a bezel that is the header view's background colour (no bezel when the view has none).
#include <QColor>
#include <QRect>
#include <QString>
#include <QVariantMap>

class QPainter;
class QWidget;

class PLNSTableHeaderCell {
public:
    explicit PLNSTableHeaderCell(const QString& stringValue = {}) : stringValue_(stringValue) {}

    QString stringValue() const { return stringValue_; }
    void setStringValue(const QString& value) { stringValue_ = value; }
    // The title with attributes; empty attributes draw the plain title in the view's palette.
    void setAttributedTitle(const QString& title, const QVariantMap& attributes);
    QVariantMap titleAttributes() const { return titleAttributes_; }

    void setDrawsBackground(bool draws) { drawsBackground_ = draws; }
    bool drawsBackground() const { return drawsBackground_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    QColor backgroundColor() const { return backgroundColor_; }
    void setBezeled(bool bezeled) { bezeled_ = bezeled; }
    bool isBezeled() const { return bezeled_; }
    void setBezelStyle(int style) { bezelStyle_ = style; }
    int bezelStyle() const { return bezelStyle_; }

    // Fills the frame with the control view's bgColor when it has one (a ColorTableHeaderView).
    void drawBezelWithFrame(QPainter& painter, const QRect& frame, const QWidget* controlView) const;
    void drawWithFrame(QPainter& painter, const QRect& frame, const QWidget* controlView) const;

private:
    QString stringValue_;
    QVariantMap titleAttributes_;
    QColor backgroundColor_;
    bool drawsBackground_ = true;
    bool bezeled_ = false;
    int bezelStyle_ = 0;
};
