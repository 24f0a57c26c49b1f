/*
 * Turns a window's source rectangle, sizing mode and flips into the numbers a draw needs, holding
 * no state between calls. textureSourceRect converts the source to texture rows, destinationRect
 * places that result in the view in points, and pictureStrip joins the two into four vertices
 * scaled to backing pixels. Window flips enter only through projection, while the texture's own
 * flips only change texture coordinates, so the two stay independent. coversViewport takes a
 * finished strip with its matrix and tests whether the draw reaches every pixel.
 */
#include "app/outputs/CanvasWindowQuad.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

PLSpriteVertex vertex(double x, double y, const float color[4], double s, double t, uint8_t texSwitch)
{
    PLSpriteVertex v;
    // Clears the padding too, so all 48 bytes of a vertex have defined values.
    std::memset(&v, 0, sizeof(v));
    std::memcpy(v.color, color, sizeof(v.color));
    v.position[0] = float(x);
    v.position[1] = float(y);
    v.position[2] = 0;
    v.position[3] = 1;
    v.texCoord[0] = float(s);
    v.texCoord[1] = float(t);
    v.texSwitch = texSwitch;
    return v;
}

} // namespace

std::array<float, 16> CanvasWindowQuad::projection(const QSize& viewport, bool flipH, bool flipV)
{
    // At least 1, so an empty viewport never divides by zero below.
    const float w = float(std::max(1, viewport.width()));
    const float h = float(std::max(1, viewport.height()));
    float left = 0, right = w, bottom = 0, top = h;
    if (flipH)
        std::swap(left, right);
    if (flipV)
        std::swap(bottom, top);
    // left + right is always w, flipped or not, which lets the offset use w directly. For w = 200
    // the x scale and offset are 0.01 and -1, and with flipH -0.01 and 1.
    return {2 / (right - left), 0, 0, 0,
            0, 2 / (top - bottom), 0, 0,
            0, 0, -1, 0,
            w / (left - right), h / (bottom - top), 0.5f, 1};
}

QRectF CanvasWindowQuad::textureSourceRect(const QRectF& r, double canvasHeight, bool textureFlipV)
{
    if (textureFlipV)
        return r;
    return QRectF(r.x(), canvasHeight - (r.y() + r.height()), r.width(), r.height());
}

QRectF CanvasWindowQuad::destinationRect(const QRectF& textureSource, const QSizeF& viewPoints, qint64 sizingMode,
                                         const QRectF& windowDstRect)
{
    if (sizingMode == -1)
        return windowDstRect;
    // Clamped before narrowing: 4294967295 would otherwise wrap to -1 as an int.
    const int mode = int(std::clamp<qint64>(sizingMode, -1, 1 << 16));
    return COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(textureSource, QRectF(QPointF(0, 0), viewPoints), mode);
}

CanvasWindowQuad::Strip CanvasWindowQuad::pictureStrip(const QRectF& d, double s, const QRectF& src, bool texFlipH,
                                                       bool texFlipV)
{
    static const float white[4] = {1, 1, 1, 1};
    // Corners of the source; "bottom" is the smaller y.
    const double l = src.x(), r = src.x() + src.width();
    const double b = src.y(), t = src.y() + src.height();
    const QPointF bl(l, b), tl(l, t), br(r, b), tr(r, t);
    // One texel per vertex in strip order. Unflipped, the top-left vertex takes the smaller y,
    // because row 0 is the picture's top.
    std::array<QPointF, 4> tc;
    if (!texFlipV && !texFlipH)
        tc = {bl, tl, br, tr};
    else if (texFlipV && !texFlipH)
        tc = {tl, bl, tr, br};
    else if (!texFlipV && texFlipH)
        tc = {br, tr, bl, tl};
    else
        tc = {tr, br, tl, bl};
    const double x0 = d.x() * s, x1 = (d.x() + d.width()) * s;
    const double y0 = d.y() * s, y1 = (d.y() + d.height()) * s;
    return {vertex(x0, y1, white, tc[0].x(), tc[0].y(), 0), vertex(x0, y0, white, tc[1].x(), tc[1].y(), 0),
            vertex(x1, y1, white, tc[2].x(), tc[2].y(), 0), vertex(x1, y0, white, tc[3].x(), tc[3].y(), 0)};
}

CanvasWindowQuad::Strip CanvasWindowQuad::opacityStrip(const QSizeF& size, double masterOpacity)
{
    // Tested before the clamp, which would let NaN through; any non-finite opacity leaves the veil
    // fully transparent.
    const double o = std::isfinite(masterOpacity) ? std::clamp(masterOpacity, 0.0, 1.0) : 1.0;
    const float veil[4] = {0, 0, 0, float(1.0 - o)};
    const double w = size.width(), h = size.height();
    return {vertex(0, h, veil, 0, 0, 255), vertex(0, 0, veil, 0, 0, 255), vertex(w, h, veil, 0, 0, 255),
            vertex(w, 0, veil, 0, 0, 255)};
}

bool CanvasWindowQuad::coversViewport(const Strip& v, const std::array<float, 16>& m, const QSize& viewport)
{
    if (viewport.isEmpty())
        return false;
    // Corners in strip order: top-left, bottom-left, top-right, bottom-right.
    if (v[0].position[0] != v[1].position[0] || v[2].position[0] != v[3].position[0] ||
        v[0].position[1] != v[2].position[1] || v[1].position[1] != v[3].position[1])
        return false;
    // Only scales and offsets per axis: anything else could turn the rectangle.
    if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0 || m[15] != 1)
        return false;
    const double w = viewport.width(), h = viewport.height();
    // Clip space to pixels of the viewport.
    const auto px = [&](double x) { return ((m[0] * x + m[12]) + 1) / 2 * w; };
    const auto py = [&](double y) { return ((m[5] * y + m[13]) + 1) / 2 * h; };
    // A flip makes xa the larger, hence the min and max below. With w = 905, edges at 0 and 904.6
    // pass, as the last centre is 904.5.
    const double xa = px(v[0].position[0]), xb = px(v[2].position[0]);
    const double ya = py(v[0].position[1]), yb = py(v[1].position[1]);
    if (!std::isfinite(xa) || !std::isfinite(xb) || !std::isfinite(ya) || !std::isfinite(yb))
        return false;
    // Strictly past the outer pixel centres: a centre on an edge may fall to either side.
    return std::min(xa, xb) < 0.5 && std::max(xa, xb) > w - 0.5 && std::min(ya, yb) < 0.5 &&
           std::max(ya, yb) > h - 0.5;
}
