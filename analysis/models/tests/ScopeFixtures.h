#pragma once
// Frames and read-backs the scope tests share.
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <QImage>

#include <QtGui/qopengl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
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

// The scope's picture of one frame, drawn in a command buffer of its own and waited for.
template <class Scope>
auto drawOnce(Scope& scope, const std::shared_ptr<PLMTLTextureImage>& frame, const QSizeF& size)
{
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    auto tex = scope.createTextureForImage(frame, size, cb.get());
    cb->commit();
    cb->waitUntilCompleted();
    return tex;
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

// The CPU roads draw into pictures they keep and send up only where the frame or the one the
// picture last showed drew: each picture must still be what a scope drawing afresh gives, and
// one someone still holds (a tap) must not change under them. `make` gives a scope set up for
// the CPU road, drawing a dot of at most 4 × 4 pixels, a new one each call.
template <class MakeScope>
void expectKeptPicturesShowOnlyTheirOwnFrame(const MakeScope& make)
{
    QImage halves(40, 30, QImage::Format_ARGB32);
    halves.fill(Qt::blue);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 40; ++x)
            halves.setPixel(x, y, qRgb(255, 255, 0));
    const QImage frames[] = {busyFrame(97, 61), halves, busyFrame(61, 97), gputest::solid(30, 20, Qt::red),
                             busyFrame(97, 61), gputest::solid(30, 20, Qt::green)};
    const auto draw = [](auto& scope, const QImage& frame) {
        auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
        auto tex = scopetest::drawOnce(scope, img, QSizeF(200, 200));
        return tex;
    };
    auto s = make();
    ASSERT_TRUE(s);
    std::shared_ptr<PLMTLTextureImage> held;
    std::vector<float> heldPicture;
    std::vector<const PLMTLTexture*> textures;
    for (size_t i = 0; i < std::size(frames); ++i) {
        auto tex = draw(*s, frames[i]);
        ASSERT_TRUE(tex) << i;
        textures.push_back(tex->texture().get());
        auto fresh = make();
        const auto want = draw(*fresh, frames[i]);
        ASSERT_TRUE(want) << i;
        const std::vector<float> picture = floatsOf(*tex);
        EXPECT_TRUE(picture == floatsOf(*want)) << "frame " << i;
        // A flat frame is one dot (4 × 4 at most) on black; a scope drawing afresh may be wrong
        // alike, on a picture of the pool's.
        if (i == 3 || i == 5) {
            size_t lit = 0;
            for (size_t k = 3; k < picture.size(); k += 4)
                lit += picture[k] != 0.f;
            EXPECT_GT(lit, 0u) << "frame " << i;
            EXPECT_LE(lit, 16u) << "frame " << i;
        }
        if (i == 1) {
            held = tex;
            heldPicture = picture;
        }
    }
    EXPECT_TRUE(floatsOf(*held) == heldPicture);
    // Pictures were drawn again, but not the one held once it was.
    std::vector<const PLMTLTexture*> sorted = textures;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NE(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(std::count(textures.begin() + 2, textures.end(), held->texture().get()), 0);
}

} // namespace scopetest
