#include "analysis/models/PLMTLPointScope.h"

#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "analysis/models/tests/ScopeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

TEST(PLMTLPointScope, EveryPixelCountsOnceInItsColoursBin)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    struct Case {
        int plotMode;
        QPoint bin;   // of 64 × 64, y up
        QPoint lit;   // image pixel of the 200 × 200 scope, row 0 at the top
    } cases[] = {
        {0, {25, 60}, {80, 12}},    // chroma: red at (−0.198, 0.882)
        {1, {63, 32}, {199, 99}},   // hue/saturation: red at (1, 0)
    };
    for (const auto& c : cases) {
        auto st = s->state();
        st.plotMode = c.plotMode;
        st.analysisSize = QSizeF(64, 64);
        st.pointSize = 6;
        s->setState(st);
        auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(30, 20, Qt::red));
        auto tex = scopetest::drawOnce(*s, img, QSizeF(200, 200));
        ASSERT_TRUE(tex);
        const auto* bins = static_cast<const uint32_t*>(s->lastBins()->contents());
        uint64_t total = 0;
        for (int i = 0; i < 64 * 64; ++i)
            total += bins[i];
        EXPECT_EQ(total, 600u);
        EXPECT_EQ(bins[c.bin.y() * 64 + c.bin.x()], 600u) << c.plotMode;
        const QImage out = CreateCGImageRefFromMTLTexture(tex->texture()).convertToFormat(QImage::Format_ARGB32);
        const QRgb p = out.pixel(std::min(c.lit.x(), 198), c.lit.y());
        EXPECT_GT(qRed(p), 200) << c.plotMode;
        EXPECT_LT(qGreen(p), 60) << c.plotMode;
        EXPECT_EQ(qAlpha(out.pixel(100, 190)), 0);
    }
}

TEST(PLMTLPointScope, BadSizesGiveNoTexture)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    auto img = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(30, 20, Qt::red));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(s->createTextureForImage(img, QSizeF(7, 100), cb.get()));
    auto st = s->state();
    st.analysisSize = QSizeF(0, 64);
    s->setState(st);
    EXPECT_FALSE(s->createTextureForImage(img, QSizeF(200, 200), cb.get()));
    cb->commit();
    cb->waitUntilCompleted();
}

TEST(PLMTLPointScope, CountingOnTheCPUGivesTheKernelsBinsAndPicture)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    struct Case {
        int plotMode;
        QSizeF bins;
        bool colorize;
        double pointSize;
    } cases[] = {
        {0, {64, 64}, true, 3},
        {1, {100, 37}, true, 3},
        {0, {1, 1}, false, 3},
        {0, {120, 120}, true, 8},   // a bin a pixel, as the plugin's: every dot's edges on pixel centres
    };
    const QImage frame = scopetest::busyFrame(83, 59);
    const size_t pixels = 83 * 59;
    for (const auto& c : cases) {
        auto st = s->state();
        st.plotMode = c.plotMode;
        st.analysisSize = c.bins;
        st.colorize = c.colorize;
        st.pointSize = c.pointSize;
        st.inputImageSize = QSizeF(83, 59);
        s->setState(st);
        const size_t n = size_t(c.bins.width()) * size_t(c.bins.height());
        std::vector<uint32_t> counts[2];
        std::vector<float> pictures[2];
        for (int road = 0; road < 2; ++road) {
            s->setRoad(road ? PLMTLScopes::Road::CPU : PLMTLScopes::Road::GPU);
            auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
            auto tex = scopetest::drawOnce(*s, img, QSizeF(120, 120));
            ASSERT_TRUE(tex) << road;
            const auto* bins = static_cast<const uint32_t*>(s->lastBins()->contents());
            counts[road].assign(bins, bins + n);
            // The draw command lists every bin that counted, once.
            size_t counted = 0, total = 0;
            for (size_t i = 0; i < n; ++i) {
                counted += bins[i] != 0;
                total += bins[i];
            }
            EXPECT_EQ(total, pixels) << road;
            EXPECT_EQ(bins[n], counted) << road;
            EXPECT_EQ(bins[n + 1], 1u) << road;
            std::vector<uint32_t> listed(bins + n + 4, bins + n + 4 + counted);
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << road;
            EXPECT_TRUE(std::all_of(listed.begin(), listed.end(), [&](uint32_t i) { return i < n && bins[i]; }));
            pictures[road] = scopetest::floatsOf(*tex);
        }
        // Float rounding may tip a pixel on a bin edge into its neighbour; no more than that.
        size_t moved = 0;
        for (size_t i = 0; i < n; ++i)
            moved += size_t(std::abs(int64_t(counts[0][i]) - int64_t(counts[1][i])));
        EXPECT_LE(moved, pixels / 100) << c.plotMode;
        double sum[2] = {0, 0};
        for (int road = 0; road < 2; ++road)
            for (float v : pictures[road])
                sum[road] += v;
        EXPECT_NEAR(sum[1], sum[0], sum[0] * 0.02) << c.plotMode;
        if (moved == 0) {
            // The CPU's picture is held in halves: within the half's precision (2^-11, 1e-3 of
            // the value) of the rasteriser's floats, besides the floats' own rounding.
            size_t differ = 0;
            for (size_t i = 0; i < pictures[0].size(); ++i)
                differ += std::abs(pictures[0][i] - pictures[1][i]) > 1e-4f + 1e-3f * std::abs(pictures[0][i]);
            EXPECT_EQ(differ, 0u) << c.plotMode;
        }
    }
}

// A frame above the read limits comes back whole and is counted at every second texel where it
// lies: the bins are those of its reduced picture, each texel standing for four pixels.
TEST(PLMTLPointScope, AFrameReadWholeCountsTheTexelsOfItsReducedPicture)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    s->setRoad(PLMTLScopes::Road::CPU);
    auto st = s->state();
    st.analysisSize = QSizeF(256, 256);
    s->setState(st);
    const auto binsOf = [&](const std::shared_ptr<PLMTLTextureImage>& frame) {
        const auto tex = scopetest::drawOnce(*s, frame, QSizeF(256, 256));
        EXPECT_TRUE(tex);
        const auto* b = static_cast<const uint32_t*>(s->lastBins()->contents());
        return std::vector<uint32_t>(b, b + 256 * 256 + 1);   // the counts and how many listed
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1281, 723)}) {
        const int w = size.width(), h = size.height(), rw = (w + 1) / 2, rh = (h + 1) / 2;
        ASSERT_EQ(PLMTLScopes::readStep(w, h), 2);
        const auto frame = gputest::pool()->createFromNSBitmapImageRep(scopetest::busyFrame(w, h));
        ASSERT_TRUE(frame && frame->texture());
        std::vector<uint32_t> whole(size_t(w) * h), reduced(size_t(rw) * rh);
        ASSERT_TRUE(frame->texture()->getBytes(whole.data(), qsizetype(w) * 4, QRect(0, 0, w, h), GL_RGBA,
                                               GL_UNSIGNED_BYTE));
        for (int y = 0; y < rh; ++y)
            for (int x = 0; x < rw; ++x)
                reduced[size_t(y) * rw + x] = whole[size_t(y) * 2 * w + size_t(x) * 2];
        const auto small = gputest::pool()->rgba8TexSized(QSizeF(rw, rh));
        ASSERT_TRUE(small && small->texture());
        ASSERT_TRUE(small->texture()->replaceRegion(QRect(0, 0, rw, rh), 0, reduced.data(), rw * 4));
        const std::vector<uint32_t> want = binsOf(small), got = binsOf(frame);
        size_t wrong = 0;
        for (size_t i = 0; i < 256 * 256; ++i)
            wrong += got[i] != want[i] * 4;
        EXPECT_EQ(wrong, 0u) << w << "x" << h;
        EXPECT_EQ(got.back(), want.back()) << w << "x" << h << ": bins listed";
        EXPECT_GT(want.back(), 100u) << "the frame fills too few bins to tell";
    }
}

// The CPU road keeps its bins between frames and clears only those the frame before counted:
// a busy frame then a flat one must leave nothing of the busy one behind.
TEST(PLMTLPointScope, AFrameAfterABusyOneCountsOnlyItsOwnPixels)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    s->setRoad(PLMTLScopes::Road::CPU);
    auto st = s->state();
    st.analysisSize = QSizeF(64, 64);
    st.pointSize = 4;
    s->setState(st);
    std::vector<float> picture;
    const auto bins = [&](const QImage& frame) {
        auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
        auto tex = scopetest::drawOnce(*s, img, QSizeF(200, 200));
        EXPECT_TRUE(tex);
        picture = tex ? scopetest::floatsOf(*tex) : std::vector<float>();
        const auto* b = static_cast<const uint32_t*>(s->lastBins()->contents());
        return std::vector<uint32_t>(b, b + 64 * 64 + 2);
    };
    const auto lit = [&] {
        int n = 0;
        for (size_t i = 0; i + 3 < picture.size(); i += 4)
            n += picture[i + 3] != 0.f;
        return n;
    };
    const auto busy = bins(scopetest::busyFrame(97, 61));
    EXPECT_GT(std::count_if(busy.begin(), busy.end() - 2, [](uint32_t n) { return n != 0; }), 20);
    EXPECT_GT(lit(), 20 * 16);
    const auto flat = bins(gputest::solid(30, 20, Qt::red));
    // Its one dot, on a picture the busy frame's dots no longer show on (textures are reused).
    EXPECT_GT(lit(), 0);
    EXPECT_LE(lit(), 16);
    EXPECT_EQ(std::count_if(flat.begin(), flat.end() - 2, [](uint32_t n) { return n != 0; }), 1);
    EXPECT_EQ(std::accumulate(flat.begin(), flat.end() - 2, uint64_t(0)), 600u);
    EXPECT_EQ(flat[64 * 64], 1u);   // one bin listed
    EXPECT_EQ(bins(scopetest::busyFrame(97, 61)), busy);
}


TEST(PLMTLPointScope, KeptPicturesShowOnlyTheirOwnFrame)
{
    REQUIRE_GPU();
    scopetest::expectKeptPicturesShowOnlyTheirOwnFrame([] {
        auto s = PLMTLPointScope::create(gputest::device());
        if (s) {
            s->setRoad(PLMTLScopes::Road::CPU);
            auto st = s->state();
            st.analysisSize = QSizeF(64, 64);
            st.pointSize = 4;
            s->setState(st);
        }
        return s;
    });
}

// A scope not drawn for now gives the pictures it keeps back to the pool.
TEST(PLMTLPointScope, KeptPicturesGoBackToThePoolWhenReleased)
{
    REQUIRE_GPU();
    auto s = PLMTLPointScope::create(gputest::device());
    ASSERT_TRUE(s);
    s->setRoad(PLMTLScopes::Road::CPU);
    const auto draw = [&] {
        auto img = gputest::pool()->createFromNSBitmapImageRep(scopetest::busyFrame(97, 61));
        auto tex = scopetest::drawOnce(*s, img, QSizeF(200, 200));
        return tex;
    };
    {
        const auto first = draw();   // held while the second is drawn: two pictures kept
        ASSERT_TRUE(first);
        ASSERT_TRUE(draw());
    }
    const int pooled = gputest::pool()->pooledTextureCount();
    s->releaseKeptPictures();
    EXPECT_GE(gputest::pool()->pooledTextureCount(), pooled + 2);
    ASSERT_TRUE(draw());   // and takes one again when drawn
}
