/*
 * Traces the samples as a closed outline standing on the bottom edge and fills it with the wave
 * colour. No samples, or a length of zero, give a fully transparent image.
 */
#include "plugins/sequencing/DataLooperWaveformImage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace DataLooperWaveformImage {

QImage render(const DataLooperTrackValues& samples, const QSize& size, const QColor& waveColor)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    const double w = size.width();
    const double h = size.height();
    // A last sample at 3.2 gives T = 4, so that sample lands at 80% of the width.
    const double T = samples.empty() ? 0.0 : std::ceil(samples.back().time);
    if (samples.empty() || !(T > 0.0) || !std::isfinite(T))
        return image;
    // The image runs y down; values run up from the bottom edge.
    auto yOf = [h](double v) { return h - (std::isfinite(v) ? v : 0.0) * h; };
    QPainterPath path;
    path.moveTo(0, h);
    // At a width of 200, up to 99 samples are drawn one by one; from 100 on, the curve is read at
    // x = 0, 2, up to 198.
    if (double(samples.size()) < w / 2) {
        for (const DataLooperTrackValue& s : samples)
            path.lineTo(s.time / T * w, yOf(s.value));
    } else {
        for (double x = 0; x < w; x += 2)
            path.lineTo(x, yOf(InterpolatedTimedValueAtTime(samples, x / w * T)));
    }
    path.lineTo(w, h);
    path.closeSubpath();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(waveColor);
    painter.drawPath(path);
    return image;
}

} // namespace DataLooperWaveformImage
