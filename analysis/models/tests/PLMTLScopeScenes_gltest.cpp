#include "analysis/models/PLMTLParadeScope.h"
#include "analysis/models/PLMTLPointScope.h"
#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/PLMTLVectorScope.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "analysis/models/tests/ScopeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

TEST(PLMTLScopeScenes, OnlyAWholeFrameTheLayoutAllowsIsTaken)
{
    REQUIRE_GPU();
    auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(40, 30, Qt::red));
    struct Case {
        QRectF src;
        QSizeF render;
        const char* why;   // nullptr: taken
    } cases[] = {
        {{0, 0, 40, 30}, {64, 64}, nullptr},
        {{1, 0, 39, 30}, {64, 64}, "cropped frame"},
        {{0, 2, 40, 28}, {64, 64}, "cropped frame"},
        {{0, 0, 20, 30}, {64, 64}, "cropped frame"},
        {{0, 0, 40, 15}, {64, 64}, "cropped frame"},
    };
    for (const auto& c : cases) {
        img->setSrcRect(c.src);
        const char* why = PLMTLScopes::wholeFrameRefusal(*img, c.render);
        if (c.why)
            EXPECT_STREQ(why, c.why) << c.src.x() << "," << c.src.y() << " " << c.src.width() << "x" << c.src.height();
        else
            EXPECT_EQ(why, nullptr) << (why ? why : "");
    }
    img->setSrcRect(QRectF(0, 0, 40, 30));
    EXPECT_NE(PLMTLScopes::wholeFrameRefusal(*img, QSizeF(7, 64)), nullptr) << "the layout's own limits still hold";
}

TEST(PLMTLScopeScenes, PointAndVectorScopesRefuseACropAndTakeTheWholeFrameAgain)
{
    REQUIRE_GPU();
    auto point = PLMTLPointScope::create(gputest::device());
    auto vector = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(point && vector);
    auto pointState = point->state();
    pointState.analysisSize = QSizeF(32, 32);
    point->setState(pointState);
    const auto take = [](auto& scope, const QRectF& src) {
        auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(40, 30, Qt::red));
        img->setSrcRect(src);
        auto cb = RenderProperties::global().renderQueue()->commandBuffer();
        const bool made = scope.createTextureForImage(img, QSizeF(64, 64), cb.get()) != nullptr;
        cb->commit();
        cb->waitUntilCompleted();
        return made;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(take(*point, QRectF(4, 0, 36, 30))) << round;
        EXPECT_FALSE(take(*vector, QRectF(4, 0, 36, 30))) << round;
        EXPECT_TRUE(take(*point, QRectF(0, 0, 40, 30))) << round;
        EXPECT_TRUE(take(*vector, QRectF(0, 0, 40, 30))) << round;
    }
}

TEST(PLMTLScopeScenes, AFrameIsReadBackOnceForAllScopesOfAPass)
{
    REQUIRE_GPU();
    auto red = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(4, 3, Qt::red));
    auto blue = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(4, 3, Qt::blue));
    const auto first = [](const PLMTLScopes::FrameBytes* read) {
        const uint8_t* bytes = read ? read->data() : nullptr;
        return bytes ? qRgb(bytes[0], bytes[1], bytes[2]) : QRgb(0);
    };
    PLMTLScopes::FrameBytes shared, own[2];
    {
        const PLMTLScopes::SharedFrameRead pass(red, &shared);
        const auto* a = PLMTLScopes::readRGBA8(*red, &own[0]);
        EXPECT_EQ(a, &shared);
        EXPECT_EQ(shared.size(), size_t(4 * 3 * 4));
        EXPECT_EQ(first(a), qRgb(255, 0, 0));
        // The second scope takes the bytes the first read left: marked, they are not read again.
        shared.data()[0] = 7;
        const auto* b = PLMTLScopes::readRGBA8(*red, &own[1]);
        EXPECT_EQ(b, &shared);
        EXPECT_EQ(first(b), qRgb(7, 0, 0)) << "the frame was read back again";
        shared.data()[0] = 255;
        // Another frame is read for itself.
        const auto* c = PLMTLScopes::readRGBA8(*blue, &own[0]);
        EXPECT_EQ(c, &own[0]);
        EXPECT_EQ(first(c), qRgb(0, 0, 255));
    }
    // The pass over, each read is the caller's own again.
    const auto* d = PLMTLScopes::readRGBA8(*red, &own[1]);
    EXPECT_EQ(d, &own[1]);
    EXPECT_EQ(first(d), qRgb(255, 0, 0));
    // A shared read of the next frame into the same buffer holds that frame, not the last.
    red->texture()->replaceRegion(QRect(0, 0, 4, 3), 0, std::vector<uint8_t>(4 * 3 * 4, 0x80).data(), 16);
    const PLMTLScopes::SharedFrameRead next(red, &shared);
    EXPECT_EQ(first(PLMTLScopes::readRGBA8(*red, &own[0])), qRgb(128, 128, 128));
}

TEST(PLMTLScopeScenes, AFrameAboveTheLimitsIsReadAtEveryStepthTexel)
{
    REQUIRE_GPU();
    struct Case {
        int w, h, step;
    } cases[] = {
        {960, 540, 1},     // at the limits: read whole
        {1920, 1080, 2},   // a quarter of the texels
        {1930, 540, 3},    // the width alone decides
        {800, 1100, 3},    // the height alone decides
        {1281, 723, 2},    // a last column and row of their own
        {640, 360, 1},     // whole again after reduced reads into the same bytes
    };
    // One buffer for every case, as a scope keeps it from frame to frame; both 8-bit formats, and
    // the BGRA one kept in BGRA order (a canvas the CPU blended).
    PLMTLScopes::FrameBytes read;
    enum Kind { BGRA, RGBA, KeptBGRA };
    for (const Kind kind : {BGRA, RGBA, KeptBGRA})
        for (const auto& c : cases) {
            const auto where = [&] {
                return std::to_string(c.w) + "x" + std::to_string(c.h) +
                       (kind == BGRA ? " BGRA" : kind == RGBA ? " RGBA" : " kept BGRA");
            };
            EXPECT_EQ(PLMTLScopes::readStep(c.w, c.h), c.step) << where();
            const QImage picture = scopetest::busyFrame(c.w, c.h);
            auto frame = gputest::pool()->createFromNSBitmapImageRep(picture);
            ASSERT_TRUE(frame && frame->texture());
            std::vector<uint8_t> whole(size_t(c.w) * c.h * 4);
            ASSERT_TRUE(frame->texture()->getBytes(whole.data(), qsizetype(c.w) * 4, QRect(0, 0, c.w, c.h), GL_RGBA,
                                                   GL_UNSIGNED_BYTE));
            if (kind == RGBA) {
                frame = gputest::pool()->rgba8TexSized(QSizeF(c.w, c.h));
                ASSERT_TRUE(frame && frame->texture());
                ASSERT_EQ(frame->texture()->pixelFormat(), PLMTLPixelFormat::RGBA8Unorm);
                ASSERT_TRUE(frame->texture()->replaceRegion(QRect(0, 0, c.w, c.h), 0, whole.data(), c.w * 4));
            } else if (kind == KeptBGRA) {
                frame = gputest::pool()->bgraStoredTexSized(QSizeF(c.w, c.h));
                ASSERT_TRUE(frame && frame->texture() && frame->texture()->shape().bgraStored);
                ASSERT_TRUE(frame->texture()->replaceRegion(QRect(0, 0, c.w, c.h), 0, whole.data(), c.w * 4, GL_RGBA,
                                                            GL_UNSIGNED_BYTE));
            }
            const auto* got = PLMTLScopes::readRGBA8(*frame, &read);
            ASSERT_EQ(got, &read) << where();
            const int rw = (c.w + c.step - 1) / c.step, rh = (c.h + c.step - 1) / c.step;
            ASSERT_EQ(read.step(), c.step);
            ASSERT_EQ(read.width(), rw);
            ASSERT_EQ(read.height(), rh);
            ASSERT_EQ(read.size(), size_t(rw) * rh * 4);
            // The texels where they lie first (before anything reduces them), then the picture.
            const uint8_t* at = read.texels();
            ASSERT_TRUE(at);
            ASSERT_GE(read.rowTexels(), size_t(rw));
            int misplaced = 0, wrong = 0;
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < rw; ++x) {
                    const uint8_t* want = whole.data() + (size_t(y) * c.step * c.w + size_t(x) * c.step) * 4;
                    misplaced += std::memcmp(at + (size_t(y) * read.rowTexels() + size_t(x) * read.texelStep()) * 4,
                                             want, 4) != 0;
                    wrong += std::memcmp(read.data() + (size_t(y) * rw + x) * 4, want, 4) != 0;
                }
            EXPECT_EQ(misplaced, 0) << where() << ": texels() not those of the frame at step " << c.step;
            EXPECT_EQ(wrong, 0) << where() << ": texels not those of the frame at step " << c.step;
        }
}

namespace {

// A picture summed over blocks of `block` × `block` texels, per channel, with its total.
struct Blocks {
    std::vector<double> sums;
    double total = 0;
};

Blocks blocksOf(const std::vector<float>& px, int w, int h, int block)
{
    const int bw = (w + block - 1) / block, bh = (h + block - 1) / block;
    Blocks out;
    out.sums.assign(size_t(bw) * bh * 4, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const double v = px[(size_t(y) * w + x) * 4 + ch];
                out.sums[(size_t(y / block) * bw + x / block) * 4 + ch] += v;
                out.total += v;
            }
    return out;
}

// How far two block sums lie apart, as a share of the reference's total.
double apart(const Blocks& reference, const Blocks& other)
{
    double d = 0;
    for (size_t i = 0; i < reference.sums.size(); ++i)
        d += std::fabs(reference.sums[i] - other.sums[i]);
    return reference.total > 0 ? d / reference.total : 1.0;
}

std::vector<float> texelsAsFloats(const PLMTLTextureImage& image)
{
    const auto& t = image.texture();
    if (t->pixelFormat() != PLMTLPixelFormat::RGBA8Unorm)
        return scopetest::floatsOf(image);
    std::vector<uint8_t> bytes(size_t(t->width()) * t->height() * 4);
    std::vector<float> out;
    if (t->getBytes(bytes.data(), qsizetype(t->width()) * 4, QRect(0, 0, t->width(), t->height()), GL_RGBA,
                    GL_UNSIGNED_BYTE))
        for (const uint8_t b : bytes)
            out.push_back(b / 255.f);
    return out;
}

// Bars, a soft ramp and a band of grain around mid grey, as a camera's picture has: the grain
// hashed from the texel's index, so that no lattice of texels shares a pattern.
QImage noisyFrame(int w, int h)
{
    QImage img = scopetest::busyFrame(w, h);
    for (int y = 2 * h / 3; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint64_t k = uint64_t(y) * uint64_t(w) + uint64_t(x) + 0x9E3779B97F4A7C15ull;
            k = (k ^ (k >> 30)) * 0xBF58476D1CE4E5B9ull;
            k = (k ^ (k >> 27)) * 0x94D049BB133111EBull;
            k ^= k >> 31;
            const auto grain = [&](int shift) { return 96 + int((k >> shift) & 0x3F); };
            img.setPixel(x, y, qRgb(grain(0), grain(8), grain(16)));
        }
    return img;
}

} // namespace

// A frame above the read limits is counted from a reduced read on the CPU road; its scopes stay
// those the GPU draws from every texel (which, read whole, the CPU road matches to the texel):
// the same light in the same places, within what a quarter of the samples changes.
TEST(PLMTLScopeScenes, AReducedReadGivesTheScopesOfTheWholeFrame)
{
    REQUIRE_GPU();
    const QImage picture = noisyFrame(1920, 1080);
    auto parade = PLMTLParadeScope::create(gputest::device());
    auto point = PLMTLPointScope::create(gputest::device());
    auto vector = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(parade && point && vector);
    enum { Waveform, Parade, Point, Vector, Lines };
    const char* const names[] = {"waveform", "parade", "point", "vector dots", "vector lines"};
    for (int kind = Waveform; kind <= Lines; ++kind) {
        Blocks roads[2];
        int w = 0, h = 0;
        for (int road = 0; road < 2; ++road) {
            const auto r = road ? PLMTLScopes::Road::CPU : PLMTLScopes::Road::GPU;
            const auto frame = gputest::pool()->createFromNSBitmapImageRep(picture);
            auto cb = RenderProperties::global().renderQueue()->commandBuffer();
            std::shared_ptr<PLMTLTextureImage> tex;
            if (kind <= Parade) {
                auto st = parade->state();
                st.drawLayout = kind == Parade ? 1 : 0;
                st.srcImgHeight = 1080;
                st.analysisWidth = 1920;
                st.renderSize = QSizeF(1920, 512);
                parade->setState(st);
                parade->setRoad(r);
                tex = parade->createTextureForImage(frame, st.renderSize, cb.get());
            } else if (kind == Point) {
                auto st = point->state();
                st.analysisSize = QSizeF(512, 512);
                point->setState(st);
                point->setRoad(r);
                tex = point->createTextureForImage(frame, QSizeF(512, 512), cb.get());
            } else {
                auto st = vector->state();
                st.drawType = kind == Lines ? 1 : 0;
                st.maxAnalysisResolution = QSizeF(1920, 1080);
                st.gain = 0.02;
                vector->setState(st);
                vector->setRoad(r);
                tex = vector->createTextureForImage(frame, QSizeF(512, 512), cb.get());
            }
            cb->commit();
            cb->waitUntilCompleted();
            ASSERT_TRUE(tex) << names[kind] << " road " << road;
            w = tex->texture()->width();
            h = tex->texture()->height();
            const std::vector<float> px = texelsAsFloats(*tex);
            ASSERT_EQ(px.size(), size_t(w) * h * 4) << names[kind];
            roads[road] = blocksOf(px, w, h, 32);
        }
        ASSERT_GT(roads[0].total, 0) << names[kind];
        // Lines between grains come half as often at half the density while edges and ramps keep
        // their ink: the grain's lines dim.
        const double within = kind == Lines ? 0.25 : 0.05;
        EXPECT_NEAR(roads[1].total / roads[0].total, 1.0, within) << names[kind] << ": the light the scope holds";
        EXPECT_LT(apart(roads[0], roads[1]), within) << names[kind] << ": where the light lies";
    }
}

// A picture sent up a rect at a time, as a scope's bands are drawn, fills those rects alone; a
// rect outside the target fails the upload, and nothing sent after it goes up.
TEST(PLMTLScopeScenes, APictureSentARectAtATimeFillsThoseRectsAlone)
{
    REQUIRE_GPU();
    constexpr int W = 8, H = 6, kRow = 10;   // the picture's rows longer than the target's
    auto target = gputest::pool()->rgbaFloatTexSized(QSizeF(W, H));
    ASSERT_TRUE(target && target->texture());
    std::vector<float> before(size_t(W) * H * 4, -1.f), picture(size_t(kRow) * H * 4);
    for (size_t k = 0; k < picture.size(); ++k)
        picture[k] = float(k);
    const auto valueAt = [&](int x, int y) { return picture[(size_t(y) * kRow + size_t(x)) * 4]; };
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    {
        PLMTLScopes::PictureUpload upload(nullptr, before.data(), W, *target, cb.get(), "test");
        ASSERT_TRUE(upload.send(QRect(0, 0, W, H)) && upload.finish());
    }
    const QRect sent[] = {QRect(0, 0, 3, 2), QRect(5, 4, 3, 2)};
    {
        PLMTLScopes::PictureUpload upload(nullptr, picture.data(), kRow, *target, cb.get(), "test");
        for (const QRect& r : sent)
            EXPECT_TRUE(upload.send(r));
        EXPECT_TRUE(upload.finish());
    }
    {
        PLMTLScopes::PictureUpload upload(nullptr, picture.data(), kRow, *target, cb.get(), "test");
        EXPECT_FALSE(upload.send(QRect(6, 0, 4, 2)));
        EXPECT_FALSE(upload.send(QRect(3, 2, 2, 2)));
        EXPECT_FALSE(upload.finish());
    }
    cb->commit();
    cb->waitUntilCompleted();
    const std::vector<float> got = scopetest::floatsOf(*target);
    ASSERT_EQ(got.size(), size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = sent[0].contains(x, y) || sent[1].contains(x, y);
            EXPECT_EQ(got[(size_t(y) * W + size_t(x)) * 4], in ? valueAt(x, y) : -1.f) << x << "," << y;
        }
}
