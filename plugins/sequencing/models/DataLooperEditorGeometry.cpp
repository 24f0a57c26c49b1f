/*
 * Turns times and values into rectangles, lines and strips by plain arithmetic, with no state kept
 * between calls. Time over T, or over the rounded-up duration for the play head, is a share of the
 * area's width. A length that isn't positive gives an empty result or the left edge, so nothing
 * divides by zero. The capacities are computed from formulas and not from the lists, so a changed
 * loop needs its formula changed too.
 */
#include "plugins/sequencing/models/DataLooperEditorGeometry.h"

#include <cmath>

namespace DataLooperEditorGeometry {

Regions regions(const QRectF& bounds, double sliderMinY, double s)
{
    const double X = bounds.x() * s, Y = bounds.y() * s, W = bounds.width() * s;
    // The bands keep 25 pixels at any scale; only the edit area between them grows. With bounds at
    // 0, sliderMinY 202 and s 2, a is 400: bottom band 0 to 25, edit area 25 to 375, top band 375
    // to 400.
    const double a = (sliderMinY - 2 - bounds.y()) * s;
    return {QRectF(X, Y, W, kBandHeight), QRectF(X, Y + kBandHeight, W, a - 2 * kBandHeight),
            QRectF(X, Y + a - kBandHeight, W, kBandHeight)};
}

Strip samplesCurve(const DataLooperTrackValues& vals, double T, const QRectF& area)
{
    Strip out;
    if (vals.empty() || !(T > 0))
        return out;
    const double x0 = area.x(), y0 = area.y(), w = area.width(), h = area.height();
    const bool every = double(vals.size()) <= w;
    const std::size_t n = every ? vals.size() : std::size_t(std::floor(std::max(w, 0.0))) + 1;
    out.vertexCapacity = int(2 * n + 1);
    out.indexCapacity = int(2 * n + 2);
    out.points.reserve(2 * n);
    double lastColumn = -1;
    bool any = false;
    for (const DataLooperTrackValue& v : vals) {
        const double x = x0 + (v.time / T) * w;
        if (!every) {
            const double column = std::floor(x);
            // Only the previous column is compared, which thins fully when the samples come in
            // time order. The any flag lets the first sample through even if its column is -1.
            if (any && column == lastColumn)
                continue;
            lastColumn = column;
        }
        any = true;
        out.points.push_back(QPointF(x, y0 + v.value * h));
        out.points.push_back(QPointF(x, y0));
    }
    // One drawn sample gives two points, which make no triangle, so its strip gets no indices.
    if (out.points.size() >= 3) {
        out.indices.reserve(out.points.size() + 1);
        for (std::size_t i = 0; i < out.points.size(); ++i)
            out.indices.push_back(std::uint16_t(i));
        out.indices.push_back(kRestart);
    }
    return out;
}

Lines measureLines(double T, const QRectF& area, bool anchorOnRight)
{
    Lines out;
    if (!(T > 0))
        return out;
    const double x0 = area.x(), y0 = area.y(), w = area.width(), h = area.height();
    const int N = int(std::round(T));
    // Room for the N + 2 lines of the loop, at six vertices and eight indices each.
    out.vertexCapacity = 6 * N + 12;
    out.indexCapacity = 8 * N + 16;
    for (int i = 0; i <= N + 1; ++i) {
        const double x = anchorOnRight ? x0 + w - i * w / T : x0 + i * w / T;
        out.lines.push_back(QLineF(x, y0, x, y0 + h));
    }
    return out;
}

Quads beatShading(double T, int beatsPerMeasure, const QRectF& area, bool anchorOnRight)
{
    Quads out;
    const double x0 = area.x(), y0 = area.y(), w = area.width(), h = area.height();
    // With w 800, T 4 gives 200 pixels a measure and is shaded; T 6 gives about 133 and is not.
    if (!(T > 0) || beatsPerMeasure < 1 || w / T < kMinShadedMeasure)
        return out;
    const int N = int(std::round(T));
    const int b = beatsPerMeasure;
    const double beta = w / (b * T);
    out.vertexCapacity = (N + 1) * b * 4;
    out.indexCapacity = (N + 1) * b * 6;
    for (int m = 0; m <= N; ++m)
        for (int j = 0; j < b; j += 2) {
            // Beats are counted across measures: in 4/4 the shaded k are 0, 2, 4, 6 and so on.
            const int k = m * b + j;
            const double x = anchorOnRight ? x0 + w - k * beta : x0 + k * beta;
            out.quads.push_back(QRectF(x, y0, beta, h));
        }
    return out;
}

Quads guideLines(const QRectF& area, double s)
{
    Quads out;
    if (!(s > 0))
        return out;
    const double x0 = area.x(), y0 = area.y(), w = area.width(), h = area.height();
    // q bounds the dashes of one line, which runs 8 pixels past both sides. The capacities are
    // three lines of q + 1 quads, at four vertices and six indices each.
    const int q = int(std::ceil((16 + w) / (4 * s)));
    out.vertexCapacity = 12 * q + 12;
    out.indexCapacity = 18 * q + 18;
    for (double f : {0.75, 0.5, 0.25}) {
        const double y = y0 + f * h - 0.5;
        for (double x = x0 - 8; x < x0 + w + 8; x += 4 * s)
            out.quads.push_back(QRectF(x, y, 2 * s, 1));
    }
    return out;
}

QRectF warpLineRect(double time, double T, const Regions& r)
{
    const double X = r.bottomTrack.x(), Y = r.bottomTrack.y(), W = r.bottomTrack.width();
    const double x = T > 0 ? X + time / T * W : X;
    // Starting one band up with the height topTrack.y() - Y, the rectangle ends 25 pixels above
    // topTrack.y(), at the top band's upper edge.
    return QRectF(x - 12.5, Y + kBandHeight, 25, r.topTrack.y() - Y);
}

double playheadX(double lastTime, double maxDuration, const QRectF& area)
{
    // The duration is rounded up to whole measures: with 3.2 the width stands for 4, so time 1 is
    // a quarter of the way.
    const double d = std::ceil(maxDuration);
    return d > 0 ? area.x() + (lastTime / d) * area.width() : area.x();
}

std::vector<Tile> chevronTiles(const QRectF& band, double iw, double ih)
{
    std::vector<Tile> out;
    const double x = band.x(), y = band.y(), w = band.width(), h = band.height();
    // Tiles keep the image's proportions at the band's height. A band 100 by 25 with a 30 by 25
    // image gives u 30 and n 2 on each side.
    const double u = ih > 0 ? h * iw / ih : h;
    if (!(u > 0) || !(w > 0))
        return out;
    const double cx = x + w / 2;
    const int n = int(std::ceil((w / 2) / u));
    for (int i = 0; i < n; ++i) {
        Tile t{QRectF(cx + i * u, y, u, h), QRectF(0, 0, iw, ih), false};
        // The last tile is cut at the band's edge, and its source by the same share, so the image
        // isn't squeezed. In that example it spans 80 to 110 and keeps 20 of its 30 pixels.
        const double e = t.rect.right() - (x + w);
        if (e > 0) {
            t.rect.setWidth(u - e);
            t.source.setWidth(iw * (u - e) / u);
        }
        out.push_back(t);
    }
    for (int i = 1; i <= n; ++i) {
        Tile t{QRectF(cx - i * u, y, u, h), QRectF(0, 0, iw, ih), true};
        const double e = x - t.rect.left();
        if (e > 0) {
            t.rect = QRectF(x, y, u - e, h);
            t.source.setWidth(iw * (u - e) / u);
        }
        out.push_back(t);
    }
    return out;
}

} // namespace DataLooperEditorGeometry
