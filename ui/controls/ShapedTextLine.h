#pragma once
// One line of text shaped once and then measured and drawn any number of times, with the same
// width as QFontMetricsF::horizontalAdvance and the same pixels as
// QPainter::drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text), each of which shapes the text
// again. Texts the shortcut cannot promise that for (line breaks, tabs, right-to-left scripts,
// edge spaces, decorated or spaced fonts, a painter set right to left) take the painter's own calls instead.
//
// Threads: one user at a time (a view's render holds it); no widget is asked anything.
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QRectF;

class ShapedTextLine {
public:
    // Shapes `text` in `font` unless it is the text and font shaped last. `font` is the one the
    // painter draws with (QPainter::font()).
    void setText(const QString& text, const QFont& font);
    const QString& text() const { return text_; }
    double width() const { return width_; }
    void draw(QPainter& painter, const QRectF& rect) const;
    // Whether the text was shaped here (else the painter measures and draws it).
    bool shaped() const { return layout_ != nullptr; }

    // Whether `text` in `font` can be drawn from its shaped line.
    static bool shapesOnce(const QString& text, const QFont& font);

private:
    QString text_;
    QFont font_;
    bool set_ = false;
    double width_ = 0;
    double height_ = 0;
    std::unique_ptr<QTextLayout> layout_;   // null: drawn by the painter
};
