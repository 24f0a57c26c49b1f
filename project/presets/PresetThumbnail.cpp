/*
 * Scales a frame to fit 80 x 60 and paints it on a black image.
 */
#include "project/presets/PresetThumbnail.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace PresetThumbnail {

QImage fromFrame(const QImage& frame)
{
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return {};
    // The tighter side decides: 1920 x 1080 gives 80 x 45. Smaller frames grow: 40 x 30 becomes 80
    // x 60.
    const double scale = std::min(80.0 / frame.width(), 60.0 / frame.height());
    // A very narrow frame could round to 0, hence the minimum of one pixel.
    const int w = std::max(1, static_cast<int>(std::round(frame.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::round(frame.height() * scale)));
    QImage thumb(w, h, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::black);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, w, h), frame);
    painter.end();
    return thumb;
}

} // namespace PresetThumbnail
