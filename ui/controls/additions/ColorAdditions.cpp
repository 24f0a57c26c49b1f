/*
 * Converts colours between HSV and RGB, reads them as RGB components, paints flat bands and
 * encodes images to bytes. The in-place converters run through two templates, and the one from RGB
 * rests on RGBtoHSV, whose degrees it divides by 360. Bands without a colour argument go through
 * fillAtop, which puts the painter's composition mode back afterwards; bands in a given colour get
 * their shades from scaled. The functions share no state, so they can be called in any order.
 */
#include "ui/controls/additions/ColorAdditions.h"

#include "platform/foundation/PLLog.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Hue times 6 splits into a sector i and a fraction f inside it; p is the low channel, q the
// falling one and t the rising one. For (0.5, 0.5, 1): h6 = 3, i = 3, f = 0, p = 0.5, q = 1, which
// gives (0.5, 1, 1).
template <typename T>
void hsvToRgb(T c[3])
{
    // Copied out first, because the results overwrite the same array.
    const double h = c[0], s = c[1], v = c[2];
    if (s == 0) {
        c[0] = c[1] = c[2] = T(v);
        return;
    }
    double h6 = 6.0 * h;
    // Without this, hue 1 would land in the default sector with f = 0 and q = v, turning red into
    // magenta.
    if (h6 == 6.0)
        h6 = 0;
    const int i = int(std::floor(h6));
    const double f = h6 - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    c[0] = T(r), c[1] = T(g), c[2] = T(b);
}

template <typename T>
void rgbToHsvInPlace(T c[3])
{
    double h, s, v;
    RGBtoHSV(c[0], c[1], c[2], &h, &s, &v);
    c[0] = T(h / 360.0), c[1] = T(s), c[2] = T(v);
}

void fillAtop(QPainter& p, const QRectF& r, const QColor& c)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(r, c);
    p.restore();
}

QColor scaled(const double rgba[4], double k, double alpha)
{
    // Brightening can leave the range: 0.95 times 1.08 is 1.026, held at 1.
    auto ch = [k](double v) { return float(std::clamp(v * k, 0.0, 1.0)); };
    return QColor::fromRgbF(ch(rgba[0]), ch(rgba[1]), ch(rgba[2]), float(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace

void convertHSVtoRGBFloat(float hsv[3]) { hsvToRgb(hsv); }
void convertHSVtoRGBDouble(double hsv[3]) { hsvToRgb(hsv); }
void convertRGBtoHSVFloat(float rgb[3]) { rgbToHsvInPlace(rgb); }
void convertRGBtoHSVDouble(double rgb[3]) { rgbToHsvInPlace(rgb); }

void RGBtoHSV(double r, double g, double b, double* h, double* s, double* v)
{
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double hh = 0, ss = 0;
    // Black and greys have no hue. They keep hue and saturation 0, which also avoids dividing by a
    // zero maximum or a zero spread.
    if (mx != 0 && !(r == g && g == b)) {
        const double d = mx - mn;
        ss = d / mx;
        double sixths;
        // Red is tested first, so a tie between red and blue is measured from red: (1, 0, 1) gives
        // -1 sixths, -60 degrees, and then 300 after the wrap below.
        if (r == mx)
            sixths = (g - b) / d;
        else if (g == mx)
            sixths = 2 + (b - r) / d;
        else
            sixths = 4 + (r - g) / d;
        hh = sixths * 60;
        if (hh < 0)
            hh += 360;
    }
    // A caller may pass null for a result it does not want.
    if (h)
        *h = hh;
    if (s)
        *s = ss;
    if (v)
        *v = mx;
}

QColor createDeviceColor(const QColor& color)
{
    if (!color.isValid())
        return QColor();
    return color.toRgb();
}

void getDevRGBComponents(const QColor& color, double out[4])
{
    if (!out)
        return;
    const QColor c = createDeviceColor(color);
    if (!c.isValid())
        return;
    out[0] = c.redF(), out[1] = c.greenF(), out[2] = c.blueF(), out[3] = c.alphaF();
}

QColor invertedColor(const QColor& color)
{
    const QColor c = createDeviceColor(color);
    if (!c.isValid())
        return color;
    return QColor::fromRgbF(1.0f - c.redF(), 1.0f - c.greenF(), 1.0f - c.blueF(), c.alphaF());
}

void drawDarkGradientInRect(QPainter& painter, const QRectF& r)
{
    fillAtop(painter, QRectF(r.x(), r.y(), r.width(), 0.4 * r.height()), QColor::fromRgbF(0, 0, 0, 0.1f));
}

void drawLightGradientInRect(QPainter& painter, const QRectF& r)
{
    fillAtop(painter, QRectF(r.x(), r.y(), r.width(), 0.4 * r.height()), QColor::fromRgbF(1, 1, 1, 0.1f));
}

void drawThreePieceGradientInRect(QPainter& painter, const QRectF& r)
{
    const double band = 0.25 * r.height();
    fillAtop(painter, QRectF(r.x(), r.y(), r.width(), band), QColor::fromRgbF(1, 1, 1, 0.1f));
    fillAtop(painter, QRectF(r.x(), r.y() + r.height() - band, r.width(), band), QColor::fromRgbF(0, 0, 0, 0.1f));
}

void drawThreePieceGradientInRect(QPainter& painter, const QRectF& rect, const double rgba[4])
{
    if (!rgba)
        return;
    // A rectangle with negative height would give a negative band height; normalizing keeps the
    // bands and their order on screen.
    const QRectF r = rect.normalized();
    const double e = std::floor(0.2 * r.height());
    painter.fillRect(QRectF(r.x(), r.y() + e, r.width(), r.height() - 2 * e), scaled(rgba, 1.0, rgba[3]));
    // Below a height of 5 the floor gives 0, and the middle fill has already covered the whole
    // rectangle.
    if (e <= 0)
        return;
    painter.fillRect(QRectF(r.x(), r.y(), r.width(), e), scaled(rgba, 1.08, 1.0));                 // top on screen
    painter.fillRect(QRectF(r.x(), r.y() + r.height() - e, r.width(), e), scaled(rgba, 0.92, 1.0));  // bottom
}

void encodeThreePieceGradientInRect(const QRectF& rect, const double rgba[4], const QuadSink& sink)
{
    if (!sink || !rgba)
        return;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double f = std::floor(0.2 * h);
    sink(QRectF(x, y + f - 1, w, h - 2 * f + 2), scaled(rgba, 1.0, rgba[3]));
    // With y pointing up the lighter top band sits at the high end, the reverse of the painter
    // version.
    sink(QRectF(x, y + h - f, w, f), scaled(rgba, 1.08, rgba[3]));
    sink(QRectF(x, y, w, f), scaled(rgba, 0.92, rgba[3]));
}

QByteArray PNGRepresentation(const QImage& image)
{
    QByteArray out;
    if (image.isNull()) {
        PLLog("\t\tERR: rep was nil %s", __func__);
        return out;
    }
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // A failed save may leave part of a file in the buffer, so callers get either a whole image or
    // nothing.
    if (!image.save(&buf, "PNG"))
        out.clear();
    return out;
}

QByteArray JPEGRepresentationWithCompression(const QImage& image, double compression)
{
    QByteArray out;
    if (image.isNull()) {
        PLLog("\t\tERR: rep was nil %s", __func__);
        return out;
    }
    // NaN would pass through the clamp below unchanged, so it and both infinities become 1.0,
    // quality 100.
    if (!std::isfinite(compression))
        compression = 1.0;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!image.save(&buf, "JPEG", int(std::lround(std::clamp(compression, 0.0, 1.0) * 100))))
        out.clear();
    return out;
}
