/*
 * Exercises the texture and buffer pool, and the images, textures and lookup tables it hands out,
 * against a real GL device. Tests that count pooled items or compare GL names build a pool of
 * their own, so that nothing else can disturb the numbers, while the others borrow the shared one.
 * Reuse is proved by GL name: an object is released, the same kind is asked for again and the
 * names are compared. Pixel tests write known bytes, read them back through the texture or the
 * renderer and compare them value by value.
 */
#include "platform/gpu/PLMTLPool.h"

#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureImageDescriptor.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "platform/gpu/RenderProperties.h"
#include "tests/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// Each bad size has one faulty side and one good one, so a maker that checks only its width or
// only its height is caught.
TEST(PLMTLPool, BadSizesAnswerNothing)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double tooBig = RenderProperties::global().max2DTextureSize() + 1;
    // A width of 0.4 is positive but rounds to 0 pixels, so it has to be refused after rounding,
    // like a plain 0.
    for (QSizeF s : {QSizeF(0, 10), QSizeF(10, 0), QSizeF(-4, 4), QSizeF(0.4, 8), QSizeF(nan, 8), QSizeF(8, inf),
                     QSizeF(tooBig, 8)}) {
        SCOPED_TRACE(testing::Message() << s.width() << " x " << s.height());
        EXPECT_EQ(pool->bgra8TexSized(s), nullptr);
        EXPECT_EQ(pool->rgbaFloatTexSized(s), nullptr);
        EXPECT_EQ(pool->bufferBackedLum8TexSized(s), nullptr);
    }
    EXPECT_EQ(pool->createFromNSBitmapImageRep(QImage()), nullptr);
    EXPECT_EQ(pool->bufferWithLength(0, 0), nullptr);
    // The size of 8 by 8 is fine here, which leaves the Invalid pixel format as the only reason
    // for nullptr.
    EXPECT_EQ(pool->textureForDescriptor(PLMTLTextureImageDescriptor::createWithWidth(
                  8, 8, PLMTLPixelFormat::Invalid, 0, 1, 0)),
              nullptr);
    // A size in doubles rounds to whole pixels.
    auto img = pool->bgra8TexSized(QSizeF(9.5, 3.2));
    // 9.5 is a half and goes away from zero to 10, while 3.2 goes down to 3; the source rect
    // starts out covering the rounded size, not the requested one.
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), QSizeF(10, 3));
    EXPECT_EQ(img->srcRect(), QRectF(0, 0, 10, 3));
}

TEST(PLMTLPool, ReleasedTexturesAreReusedWithinBoundedLimits)
{
    REQUIRE_GPU();
    PLMTLPool pool(gputest::device());
    // The byte limit of 64 MiB and the idle limit of 60 seconds are far out of reach here, so the
    // count of 3 is the only limit that can act.
    pool.setLimits(3, qint64(64) << 20, 60.0);
    GLuint first = 0;
    {
        auto a = pool.bgra8TexSized(QSizeF(32, 16));
        ASSERT_TRUE(a);
        first = a->texture()->name();
        auto copy = a->copy();   // a second holder keeps it out of the pool
        a.reset();
        // The image that asked for the texture is gone, but its copy shares the same texture; the
        // count stays 0 until the copy leaves at the closing brace.
        EXPECT_EQ(pool.pooledTextureCount(), 0);
    }
    EXPECT_EQ(pool.pooledTextureCount(), 1);
    auto again = pool.bgra8TexSized(QSizeF(32, 16));
    EXPECT_EQ(again->texture()->name(), first);
    // 16 by 32 has the same number of pixels as 32 by 16, so a pool that matched by area or bytes
    // alone would be caught here.
    auto otherSize = pool.bgra8TexSized(QSizeF(16, 32));
    auto otherFormat = pool.rgbaFloatTexSized(QSizeF(32, 16));
    EXPECT_NE(otherSize->texture()->name(), first);
    EXPECT_NE(otherFormat->texture()->name(), first);
    again.reset();
    otherSize.reset();
    otherFormat.reset();
    EXPECT_EQ(pool.pooledTextureCount(), 3);

    // Past the count limit the oldest go.
    std::vector<std::shared_ptr<PLMTLTextureImage>> many;
    // Six different widths, 8 to 13, are held at the same time, so none of these requests can be
    // served by a texture another one gave back.
    for (int i = 0; i < 6; ++i)
        many.push_back(pool.bgra8TexSized(QSizeF(8 + i, 8)));
    many.clear();
    EXPECT_EQ(pool.pooledTextureCount(), 3);
    EXPECT_LE(pool.pooledTextureBytes(), qint64(64) << 20);

    // Housekeeping drops what stayed unused past the idle limit.
    pool.setLimits(3, qint64(64) << 20, 0.0);
    // With an idle limit of 0 seconds one pass has to empty the pool, although the count and byte
    // limits are still respected.
    pool.housekeeping();
    EXPECT_EQ(pool.pooledTextureCount(), 0);
}

// A texture kept in BGRA order is pooled apart from the plain kind, takes BGRA bytes and gives
// them back as they went up, or as RGBA; the renderer draws it in the same colours. Texels copy
// only between textures of one order (GL refuses other copies). Seven pixels a row: four swapped
// at once and three one by one.
TEST(PLMTLPool, TexturesKeptInBGRAOrderAreAKindOfTheirOwnAndGiveEitherOrderBack)
{
    REQUIRE_GPU();
    PLMTLPool pool(gputest::device());
    const int w = 7, h = 3;
    GLuint first = 0;
    {
        auto a = pool.bgraStoredTexSized(QSizeF(w, h));
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->texture()->shape().bgraStored);
        EXPECT_EQ(a->texture()->pixelFormat(), PLMTLPixelFormat::BGRA8Unorm);
        // Only the name is kept; the texture itself goes back to the pool at the closing brace,
        // where the next two requests could find it.
        first = a->texture()->name();
    }
    // Asked for while the BGRA-ordered texture waits with the same size and pixel format. A
    // different name shows that bgraStored takes part in the match.
    auto plain = pool.bgra8TexSized(QSizeF(w, h));
    EXPECT_FALSE(plain->texture()->shape().bgraStored);
    EXPECT_NE(plain->texture()->name(), first);
    auto kept = pool.bgraStoredTexSized(QSizeF(w, h));
    EXPECT_EQ(kept->texture()->name(), first);

    std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4), rgba(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        // The 21 pixels get n = 0 to 20, which keeps the channels in separate ranges: blue 0-20,
        // green 100-120, red 200-220, alpha 235-255. Pixel 5 is 5, 105, 205, 250 in BGRA, so a
        // swapped channel or a shifted pixel can't pass unnoticed.
        const auto n = std::uint8_t(i / 4);
        const std::uint8_t b = n, g = std::uint8_t(100 + n), r = std::uint8_t(200 + n), alpha = std::uint8_t(255 - n);
        std::uint8_t* o = &bgra[i];
        o[0] = b, o[1] = g, o[2] = r, o[3] = alpha;
        std::uint8_t* q = &rgba[i];
        q[0] = r, q[1] = g, q[2] = b, q[3] = alpha;
    }
    ASSERT_TRUE(kept->texture()->replaceRegion(QRect(0, 0, w, h), 0, bgra.data(), w * 4));
    std::vector<std::uint8_t> back(bgra.size());
    ASSERT_TRUE(kept->texture()->getBytes(back.data(), w * 4, QRect(0, 0, w, h)));
    EXPECT_EQ(back, bgra);
    // RGBA rows into a wider stride: the bytes past each row are left alone.
    const int stride = (w + 2) * 4;
    // A row holds 28 bytes and the stride is 36, so 8 filler bytes of 0xEE follow each row; the
    // loop below checks the 28 and the 8 separately.
    std::vector<std::uint8_t> wide(std::size_t(stride) * h, 0xEE);
    ASSERT_TRUE(kept->texture()->getBytes(wide.data(), stride, QRect(0, 0, w, h), GL_RGBA, GL_UNSIGNED_BYTE));
    for (int y = 0; y < h; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(std::equal(rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4, wide.begin() + y * stride));
        EXPECT_TRUE(std::all_of(wide.begin() + y * stride + w * 4, wide.begin() + (y + 1) * stride,
                                [](std::uint8_t v) { return v == 0xEE; }));
    }

    const QImage drawn = CreateCGImageRefFromResizedPLMTLTextureImage(kept, QSize(w, h));
    ASSERT_EQ(drawn.size(), QSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* q = &rgba[std::size_t(y * w + x) * 4];
            EXPECT_EQ(drawn.pixelColor(x, y), QColor(q[0], q[1], q[2], q[3])) << x << "," << y;
        }

    auto other = pool.bgraStoredTexSized(QSizeF(w, h));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    // The two refused copies go into the same command buffer as the accepted one, so this also
    // shows that a refusal doesn't spoil the commands after it.
    EXPECT_FALSE(cb->copyFromTexture(kept->texture(), QRect(0, 0, w, h), plain->texture(), QPoint(0, 0)));
    EXPECT_FALSE(cb->copyFromTexture(plain->texture(), QRect(0, 0, w, h), kept->texture(), QPoint(0, 0)));
    ASSERT_TRUE(cb->copyFromTexture(kept->texture(), QRect(0, 0, w, h), other->texture(), QPoint(0, 0)));
    cb->commit();
    // The copy has to be finished before its target is read back on the next line.
    cb->waitUntilCompleted();
    // back still holds the BGRA bytes of the earlier read, so it can equal rgba only if this read
    // really filled it.
    ASSERT_TRUE(other->texture()->getBytes(back.data(), w * 4, QRect(0, 0, w, h), GL_RGBA, GL_UNSIGNED_BYTE));
    EXPECT_EQ(back, rgba);
}

// Threads that take and give back textures of a few sizes at once, each in a context of its
// own: no texture is ever held by two of them, and the pool ends within its count.
TEST(PLMTLPool, TexturesTakenAndGivenBackOnManyThreadsAreNeverSharedAndStayWithinTheLimit)
{
    REQUIRE_GPU();
    PLMTLPool pool(gputest::device());
    // Four threads ask for three sizes with room for four waiting textures, so threads compete for
    // the same kinds and the limit is within reach.
    pool.setLimits(4, qint64(64) << 20, 60.0);
    std::mutex lock;
    std::set<GLuint> held;
    std::atomic<int> shared{0}, handedOut{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            PLGLContextGuard guard(true);
            // A failed ASSERT leaves only this lambda, not the test. The thread then hands out
            // nothing and the total checked after the join falls short.
            ASSERT_TRUE(guard);
            for (int i = 0; i < 300; ++i) {
                // The widths cycle through 8, 9 and 10, shifted by the thread number: thread 0
                // starts at 8 and thread 1 at 9, while thread 3 follows the same sequence as
                // thread 0 and competes with it directly.
                const auto img = pool.bgra8TexSized(QSizeF(8 + (i + t) % 3, 8));
                if (!img)
                    continue;
                handedOut.fetch_add(1);
                const GLuint name = img->texture()->name();
                {
                    std::lock_guard<std::mutex> g(lock);
                    // insert reports false when the name is already in the set, which means
                    // another thread holds that texture at this moment.
                    if (!held.insert(name).second)
                        shared.fetch_add(1);
                }
                // Runs with the lock released and the image still held, giving the other threads a
                // chance to be handed the same texture by mistake.
                std::this_thread::yield();
                // Declared after img, so it's destroyed first: the texture goes back to the pool
                // with the test's mutex already released, and the mutex doesn't serialize the
                // returns.
                std::lock_guard<std::mutex> g(lock);
                held.erase(name);   // before the image goes: then another may take it
            }
        });
    for (auto& t : threads)
        t.join();
    // Requests that answered nullptr were skipped in the loop; they show up here as a total below
    // 1200.
    EXPECT_EQ(handedOut.load(), 4 * 300);
    EXPECT_EQ(shared.load(), 0);
    EXPECT_GT(pool.pooledTextureCount(), 0);
    EXPECT_LE(pool.pooledTextureCount(), 4);
}

TEST(PLMTLPool, BitmapRoundTripKeepsPixelsAndOrientation)
{
    REQUIRE_GPU();
    const QImage src = gputest::quadrants(8, 6);
    auto img = gputest::pool()->createFromNSBitmapImageRep(src);
    ASSERT_TRUE(img);
    EXPECT_FALSE(img->flipV());
    EXPECT_EQ(img->texture()->pixelFormat(), PLMTLPixelFormat::BGRA8Unorm);
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(img);
    ASSERT_FALSE(back.isNull());
    // QImage equality compares the format as well as the pixels, hence the conversion before
    // comparing.
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), src);

    // A picture stored upside down comes back upright.
    auto stored = gputest::pool()->createFromNSBitmapImageRep(src.mirrored(false, true));
    // The bitmap was mirrored top to bottom before the upload and the flag asks for one more
    // vertical flip, so the two cancel out.
    stored->setFlipV(true);
    EXPECT_EQ(CreateCGImageRefFromPLMTLTextureImage(stored).convertToFormat(QImage::Format_ARGB32), src);

    // Going from 8 by 6 to 4 by 2 makes each result pixel stand for 2 by 3 source pixels; the
    // opposite corners must keep their flat red and white.
    const QImage small = CreateCGImageRefFromResizedPLMTLTextureImage(img, QSize(4, 2));
    ASSERT_EQ(small.size(), QSize(4, 2));
    EXPECT_EQ(small.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(small.pixel(3, 1), qRgb(255, 255, 255));
}

TEST(PLMTLTextureImage, TimestampsCopiesAndGeometryRecord)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    auto a = pool->bgra8TexSized(QSizeF(64, 32));
    auto b = pool->bgra8TexSized(QSizeF(64, 32));
    EXPECT_FALSE(a->matchesTimestamp(b));   // never stamped: no match
    // Without a stamp an image doesn't even match itself, so an unset time can't be taken for
    // equality.
    EXPECT_FALSE(a->matchesTimestamp(a));
    pool->timestampThis(a);
    pool->timestampThis(b);
    EXPECT_GT(b->time(), a->time());
    EXPECT_FALSE(a->matchesTimestamp(b));
    EXPECT_FALSE(a->matchesTimestamp(nullptr));

    // A copy shares the texture and carries the time stamp over, but has its own source rect and
    // flips: the changes below must not reach a.
    auto c = a->copy();
    EXPECT_EQ(c->texture(), a->texture());
    EXPECT_TRUE(c->matchesTimestamp(a));
    c->setSrcRect(QRectF(8, 4, 16, 8));
    c->setFlipH(true);
    EXPECT_EQ(a->srcRect(), QRectF(0, 0, 64, 32));
    EXPECT_FALSE(a->flipH());
    // A rect that isn't finite is ignored and the earlier one stays in force.
    c->setSrcRect(QRectF(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1));
    EXPECT_EQ(c->srcRect(), QRectF(8, 4, 16, 8));

    PLMTLTextureImageStruct s;
    c->populateStruct(&s);
    // The rect is stored as x, y, width, height, so index 3 is the height 8. textureSize ends with
    // the reciprocal of the texture's height, 1/32, and dstRect[2] equals the source rect's width
    // of 16.
    EXPECT_FLOAT_EQ(s.srcRect[0], 8);
    EXPECT_FLOAT_EQ(s.srcRect[3], 8);
    EXPECT_FLOAT_EQ(s.textureSize[0], 64);
    EXPECT_FLOAT_EQ(s.textureSize[3], 1.0f / 32);
    EXPECT_FLOAT_EQ(s.dstRect[2], 16);
    EXPECT_FLOAT_EQ(s.flips[0], 1);
    EXPECT_FLOAT_EQ(s.flips[1], 0);
    EXPECT_FLOAT_EQ(s.scale[3], 1);
}

TEST(PLMTLPool, BufferBackedTexturesTakeTheRowsMarkedModified)
{
    REQUIRE_GPU();
    auto img = gputest::pool()->bufferBackedLum8TexSized(QSizeF(5, 3));
    ASSERT_TRUE(img);
    auto tex = img->texture();
    auto buf = tex->backingBuffer();
    ASSERT_TRUE(buf);
    // Rows are packed, so pixel (x, y) is byte y * 5 + x, and the loop below gives it ten times
    // that index: (2, 1) is byte 7 and holds 70.
    EXPECT_EQ(tex->bytesPerRow(), 5);
    auto* bytes = static_cast<unsigned char*>(buf->contents());
    for (int i = 0; i < 15; ++i)
        bytes[i] = uint8_t(i * 10);
    buf->didModifyRange(5, 5);   // only row 1 goes up
    const QImage back = CreateCGImageRefFromMTLTexture(tex);
    ASSERT_EQ(back.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(back.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(back.pixel(2, 1)), 70);
    // The buffer already holds 120 for this pixel, at byte 12, but row 2 wasn't marked, so the
    // texture must still answer 0.
    EXPECT_EQ(qGray(back.pixel(2, 2)), 0);   // not marked: still the first upload
    buf->didModifyRange(0, 15);
    EXPECT_EQ(qGray(CreateCGImageRefFromMTLTexture(tex).pixel(4, 2)), 140);
}

TEST(PLMTLPool, BuffersRecycleAndCallerMemoryIsReleasedOnce)
{
    REQUIRE_GPU();
    PLMTLPool pool(gputest::device());
    GLuint name = 0;
    {
        auto b = pool.bufferWithLength(4096, 0);
        ASSERT_TRUE(b);
        name = b->name();
    }
    EXPECT_EQ(pool.pooledBufferCount(), 1);
    const char text[] = "frame bytes";
    auto c = pool.bufferWithLength(sizeof text, 0, text);
    EXPECT_EQ(memcmp(c->contents(), text, sizeof text), 0);
    // The 12-byte request above must not have taken the waiting 4096-byte buffer, or this request
    // couldn't get the old name back.
    EXPECT_EQ(pool.bufferWithLength(4096, 0)->name(), name);

    int released = 0;
    auto* mem = new unsigned char[256];
    memset(mem, 7, 256);
    {
        // The callback writes to released by reference, so that counter has to outlive the buffer;
        // it's declared outside the block for this reason.
        auto nc = pool.bufferWithLengthNoCopy(256, 0, mem, [&](void* p, size_t len) {
            EXPECT_EQ(p, mem);
            EXPECT_EQ(len, 256u);
            ++released;
            delete[] static_cast<unsigned char*>(p);
        });
        ASSERT_TRUE(nc);
        EXPECT_EQ(static_cast<unsigned char*>(nc->contents())[255], 7);
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
}

TEST(PLMTLPool, LutsAndDescribedTexturesHoldTheirBytes)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    auto lut = pool->lutForDescriptor(
        PLMTLTextureLUTDescriptor::createWithOrder(3, {33, 33, 33}, PLMTLPixelFormat::RGBA32Float, 1, 1));
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->size(), (std::array<int64_t, 3>{33, 33, 33}));
    std::vector<float> data(33 * 33 * 33 * 4, 0.5f);
    // A texel is four floats, 16 bytes, so a row takes 33 * 16 = 528 bytes and a slice 33 * 528 =
    // 17424.
    EXPECT_TRUE(lut->replaceWithBytes(data.data(), 33 * 16, 33 * 33 * 16));
    EXPECT_FALSE(lut->replaceWithBytes(data.data(), 10, 0));   // rows shorter than the table's
    EXPECT_EQ(pool->lutForDescriptor(
                  PLMTLTextureLUTDescriptor::createWithOrder(3, {0, 33, 33}, PLMTLPixelFormat::RGBA32Float, 1, 1)),
              nullptr);

    auto d = PLMTLTextureImageDescriptor::createWithWidth(4, 2, PLMTLPixelFormat::RGBA32Float, 1, 1, 0);
    auto f = pool->textureForDescriptor(d);
    ASSERT_TRUE(f);
    const float px[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::vector<float> row(4 * 4);
    for (int i = 0; i < 4; ++i)
        memcpy(&row[size_t(i) * 4], px, sizeof px);
    // Only row 1 is written, with a bytesPerRow of 0 for packed rows. The read below takes that
    // row's last pixel, whose third channel is 0.25.
    ASSERT_TRUE(f->texture()->replaceRegion(QRect(0, 1, 4, 1), 0, row.data(), 0));
    float out[4] = {};
    ASSERT_TRUE(f->texture()->getBytes(out, 0, QRect(3, 1, 1, 1)));
    EXPECT_FLOAT_EQ(out[2], 0.25f);
    EXPECT_FALSE(f->texture()->replaceRegion(QRect(0, 1, 5, 1), 0, row.data(), 0));   // outside the texture
}
