#pragma once
// Frames and read-backs the scope tests share.
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QImage>

#include <QtGui/qopengl.h>

#include <cstdint>
#include <vector>

namespace scopetest {

// A frame with a bit of everything: hard-edged saturated bars, a soft diagonal ramp, grey
// rows and a hashed speckle, so both flat runs and jumps between far colours occur.
inline QImage busyFrame(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    static const QRgb bars[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0),
                                qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(191, 191, 191), qRgb(16, 16, 16)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb c;
            if (y < h / 3) {
                c = bars[x * 8 / w];
            } else if (y < 2 * h / 3) {
                c = qRgb((x * 255) / (w - 1), (y * 255) / (h - 1), ((x + y) * 127) / (w + h));
            } else if (y % 4 == 0) {
                c = qRgb(128, 128, 128);
            } else {
                const uint32_t k = uint32_t(x * 73856093u) ^ uint32_t(y * 19349663u);
                c = qRgb(k & 0xFF, (k >> 8) & 0xFF, (k >> 16) & 0xFF);
            }
            img.setPixel(x, y, c);
        }
    return img;
}

// The float texels of an RGBA float image, row 0 first.
inline std::vector<float> floatsOf(const PLMTLTextureImage& image)
{
    const auto& t = image.texture();
    std::vector<float> out(size_t(t->width()) * size_t(t->height()) * 4);
    if (!t->getBytes(out.data(), qsizetype(t->width()) * 16, QRect(0, 0, t->width(), t->height()), GL_RGBA, GL_FLOAT))
        out.clear();
    return out;
}

} // namespace scopetest
