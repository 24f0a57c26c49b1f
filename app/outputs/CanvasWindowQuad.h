#pragma once
// The geometry an output view draws: the projection of its viewport with the window's flips,
// where the picture goes in the view, and the two four-vertex strips (the picture, then the
// master-opacity veil) in the sprite views' 48-byte vertex layout. Positions are y-up backing
// pixels; texture coordinates are texels with rows counted from texture row 0.
// Pure functions: any thread.
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <array>
#include <cstdint>

struct PLSpriteVertex {
    float color[4];      // bytes 0-15
    float position[4];   // 16-31: x, y, 0, 1
    float texCoord[2];   // 32-39
    uint8_t texSwitch;   // 40: 0 samples the texture, 255 draws the plain colour
    uint8_t pad[7];
};
static_assert(sizeof(PLSpriteVertex) == 48, "the sprite shaders read 48-byte vertices");

class CanvasWindowQuad {
public:
    using Strip = std::array<PLSpriteVertex, 4>;   // top-left, bottom-left, top-right, bottom-right

    // Column-major orthographic projection of a w x h viewport; a flip swaps that axis.
    static std::array<float, 16> projection(const QSize& viewport, bool flipH, bool flipV);

    // The window's source rectangle (canvas pixels, y up) as texture rows: unless the texture is
    // stored upside down, rows count from the top of the canvas.
    static QRectF textureSourceRect(const QRectF& sourceRect, double canvasHeight, bool textureFlipV);
    // Where the picture goes in view points: windowDstRect for sizing mode -1, else the source
    // fitted into the view's bounds by the sizing tool.
    static QRectF destinationRect(const QRectF& textureSource, const QSizeF& viewPoints, qint64 sizingMode,
                                  const QRectF& windowDstRect);
    // The picture strip: each corner of `destination` (points, times backingScale) gets the
    // corner of `textureSource` the texture's own flips call for.
    static Strip pictureStrip(const QRectF& destination, double backingScale, const QRectF& textureSource,
                              bool textureFlipH, bool textureFlipV);
    // Black at 1 - masterOpacity over the whole view (backing pixels).
    static Strip opacityStrip(const QSizeF& backingSize, double masterOpacity);
    // Whether the strip, an axis-aligned rectangle placed by the orthographic `mvp`, covers the
    // centre of every pixel of the viewport: a draw of it then writes the whole view.
    static bool coversViewport(const Strip& strip, const std::array<float, 16>& mvp, const QSize& viewport);

    CanvasWindowQuad() = delete;
};
