#pragma once
// The code editor's line-number gutter: a strip on the editor's left, beside its viewport, that
// numbers the visible lines (a wrapped line only on its first row; the empty line after a final
// line feed is no line) in the editor's gutter colours and font. It is as wide as "9" repeated for
// the digits of the line count (at least two) plus 12, and at least 40. Main thread only.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

class EditorTextView;

class EditorLineNumberView : public QWidget {
    Q_OBJECT

public:
    explicit EditorLineNumberView(EditorTextView* textView);

    EditorTextView* clientTextView() const { return clientTextView_; }
    qreal ruleThickness() const { return ruleThickness_; }
    // Recomputes the thickness (the editor makes room for it) and redisplays.
    void invalidateLineNumbers();
    qreal calculateRulerThickness() const;
    int countLines() const;
    // The numbers the gutter draws and the y of each, in its own coordinates.
    QList<std::pair<int, qreal>> visibleLineNumbers() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawLineNumber(QPainter& painter, int number, qreal y, const QFont& font) const;

    QPointer<EditorTextView> clientTextView_;
    qreal ruleThickness_ = 40;
};
