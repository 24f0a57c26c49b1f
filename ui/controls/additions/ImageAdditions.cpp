/*
 * Renders named SVG icons through a process-wide cache, recolours and flips images, and builds
 * rounded-rectangle paths. The functions share no state: the cache and its mutex belong to
 * PLImageNamed alone. Unusable input gives a null image or an empty path, so calls can be chained:
 * an icon that isn't found passes through tinting and flipping as null.
 */
#include "ui/controls/additions/ImageAdditions.h"

#include "platform/foundation/PLPaths.h"

#include <QCache>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

QImage PLImageNamed(const QString& name, const QSize& size, double devicePixelRatio)
{
    // The negated comparison also turns away NaN, which a plain <= 0 would let through.
    if (name.isEmpty() || size.isEmpty() || !(devicePixelRatio > 0) || name.contains(QLatin1Char('/')))
        return {};
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    const QString key = QStringLiteral("%1@%2x%3").arg(name).arg(pixels.width()).arg(pixels.height());
    static QMutex lock;
    static QCache<QString, QImage> cache(256);
    {
        // object() updates the cache's order of use, so even a look-up needs the mutex, and the
        // hit is copied before another thread's insert could evict and delete it.
        QMutexLocker hold(&lock);
        if (const QImage* hit = cache.object(key))
            return *hit;
    }
    const QString path = PLResourcesFolder() + QStringLiteral("/icons/") + name + QStringLiteral(".svg");
    QImage image;
    if (QFile::exists(path)) {
        QSvgRenderer svg(path);
        if (svg.isValid()) {
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
            p.end();
            // Set after painting: a painter opened on an image of ratio 2 would scale by 2, while
            // the renderer here is given whole pixels.
            image.setDevicePixelRatio(devicePixelRatio);
        }
    }
    QMutexLocker hold(&lock);
    // A null image is stored too, so a name without a usable file isn't looked up on disk again
    // while its entry lasts.
    cache.insert(key, new QImage(image));
    return image;
}

QImage tintedImageWithColor(const QImage& image, const QColor& color)
{
    if (image.isNull() || !color.isValid())
        return {};
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in device-independent units, so 32 pixels at ratio 2 are covered by a
    // rectangle 16 wide.
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(out.size()) / out.devicePixelRatio()), color);
    p.end();
    return out;
}

QImage tintBWImageTileWithColors(const QImage& strip, const QColor& off, const QColor& transition, const QColor& on)
{
    if (strip.isNull() || strip.width() % 3 != 0 || !off.isValid() || !transition.isValid() || !on.isValid())
        return {};
    const QImage src = strip.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    out.setDevicePixelRatio(strip.devicePixelRatio());
    // A non-null strip whose width divides by 3 is at least 3 wide, so the division by tile below
    // can't be by zero.
    const int tile = src.width() / 3;
    const QColor colors[3] = {off.toRgb(), transition.toRgb(), on.toRgb()};
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QColor& c = colors[x / tile];
            const QRgb p = in[x];
            // Opaque grey 128 gives coverage 128; a colour of alpha 128 then brings the written
            // alpha to 128 * 128 / 255 = 64.
            const int coverage = qGray(p) * qAlpha(p) / 255;
            dst[x] = qRgba(c.red(), c.green(), c.blue(), coverage * c.alpha() / 255);
        }
    }
    return out;
}

QImage flippedImage(const QImage& image)
{
    if (image.isNull())
        return {};
    return image.mirrored(false, true);
}

QPainterPath roundRectPathInRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return path;
    // In a 100 x 20 rectangle a radius of 90 becomes 10. Infinity and NaN count as 0 and give
    // square corners.
    const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r > 0)
        path.addRoundedRect(rect, r, r);
    else
        path.addRect(rect);
    path.closeSubpath();
    return path;
}
