#pragma once
// Paints the rows of a themed table or outline: the background in the nearest supplier's table
// "fill", the selection filled and outlined in the table's selection colour. It holds its table
// weakly. Main thread only.
#include <QPointer>
#include <QRect>

class QAbstractItemView;
class QPainter;

class PLNSTableRowView {
public:
    enum class SelectionHighlightStyle { Regular, None };

    void setTableView(QAbstractItemView* table) { table_ = table; }
    QAbstractItemView* tableView() const { return table_; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style) { style_ = style; }
    SelectionHighlightStyle selectionHighlightStyle() const { return style_; }

    void drawBackgroundInRect(QPainter& painter, const QRect& rect) const;
    void drawSelectionInRect(QPainter& painter, const QRect& rect) const;

private:
    QPointer<QAbstractItemView> table_;
    SelectionHighlightStyle style_ = SelectionHighlightStyle::Regular;
};
