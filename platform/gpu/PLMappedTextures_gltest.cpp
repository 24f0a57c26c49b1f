#include "platform/gpu/PLMappedTextures.h"

#include "platform/gpu/PLCPUPicture.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "tests/GpuTestSupport.h"

#include <QOpenGLFunctions_4_5_Core>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

PLMappedTextures* mapped()
{
    return gputest::device() ? PLMappedTextures::forCurrentDevice() : nullptr;
}

void finishGL()
{
    PLGLContextGuard guard;
    if (guard)
        guard.gl()->glFinish();
}

// Texel (x, y) of a written picture, distinct over any size these tests use.
void texelAt(int x, int y, int seed, uint8_t* out)
{
    out[0] = uint8_t(x * 7 + seed);
    out[1] = uint8_t(y * 5 + (x >> 8));
    out[2] = uint8_t((x ^ y) + 3 * seed);
    out[3] = uint8_t(255 - (y >> 3));
}

void write(PLCPUPicture& p, int seed)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            texelAt(x, y, seed, p.row(y) + qsizetype(x) * 4);
}

// Whether the texture holds what write() wrote, read back as RGBA bytes.
bool holds(const PLMTLTexture& t, int seed)
{
    const int w = t.width(), h = t.height();
    std::vector<uint8_t> got(size_t(w) * h * 4, 0);
    if (!t.getBytes(got.data(), qsizetype(w) * 4, QRect(0, 0, w, h), GL_RGBA, GL_UNSIGNED_BYTE))
        return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t want[4];
            texelAt(x, y, seed, want);
            if (std::memcmp(want, &got[(size_t(y) * w + x) * 4], 4) != 0)
                return false;
        }
    return true;
}

} // namespace

TEST(PLMappedTextures, TexelsWrittenInPlaceAreTheTexturesAndTheRendererCopiesThem)
{
    REQUIRE_GPU();
    PLMappedTextures* set = mapped();
    ASSERT_TRUE(set) << "the software renderer's Vulkan device (mesa-vulkan-drivers) is missing";
    for (QSize size : {QSize(1920, 1080), QSize(333, 77), QSize(1, 1), QSize(17, 3)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        auto m = set->take(size.width(), size.height());
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->texture && m->picture);
        EXPECT_EQ(m->texture->size(), size);
        EXPECT_EQ(m->picture->width, size.width());
        EXPECT_EQ(m->picture->bytesPerRow % 64, 0);
        EXPECT_GE(m->picture->bytesPerRow, qsizetype(size.width()) * 4);
        write(*m->picture, 1);
        EXPECT_TRUE(holds(*m->texture, 1));
        // The renderer reads them there too: a copy into a pool texture holds the same.
        auto copy = gputest::pool()->bgra8TexSized(QSizeF(size));
        auto queue = RenderProperties::global().bgCmdQueue();
        ASSERT_TRUE(copy && queue);
        auto cb = queue->commandBuffer();
        ASSERT_TRUE(cb->copyFromTexture(m->texture, QRect(QPoint(0, 0), size), copy->texture(), QPoint(0, 0)));
        cb->commit();
        cb->waitUntilCompleted();
        EXPECT_TRUE(holds(*copy->texture(), 1));
        // Written again, the texture shows the new texels without an upload.
        write(*m->picture, 2);
        EXPECT_TRUE(holds(*m->texture, 2));
    }
    EXPECT_FALSE(set->take(0, 4));
    EXPECT_FALSE(set->take(4, -1));
}

TEST(PLMappedTextures, ATextureIsHandedOutAgainOnlyOnceNothingHoldsItAndUpToTheLimit)
{
    REQUIRE_GPU();
    PLMappedTextures* set = mapped();
    ASSERT_TRUE(set);
    auto a = set->take(64, 32);
    ASSERT_TRUE(a);
    const uint8_t* bytesOfA = a->picture->row(0);
    std::optional<PLMappedTexture> b = set->take(64, 32);
    ASSERT_TRUE(b);
    EXPECT_NE(b->picture->row(0), bytesOfA) << "a is still held";
    // Its picture alone still holds it.
    auto pictureOfA = a->picture;
    a.reset();
    finishGL();
    auto c = set->take(64, 32);
    ASSERT_TRUE(c);
    EXPECT_NE(c->picture->row(0), bytesOfA);
    pictureOfA.reset();
    finishGL();
    auto again = set->take(64, 32);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->picture->row(0), bytesOfA) << "let go, the same memory comes back";

    // Every one held, no more are made past the limit; one let go on a thread without GL (no
    // fence to wait for) is handed out again.
    std::vector<PLMappedTexture> held;
    while (auto m = set->take(16, 16))
        held.push_back(std::move(*m));
    EXPECT_EQ(set->made(), PLMappedTextures::kMaxTextures);
    EXPECT_FALSE(set->take(16, 16));
    PLMappedTexture last = std::move(held.back());
    held.pop_back();
    const uint8_t* bytesOfLast = last.picture->row(0);
    std::thread([moved = std::move(last)]() mutable { moved = PLMappedTexture{}; }).join();
    auto back = set->take(16, 16);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->picture->row(0), bytesOfLast);
}

TEST(PLMappedTextures, MemoryLeftUnusedGoesBackAndTheTextureStillWorks)
{
    REQUIRE_GPU();
    PLMappedTextures* set = mapped();
    ASSERT_TRUE(set);
    const uint8_t* bytes = nullptr;
    {
        auto m = set->take(128, 64);
        ASSERT_TRUE(m);
        write(*m->picture, 3);
        bytes = m->picture->row(0);
    }
    finishGL();
    set->trim(0);
    auto m = set->take(128, 64);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->picture->row(0), bytes);
    // Its pages were given back: they read as zeros, and take new texels as before.
    bool zeros = true;
    for (int y = 0; y < 64 && zeros; ++y)
        for (int i = 0; i < 128 * 4 && zeros; ++i)
            zeros = m->picture->row(y)[i] == 0;
    EXPECT_TRUE(zeros);
    write(*m->picture, 4);
    EXPECT_TRUE(holds(*m->texture, 4));
}
