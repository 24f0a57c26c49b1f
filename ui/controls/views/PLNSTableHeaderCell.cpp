#include "ui/controls/views/PLNSTableHeaderCell.h"

#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/ColorTableHeaderView.h"

#include <QFont>
#include <QPainter>
#include <QWidget>

void PLNSTableHeaderCell::setAttributedTitle(const QString& title, const QVariantMap& attributes)
{
    stringValue_ = title;
    titleAttributes_ = attributes;
}

void PLNSTableHeaderCell::drawBezelWithFrame(QPainter& painter, const QRect& frame, const QWidget* controlView) const
{
    const auto* header = dynamic_cast<const ColorTableHeaderView*>(controlView);
    if (const QColor bg = header ? header->bgColor() : QColor(); bg.isValid())
        painter.fillRect(frame, bg);
}

void PLNSTableHeaderCell::drawWithFrame(QPainter& painter, const QRect& frame, const QWidget* controlView) const
{
    drawBezelWithFrame(painter, frame, controlView);
    painter.save();
    const QVariant font = titleAttributes_.value(QLatin1String(ThemeKeys::kFont));
    if (font.isValid())
        painter.setFont(font.value<QFont>());
    else if (controlView)
        painter.setFont(controlView->font());
    const QColor color = titleAttributes_.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
    painter.setPen(color.isValid() ? color : (controlView ? controlView->palette().color(QPalette::WindowText) : QColor(Qt::black)));
    painter.drawText(frame.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, stringValue_);
    painter.restore();
}
