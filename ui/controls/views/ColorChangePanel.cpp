/*
 * Turns the clamped value into two stacked fills, an opaque base and a translucent colour over it,
 * then writes the percentage on top.
 */
#include "ui/controls/views/ColorChangePanel.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

ColorChangePanel::ColorChangePanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QString family = QStringLiteral("Lucida Grande");
    if (QFontDatabase::hasFamily(family)) {
        font_ = QFont(family);
    } else {
        font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font_.setPointSizeF(9);
}

void ColorChangePanel::setVal(double value)
{
    // Without the finiteness test, clamp would let NaN through and turn +infinity into 1.
    val_ = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    update();
}

void ColorChangePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF b(rect());
    QColor base = val_ < 0.5 ? redColor_ : yellowColor_;
    QColor over = val_ < 0.5 ? yellowColor_ : greenColor_;
    // Alpha runs from 0 to 1 in each half: 0.25 lays half-opaque yellow over red, 0.75 half-opaque
    // green over yellow. At 0.5 it restarts at 0 on a yellow base, so the blend does not jump.
    over.setAlphaF(float(val_ < 0.5 ? 2 * val_ : 2 * (val_ - 0.5)));
    p.fillRect(b, base);
    p.fillRect(b, over);
    // At (2, -1) from the lower left corner: the text's descent ends a point below the bottom.
    p.setFont(font_);
    p.setPen(textColor_);
    const QFontMetricsF fm(font_);
    // The cast truncates: 0.999 reads "99%".
    p.drawText(QPointF(2, b.height() + 1 - fm.descent()), QStringLiteral("%1%").arg(int(val_ * 100)));
}
