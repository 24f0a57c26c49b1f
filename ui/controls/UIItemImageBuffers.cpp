#include "ui/controls/UIItemImageBuffers.h"

#include <QPainter>

#include <utility>

QImage* UIItemImageBuffers::back(const QSize& pixels, double scale)
{
    if (back_.size() != pixels || back_.devicePixelRatio() != scale) {
        back_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (back_.isNull())
            return nullptr;
        back_.setDevicePixelRatio(scale);
    }
    return &back_;
}

void UIItemImageBuffers::publish(const QSizeF& size)
{
    std::lock_guard g(lock_);
    std::swap(front_, back_);
    size_ = size;
}

QImage UIItemImageBuffers::front() const
{
    // A shallow copy: the next render into this buffer detaches from it.
    std::lock_guard g(lock_);
    return front_;
}

QSizeF UIItemImageBuffers::size() const
{
    std::lock_guard g(lock_);
    return size_;
}

QSizeF UIItemImageBuffers::paintFront(QPainter& painter) const
{
    // Held for the copy only: the render thread waits here just to swap.
    std::lock_guard g(lock_);
    if (front_.isNull())
        return {};
    painter.drawImage(QRectF(QPointF(0, 0), size_), front_);
    return size_;
}
