/*
 * Places frequencies on a logarithmic axis and reads them back, and derives the spectrum view's
 * rectangles from that mapping. Curve, handle and peak marker start from xForFrequency(), while a
 * drag goes through its inverse, frequencyForX(). The axis functions take their input as it comes;
 * the marker, level bar and drag functions replace non-finite values and clamp. No state is kept
 * between calls apart from the constant grid table.
 */
#include "plugins/audioanalysis/AAFFTViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace AAFFTViewGeometry {

double xForFrequency(double frequency, double x0, double w)
{
    // With x0 = 10 and w = 990, 100 Hz gives 10 + (2 - 1.60206) / 2.69897 * 990, about 155.97. The
    // logarithm needs a frequency above zero.
    return x0 + (std::log10(frequency) - kLog10Of40) / kLog10Of500 * w;
}

double frequencyForX(double x, double x0, double w)
{
    return std::pow(10.0, (x - x0) / w * kLog10Of500 + kLog10Of40);
}

float xForFrequencyF(float frequency, float x0, float w)
{
    return x0 + (std::log10(frequency) - float(kLog10Of40)) / float(kLog10Of500) * w;
}

const std::array<double, 21>& gridFrequencies()
{
    static const std::array<double, 21> lines = {50,   100,  200,  300,  400,  500,  600,  700,  800,  900,  1000,
                                                 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000};
    return lines;
}

QRectF integral(const QRectF& r)
{
    // The edges are rounded, not the size: 45.5 to 52.5 becomes 45 to 53, so a width of 7 can grow
    // to 8.
    const double x0 = std::floor(r.left());
    const double y0 = std::floor(r.top());
    const double x1 = std::ceil(r.right());
    const double y1 = std::ceil(r.bottom());
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

Layout layout(double W, double H, double m)
{
    Layout l;
    l.background = integral(QRectF(0, 0, W, H));
    l.results = integral(QRectF(10 * m, 4 * m, W - 10 * m, H - 4 * m));
    l.peakStrip = integral(QRectF(10 * m, 0, W - 10 * m, 4 * m));
    l.levelColumn = integral(QRectF(0, 4 * m, 10 * m, H - 4 * m));
    return l;
}

QRectF curveRect(double frequency, double width, double W, double H, double m)
{
    const double x0 = 10 * m;
    const double w = W - 10 * m;
    const double spread = std::pow(2.0, width);
    // The curve reaches `width` octaves to either side, so width 1 at 1000 Hz spans 500 to 2000
    // Hz.
    const double c = std::max(7 * m, xForFrequency(frequency * spread, x0, w) - xForFrequency(frequency / spread, x0, w));
    return integral(QRectF(xForFrequency(frequency, x0, w) - c / 2, 4 * m, c, H - 4 * m));
}

QRectF handleRect(double frequency, double W, double H, double m)
{
    const double x = xForFrequency(frequency, 10 * m, W - 10 * m);
    return integral(QRectF(x - 3.5 * m, 4 * m, 7 * m, H - 4 * m));
}

QRectF peakMarkerRect(double peakFrequency, double nyquist, const QRectF& R, double m)
{
    // std::clamp passes NaN through, so finiteness is tested first; the inner max keeps the upper
    // bound from falling below the lower one.
    const double peak = std::clamp(std::isfinite(peakFrequency) ? peakFrequency : 0.0, 0.0, std::max(0.0, nyquist));
    if (peak <= 0)
        return QRectF();
    return QRectF(xForFrequency(peak, R.x(), R.width()) - m / 2, R.y(), m, R.height());
}

QRectF levelBarRect(double level, const QRectF& R)
{
    const double v = std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0);
    return QRectF(R.x(), R.y(), R.width(), R.height() * v);
}

double dragFrequency(double x, double WB, double m, double nyquist)
{
    const double pad = 10 * m;
    // A Nyquist frequency under 40 Hz would otherwise give std::clamp reversed bounds.
    const double top = std::max(kMinFrequency, nyquist);
    // Written as a negation so that a NaN width is caught too; past this test the axis width is
    // above zero.
    if (!(WB > pad) || !std::isfinite(x))
        return kMinFrequency;
    return std::clamp(frequencyForX(x, pad, WB - pad), kMinFrequency, top);
}

double dragWidth(double width, double deltaY)
{
    const double w = width + 0.01 * (std::isfinite(deltaY) ? deltaY : 0.0);
    return std::clamp(std::isfinite(w) ? w : kMinDragWidth, kMinDragWidth, kMaxDragWidth);
}

QPointF labelOrigin(const QRectF& handle, const QSizeF& label, const QRectF& results, int index)
{
    double x = handle.x() + handle.width() / 2;
    if (x + label.width() > results.x() + results.width())
        x = results.x() + results.width() - label.width();
    const double y = handle.y() + handle.height() - (label.height() + 1) * (index + 1);
    return QPointF(x, y);
}

} // namespace AAFFTViewGeometry
