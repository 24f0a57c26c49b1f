/*
 * Fills itself with the palette's window colour and lays two one-pixel lines over it, using a copy
 * of the frame colour so that the lock is not held while drawing.
 */
#include "ui/controls/views/ColorTableCornerView.h"

#include <QPainter>

ColorTableCornerView::ColorTableCornerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

QColor ColorTableCornerView::frameColor() const
{
    std::lock_guard g(lock_);
    return frameColor_;
}

void ColorTableCornerView::setFrameColor(const QColor& color)
{
    {
        std::lock_guard g(lock_);
        frameColor_ = color;
    }
    update();
}

void ColorTableCornerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QColor frame = frameColor();
    // Until a valid colour is set, only the background shows.
    if (!frame.isValid())
        return;
    // The half line ends where the upright begins: at 7.5 for a width of 15.
    const double mid = width() * 0.5;
    p.fillRect(QRectF(0, height() - 1, mid, 1), frame);   // the left half of the lower edge
    p.fillRect(QRectF(mid, 0, 1, height()), frame);
}
