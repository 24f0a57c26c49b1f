/*
 * Draws line numbers in a strip beside a text editor and works out how wide it must be.
 * invalidateLineNumbers() measures the width again and asks the editor for a new layout only when
 * it changed. Painting takes pairs of number and y from visibleLineNumbers(), which walks the
 * document's blocks from the first visible one downwards. The editor is held through a QPointer
 * that turns null when the editor is destroyed, so the methods test it before use.
 */
#include "ui/controls/editor/EditorLineNumberView.h"

#include "ui/controls/editor/EditorTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

EditorLineNumberView::EditorLineNumberView(EditorTextView* textView) : QWidget(textView), clientTextView_(textView)
{
    ruleThickness_ = calculateRulerThickness();
}

int EditorLineNumberView::countLines() const
{
    const QTextDocument* doc = clientTextView_ ? clientTextView_->document() : nullptr;
    if (!doc || doc->isEmpty())
        return 1;
    // A final line break starts no line of its own.
    const int blocks = doc->blockCount();
    // A block's length includes its separator, so 1 means empty: "a", "b" and a final line break
    // make 3 blocks but 2 lines.
    return blocks > 1 && doc->lastBlock().length() == 1 ? blocks - 1 : blocks;
}

qreal EditorLineNumberView::calculateRulerThickness() const
{
    if (!clientTextView_)
        return 40;
    int digits = 1;
    // A count of 1234 is divided to 123, 12 and 1, which gives 4 digits.
    for (int n = countLines(); n >= 10; n /= 10)
        ++digits;
    const QString nines(std::max(2, digits), QLatin1Char('9'));
    const qreal width = QFontMetricsF(clientTextView_->font()).horizontalAdvance(nines);
    // 4 and 8 are the left and right margins that drawLineNumber() uses and must change together
    // with it. A text width of 30.2 gives 43, one of 20 stays at 40.
    return std::max<qreal>(40, std::ceil(width + 4 + 8));
}

void EditorLineNumberView::invalidateLineNumbers()
{
    const qreal thickness = calculateRulerThickness();
    if (thickness != ruleThickness_) {
        // Stored before the layout call, so that a layout reading ruleThickness() gets the new
        // width.
        ruleThickness_ = thickness;
        if (clientTextView_)
            clientTextView_->layoutLineNumberView();
    }
    update();
}

QList<std::pair<int, qreal>> EditorLineNumberView::visibleLineNumbers() const
{
    QList<std::pair<int, qreal>> numbers;
    EditorTextView* editor = clientTextView_;
    if (!editor)
        return numbers;
    QTextDocument* doc = editor->document();
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const qreal top = editor->verticalScrollBar()->value();
    const qreal bottom = top + editor->viewport()->height();
    // The viewport's top in the gutter's coordinates.
    const qreal offset = editor->viewport()->geometry().top() - geometry().top() - top;
    const QTextBlock last = doc->lastBlock();
    const bool trailingEmpty = doc->blockCount() > 1 && last.length() == 1;
    // The first visible block: the one under the viewport's top edge.
    QTextBlock block = doc->findBlock(layout->hitTest(QPointF(0, top), Qt::FuzzyHit));
    if (!block.isValid())
        block = doc->begin();
    for (; block.isValid(); block = block.next()) {
        if (trailingEmpty && block == last)
            break;
        const QRectF r = layout->blockBoundingRect(block);
        // Blocks run downwards, so none after this one can be visible.
        if (r.top() > bottom)
            break;
        if (r.bottom() < top)
            continue;
        const QTextLayout* tl = block.layout();
        const QString text = block.text();
        // One number for the block's first row and one for each row after a line separator.
        int number = block.blockNumber() + 1;
        // A block that has not been laid out yet may have no rows and then adds no number.
        for (int i = 0; tl && i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const int start = line.textStart();
            if (i > 0) {
                // A row that follows no line separator is only wrapped text. The test for 0 comes
                // first because there is no character before the start.
                if (start == 0 || text.at(start - 1) != QChar::LineSeparator)
                    continue;
                ++number;
            }
            const qreal y = r.top() + line.y();
            // Tested per row as well, since a tall block can begin above the viewport and end
            // below it.
            if (y + line.height() >= top && y <= bottom)
                numbers.append({number, y + offset});
        }
    }
    // An empty text before its first layout still has line 1.
    if (numbers.isEmpty() && doc->isEmpty())
        numbers.append({1, offset + top + doc->documentMargin()});
    return numbers;
}

void EditorLineNumberView::drawLineNumber(QPainter& painter, int number, qreal y, const QFont& font) const
{
    const EditorTextView* editor = clientTextView_;
    const QColor color = editor && editor->gutterTextColor().isValid() ? editor->gutterTextColor() : QColor(Qt::green);
    painter.setFont(font);
    painter.setPen(color);
    const qreal height = QFontInfo(font).pixelSize() + 4;
    // At a thickness of 40 the rectangle runs from 4 to 32, and right alignment lines up the last
    // digits.
    painter.drawText(QRectF(4, y, ruleThickness_ - 4 - 8, height), Qt::AlignRight | Qt::AlignTop, QString::number(number));
}

void EditorLineNumberView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const EditorTextView* editor = clientTextView_;
    if (!editor)
        return;
    painter.fillRect(event->rect(), editor->gutterBGColor());
    painter.setPen(QPen(editor->gutterTextColor(), 1));
    // A pen one pixel wide is centred on its line, so half a pixel inside the edge it covers the
    // last column.
    const qreal x = width() - 0.5;
    // QRect::bottom() is top + height - 1, hence the added 1 to reach the real lower edge.
    painter.drawLine(QPointF(x, event->rect().top()), QPointF(x, event->rect().bottom() + 1));
    const QFont font = editor->font();
    for (const auto& [number, y] : visibleLineNumbers())
        drawLineNumber(painter, number, y, font);
}
