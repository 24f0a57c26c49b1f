/*
 * Computes the sizes and positions the scopes are laid out with: the grid of cells, buffer and
 * render sizes, and the geometry of the circular graticule. The functions keep no state and depend
 * only on their arguments. Most of the target-box work runs through the local colour helpers: a
 * pure colour is turned to hue, desaturated, placed in the plane and then expressed as an angle
 * and a distance. Graticule points are relative to the centre, with y up.
 */
#include "analysis/models/ScopesLayout.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ScopesLayout {

int nearest(double x)
{
    if (std::isnan(x))
        return 0;
    // std::round, unlike adding a half and truncating, keeps 0.49999999999999994 at 0.
    return int(std::clamp(std::round(x), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

QSize nearestSize(const QSizeF& s)
{
    return {nearest(s.width()), nearest(s.height())};
}

// Tries column and row counts up to k and keeps the one that wastes the least area when pictures
// of aspect S are fitted into the cells. For k = 2, 200 x 100 and a square S, two columns by one
// row cost 0, while one by two costs 2 * (10000 - 2500) = 15000.
Grid grid(int k, double W, double H, const QSizeF& S)
{
    Grid best;
    if (k < 1 || !(W > 0) || !(H > 0) || !(S.width() > 0) || !(S.height() > 0))
        return best;
    const float a = float(S.width()) / float(S.height());
    uint32_t bestCost = std::numeric_limits<uint32_t>::max();
    for (int c = 1; c <= k; ++c) {
        for (int r = 1; r <= k; ++r) {
            // Too few cells cannot hold k pictures, and more than twice k is not considered.
            if (c * r < k || c * r > 2 * k)
                continue;
            const double cw = W / c, ch = H / r;
            float fw = float(cw), fh = float(ch);
            // A picture wider than the cell takes the full width and loses height; a narrower one
            // does the reverse.
            if (a > float(cw / ch))
                fh = float(cw) / a;
            else if (a < float(cw / ch))
                fw = float(ch) * a;
            const auto cellArea = uint32_t(int64_t(cw * ch));
            const auto fittedArea = uint32_t(int64_t(double(fw) * double(fh)));
            // Unused space around each of the k pictures, plus the whole area of each cell left
            // empty.
            const uint32_t cost = uint32_t(k) * (cellArea - fittedArea) + uint32_t(c * r - k) * cellArea;
            // Strict, so on equal cost the layout with fewer columns, found first, stays.
            if (cost < bestCost) {
                bestCost = cost;
                best = {c, r};
            }
        }
    }
    return best;
}

QSize cellSize(const Grid& g, double W, double H)
{
    if (g.cols < 1 || g.rows < 1)
        return {};
    return {nearest(W / g.cols), nearest(H / g.rows)};
}

QSize waveformGraticuleSize(const QSizeF& P, const QSizeF& cell)
{
    return nearestSize(
        COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(), P), QRectF(QPointF(), cell), 0).size());
}

uint64_t paradeLevelBufferLength(double srcWidth, uint32_t analysisHeight)
{
    if (!(srcWidth > 0))
        return 0;
    // The width is floored before multiplying, so a fraction of a pixel adds nothing: 1920.5 by
    // 100 gives 1920 * 12 * 100 = 2304000.
    return uint64_t(double(analysisHeight) * (std::floor(srcWidth) * 12.0));
}

QSizeF paradeRenderSize(double frameWidth, const QSizeF& scopeRenderSize)
{
    return {frameWidth, scopeRenderSize.height()};
}

// Returns null when the frame is acceptable, otherwise a string literal with the reason, which the
// caller must not free.
const char* frameRefusal(int width, int height, const QSizeF& renderSize)
{
    if (width < 1 || height < 1)
        return "empty frame";
    if (width > 8192 || height > 8192)
        return "frame larger than 8192 pixels";
    // The negated comparisons also catch NaN.
    if (!(renderSize.width() >= 8) || !(renderSize.height() >= 8))
        return "inappropriate render size";
    if (renderSize.width() > 16384 || renderSize.height() > 16384)
        return "inappropriate render size";
    return nullptr;
}

// The largest grid with the frame's aspect that fits in maxRes, whatever the frame's own size: a
// 100 x 100 frame in 1280 x 720 gives 720 x 720.
QSize vectorGrid(const QSizeF& frame, const QSizeF& maxRes)
{
    if (!(frame.width() > 0) || !(frame.height() > 0) || !(maxRes.width() > 0) || !(maxRes.height() > 0))
        return {};
    const float a = float(frame.width()) / float(frame.height());
    const float mw = float(maxRes.width()), mh = float(maxRes.height());
    float gw = mw, gh = mh;
    if (mw / mh > a)
        gw = a * mh;
    else if (a > mw / mh)
        gh = mw / a;
    // A very long, thin frame could round to 0 on one side; at least 1 is kept.
    return {std::max(1, nearest(gw)), std::max(1, nearest(gh))};
}

QList<double> ringRadii(double R)
{
    QList<double> out;
    // Rings lie 0.1 R apart: the tenth is at R and the last at 1.1 R.
    for (int k = 1; k <= 11; ++k)
        out << k * (1.1 * R / 11.0);
    return out;
}

namespace {
struct HSV {
    double h, s, v;
};
HSV rgbToHsvDegrees(double r, double g, double b)
{
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0;
    if (d > 0) {
        if (mx == r)
            h = 60.0 * std::fmod((g - b) / d, 6.0);
        else if (mx == g)
            h = 60.0 * ((b - r) / d + 2.0);
        else
            h = 60.0 * ((r - g) / d + 4.0);
    }
    // Hues between magenta and red come out negative: (1, 0, 1) gives -60, which becomes 300.
    if (h < 0)
        h += 360.0;
    return {h, mx > 0 ? d / mx : 0.0, mx};
}
std::array<double, 3> hsvToRgb(double h, double s, double v)
{
    const double c = v * s, hp = std::fmod(h, 360.0) / 60.0, x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    std::array<double, 3> rgb{};
    switch (int(hp)) {
    case 0: rgb = {c, x, 0}; break;
    case 1: rgb = {x, c, 0}; break;
    case 2: rgb = {0, c, x}; break;
    case 3: rgb = {0, x, c}; break;
    case 4: rgb = {x, 0, c}; break;
    default: rgb = {c, 0, x}; break;
    }
    // Adds the same amount to all three to bring the largest up to v: red at saturation 0.75 is
    // {0.75, 0, 0} + 0.25 = {1, 0.25, 0.25}.
    const double m = v - c;
    return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
}
// The direction of p in degrees, from 0 up to but not including 360. atan alone cannot tell
// opposite quadrants apart, so the signs settle it: (-1, -1) gives 45 + 180 = 225.
double angleDegrees(const QPointF& p)
{
    const double x = p.x(), y = p.y();
    double t = x == 0 ? (y >= 0 ? 90.0 : -90.0) : std::atan(y / x) * 180.0 / M_PI;
    if (x < 0)
        t += 180.0;
    if (y < 0 && x >= 0)
        t += 360.0;
    while (t >= 360.0)
        t -= 360.0;
    while (t < 0)
        t += 360.0;
    return t;
}
}

// Maps a colour to its two chroma values and stretches 0 to 1 over -R to R. Pure red gives about
// (-0.198 R, 0.882 R); greys fall close to the centre.
QPointF chromaTarget(float r, float g, float b, double R)
{
    const float cb = -0.101f * r - 0.339f * g + 0.439f * b + 0.501960814f;
    const float cr = 0.439f * r - 0.399f * g - 0.040f * b + 0.501960814f;
    return {(2.0 * cb - 1.0) * R, (2.0 * cr - 1.0) * R};
}

QList<TargetBox> targetBoxes(int plotMode, double R)
{
    QList<TargetBox> out;
    if (plotMode != 0 && plotMode != 1)
        return out;
    static const double colors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    const double c = 0.1 * R;
    // The six boxes for saturation 0.75 come first, then the six for full saturation.
    for (double sat : {0.75, 1.0}) {
        for (const auto& col : colors) {
            const auto hsv = rgbToHsvDegrees(col[0], col[1], col[2]);
            const auto rgb = hsvToRgb(hsv.h, sat, hsv.v);
            QPointF t;
            if (plotMode == 0)
                t = chromaTarget(float(rgb[0]), float(rgb[1]), float(rgb[2]), R);
            else {
                // In mode 1 the hue is the angle and the saturation the distance from the centre.
                const double rad = hsv.h * M_PI / 180.0;
                t = QPointF(std::cos(rad), std::sin(rad)) * (sat * R);
            }
            const double theta = angleDegrees(t), d = std::hypot(t.x(), t.y());
            // The angles are not wrapped, so end minus start stays 10. Red at 0.75 in mode 1 spans
            // -5 to 5 degrees and 0.7 R to 0.8 R.
            out << TargetBox{theta - 5.0, theta + 5.0, d - c / 2, d + c / 2, t};
        }
    }
    return out;
}

std::pair<QPointF, QPointF> skinToneLine(double R)
{
    // A unit vector at about 124 degrees, so the factors below are true distances from the centre.
    const QPointF dir(-0.5591929034707467, 0.8290375725550417);
    return {dir * (0.1 * R), dir * (0.9 * R)};
}

}
