/*
 * Computes row heights and fitted icon sizes for browser cells, and redraws a source image at its
 * fitted size before storing it.
 */
#include "browser/files/FBBrowserCell.h"

#include <QPainter>

int FBBrowserCell::zoomHeight(qint64 zoom)
{
    return (zoom >= 0 && zoom <= 2) ? int(8 * zoom + 17) : 12;
}

QSizeF FBBrowserCell::fittedSize(const QSizeF& imageSize, const QSizeF& target)
{
    const double iw = imageSize.width(), ih = imageSize.height(), w = target.width(), h = target.height();
    // Written as negated comparisons so that NaN is refused too.
    if (!(iw > 0) || !(ih > 0) || !(w > 0) || !(h > 0))
        return QSizeF();
    // The tighter side decides: 400x200 into 100x100 compares 4 with 2 and gives 100x50.
    if (iw / w > ih / h)
        return QSizeF(w, w / iw * ih);
    return QSizeF(h / ih * iw, h);
}

void FBBrowserCell::setImageWithUnsizedImage(const QImage& image, const QSizeF& size)
{
    if (image.isNull() || size.width() == 0 || size.height() == 0) {
        image_ = QImage();
        return;
    }
    const QSizeF fitted = fittedSize(QSizeF(image.size()), size);
    // A negative target size ends here and keeps the old image.
    if (fitted.isEmpty())
        return;
    // 1000x1 in 100x100 has a fitted height of 0.1, which rounds to 0; a side never drops below
    // one pixel.
    const QSize pixels(qMax(1, qRound(fitted.width())), qMax(1, qRound(fitted.height())));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image);
    painter.end();
    image_ = out;
}
