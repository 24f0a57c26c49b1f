#include "ui/controls/views/PLNSTableRowView.h"

#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLNSTableViewCore.h"

#include <QAbstractItemView>
#include <QPainter>

void PLNSTableRowView::drawBackgroundInRect(QPainter& painter, const QRect& rect) const
{
    FormatSupplier* s = nearestFormatSupplier(table_);
    const QColor fill = s ? s->tableAttribs().value(QLatin1String(ThemeKeys::kFill)).value<QColor>() : QColor();
    if (fill.isValid())
        painter.fillRect(rect, fill);
}

void PLNSTableRowView::drawSelectionInRect(QPainter& painter, const QRect& rect) const
{
    if (style_ == SelectionHighlightStyle::None)
        return;
    const PLNSTableViewCore* core = PLNSTableViewCore::of(table_);
    const QColor color = core ? core->dropHighlightColor() : QColor();
    if (!color.isValid())
        return;
    painter.fillRect(rect, color);
    painter.setPen(QPen(color, 1));
    painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
}
