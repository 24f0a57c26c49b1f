/*
 * Shrinks an item's rectangle to one line of text around its middle, then leaves painting and
 * editor placement to the base delegate.
 */
#include "ui/controls/views/PLNSTextLabelCell.h"

#include <QPainter>
#include <QWidget>

PLNSTextLabelCell::PLNSTextLabelCell(QObject* parent) : QStyledItemDelegate(parent)
{
}

QRectF PLNSTextLabelCell::centredRect(const QRectF& platformRect, double naturalHeight)
{
    const float d = float(platformRect.height()) - float(naturalHeight);
    // The negated test also sends a NaN difference down the unchanged path.
    if (!(d > 0))
        return platformRect;
    QRectF r = platformRect;
    // setTop keeps the bottom edge, so the height must be set after it: 30 high with text of 16
    // gives d = 14, top + 7, height 23, then 16.
    r.setTop(r.top() + d / 2.0);
    r.setHeight(platformRect.height() - d);
    return r;
}

double PLNSTextLabelCell::cellHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Brings in the item's own font, so the height follows a font set in the model.
    initStyleOption(&opt, index);
    return opt.fontMetrics.height();
}

QRectF PLNSTextLabelCell::drawingRectForBounds(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (mIsEditingOrSelecting)
        return QRectF(option.rect);
    return centredRect(QRectF(option.rect), cellHeight(option, index));
}

void PLNSTextLabelCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    opt.rect = drawingRectForBounds(option, index).toRect();
    opt.displayAlignment = (opt.displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter;
    QStyledItemDelegate::paint(painter, opt, index);
}

void PLNSTextLabelCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Computed before the flag is raised; with it set, drawingRectForBounds would return the whole
    // row.
    opt.rect = drawingRectForBounds(option, index).toRect();
    mIsEditingOrSelecting = true;
    QStyledItemDelegate::updateEditorGeometry(editor, opt, index);
    mIsEditingOrSelecting = false;
}
