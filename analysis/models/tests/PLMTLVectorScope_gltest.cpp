#include "analysis/models/PLMTLVectorScope.h"
#include "analysis/models/ScopesLayout.h"

#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectScene.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "analysis/models/tests/ScopeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

QImage scope(PLMTLVectorScope& s, const QImage& frame, int side)
{
    auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
    auto tex = scopetest::drawOnce(s, img, QSizeF(side, side));
    return tex ? CreateCGImageRefFromMTLTexture(tex->texture()).convertToFormat(QImage::Format_ARGB32) : QImage();
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
}

}

TEST(PLMTLVectorScope, ColoursLandOnTheirTargets)
{
    REQUIRE_GPU();
    auto s = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(s);
    struct Case {
        int drawType, plotMode;
        QColor colour;
        QPoint lit;   // image pixel, row 0 at the top; R = 100 about (100, 100)
        QRgb want;
    } cases[] = {
        {0, 0, Qt::red, {80, 12}, qRgb(255, 0, 0)},                 // chroma: 102.66°, 0.904 R
        {0, 1, QColor(255, 64, 64), {175, 100}, qRgb(255, 64, 64)},   // hue/saturation: 0°, 0.75 R
        {0, 0, QColor(128, 128, 128), {100, 100}, qRgb(128, 128, 128)},
    };
    for (const auto& c : cases) {
        auto st = s->state();
        st.drawType = c.drawType;
        st.plotMode = c.plotMode;
        st.gain = 1.0 / 256;   // 16 × 16 dots on one spot add up to the colour
        st.maxAnalysisResolution = QSizeF(16, 16);
        s->setState(st);
        const QImage out = scope(*s, gputest::solid(16, 16, c.colour), 200);
        ASSERT_FALSE(out.isNull());
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy)
            for (int dx = -2; dx <= 2 && !found; ++dx)
                found = near(out.pixel(c.lit.x() + dx, c.lit.y() + dy), c.want);
        EXPECT_TRUE(found) << c.drawType << " " << c.plotMode << " " << qPrintable(c.colour.name());
        EXPECT_EQ(qAlpha(out.pixel(5, 195)), 0);
    }
}

TEST(PLMTLVectorScope, LinesJoinNeighbouringPixelsColours)
{
    REQUIRE_GPU();
    auto s = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(s);
    auto st = s->state();
    st.drawType = 1;
    st.maxAnalysisResolution = QSizeF(16, 16);
    s->setState(st);
    QImage frame = gputest::solid(16, 16, Qt::red);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            frame.setPixel(x, y, qRgb(0, 0, 255));
    const QImage out = scope(*s, frame, 200);
    ASSERT_FALSE(out.isNull());
    // Red sits near (80, 12), blue near (188, 108): the strip crosses between them.
    int lit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            lit += qAlpha(out.pixel(x, y)) > 0;
    int nearMid = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            nearMid += qAlpha(out.pixel(134 + dx, 60 + dy)) > 0;
    EXPECT_GT(nearMid, 0) << lit;
    EXPECT_GT(lit, 100);
    EXPECT_EQ(qAlpha(out.pixel(60, 150)), 0);
}

// The CPU draws its picture in bands of rows: a shallow line crossing several of them must light
// every column it passes once, none twice at a band's edge and none left out. Red to blue runs
// from about (80, 12) to (188, 108) at 200 pixels, across three bands' edges; every row of the
// frame draws it once, each way in turn.
TEST(PLMTLVectorScope, AShallowLineAcrossBandsLightsEachColumnOnce)
{
    REQUIRE_GPU();
    constexpr int kSide = 200;
    QImage frame = gputest::solid(16, 16, Qt::red);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            frame.setPixel(x, y, qRgb(0, 0, 255));
    for (const bool flipV : {false, true}) {
        SCOPED_TRACE(flipV);
        auto s = PLMTLVectorScope::create(gputest::device());
        ASSERT_TRUE(s);
        s->setRoad(PLMTLScopes::Road::CPU);
        auto st = s->state();
        st.drawType = 1;
        st.maxAnalysisResolution = QSizeF(16, 16);
        st.gain = 0.05;
        s->setState(st);
        auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
        img->setFlipV(flipV);
        auto tex = scopetest::drawOnce(*s, img, QSizeF(kSide, kSide));
        ASSERT_TRUE(tex);
        const std::vector<float> px = scopetest::floatsOf(*tex);
        ASSERT_EQ(px.size(), size_t(kSide) * kSide * 4);
        // Columns well clear of both dots and of the lines' ends: the alpha each holds.
        std::vector<double> alpha;
        for (int x = 92; x <= 176; ++x) {
            double sum = 0;
            for (int y = 0; y < kSide; ++y)
                sum += px[(size_t(y) * kSide + x) * 4 + 3];
            alpha.push_back(sum);
        }
        ASSERT_GT(alpha.front(), 0.0);
        for (size_t k = 0; k < alpha.size(); ++k)
            EXPECT_NEAR(alpha[k], alpha.front(), alpha.front() * 1e-4) << "column " << 92 + k;
    }
}

TEST(PLMTLVectorScope, GeometryRebuildsOnlyWhenGridOrTypeChange)
{
    REQUIRE_GPU();
    PLMTLVectorScopeGeoController g;
    g.setState({0, QSize(4, 3), 4});
    EXPECT_EQ(g.indexCount(), 13);
    g.setState({0, QSize(4, 3), 4});
    EXPECT_EQ(g.vertexBuilds(), 1);
    EXPECT_EQ(g.indexBuilds(), 1);
    g.setState({1, QSize(4, 3), 4});   // the strip's odd rows run back: u changes too
    EXPECT_EQ(g.vertexBuilds(), 2);
    EXPECT_EQ(g.indexCount(), 13);
    g.setState({1, QSize(1, 1), 4});   // one vertex: nothing to draw, no division by zero
    EXPECT_EQ(g.indexCount(), 2);
    g.setState({7, QSize(4, 3), 4});
    EXPECT_EQ(g.indexCount(), 0);
}

TEST(PLMTLVectorScope, FramesItCannotTakeGiveNoTexture)
{
    REQUIRE_GPU();
    auto s = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(s);
    EXPECT_TRUE(scope(*s, gputest::solid(8, 8, Qt::red), 7).isNull());
    EXPECT_TRUE(scope(*s, gputest::solid(8200, 1, Qt::red), 64).isNull());
}

TEST(PLMTLVectorScope, DrawingOnTheCPUMatchesTheRasteriser)
{
    REQUIRE_GPU();
    auto s = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(s);
    struct Case {
        int drawType, plotMode;
        bool colorize, flipV, flipH;
        double elementSize;
        QSizeF grid;
    } cases[] = {
        {0, 0, true, false, false, 4, {83, 59}},
        {1, 0, true, false, false, 4, {83, 59}},
        {1, 1, false, true, false, 3, {40, 30}},
        {1, 0, true, false, true, 2.5, {64, 48}},
        {0, 1, true, true, true, 1, {83, 59}},
        // A grid of 20 samples: on a machine of many cores, ranges of one or two.
        {1, 0, true, false, false, 4, {5, 4}},
    };
    const QImage frame = scopetest::busyFrame(83, 59);
    constexpr int kSide = 128, kBlock = 8, kBlocks = kSide / kBlock;
    for (const auto& c : cases) {
        auto st = s->state();
        st.drawType = c.drawType;
        st.plotMode = c.plotMode;
        st.colorize = c.colorize;
        st.elementSize = c.elementSize;
        st.maxAnalysisResolution = c.grid;
        st.gain = 0.05;
        s->setState(st);
        // Each road's picture summed over 8 × 8 blocks, per channel.
        std::vector<double> blocks[2];
        for (int road = 0; road < 2; ++road) {
            s->setRoad(road ? PLMTLScopes::Road::CPU : PLMTLScopes::Road::GPU);
            auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
            img->setFlipV(c.flipV);
            img->setFlipH(c.flipH);
            auto tex = scopetest::drawOnce(*s, img, QSizeF(kSide, kSide));
            ASSERT_TRUE(tex) << road;
            const std::vector<float> px = scopetest::floatsOf(*tex);
            ASSERT_EQ(px.size(), size_t(kSide) * kSide * 4);
            blocks[road].assign(size_t(kBlocks) * kBlocks * 4, 0.0);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        blocks[road][(size_t(y / kBlock) * kBlocks + x / kBlock) * 4 + ch] +=
                            px[(size_t(y) * kSide + x) * 4 + ch];
        }
        double total[2] = {0, 0}, apart = 0;
        for (size_t i = 0; i < blocks[0].size(); ++i) {
            total[0] += blocks[0][i];
            total[1] += blocks[1][i];
            apart += std::abs(blocks[0][i] - blocks[1][i]);
        }
        const std::string what = std::to_string(c.drawType) + " " + std::to_string(c.plotMode) + " " +
                                 std::to_string(c.elementSize);
        ASSERT_GT(total[0], 0.0) << what;
        // The same light in the same places; float rounding on pixel edges (the hue plot puts
        // many colours right on them) may move a little of it a block over.
        EXPECT_NEAR(total[1], total[0], total[0] * 0.03) << what;
        EXPECT_LT(apart, total[0] * 0.1) << what << " " << apart / total[0];
    }
}

TEST(PLMTLVectorScope, KeptPicturesShowOnlyTheirOwnFrame)
{
    REQUIRE_GPU();
    for (const int drawType : {0, 1}) {
        SCOPED_TRACE(drawType);
        scopetest::expectKeptPicturesShowOnlyTheirOwnFrame([drawType] {
            auto s = PLMTLVectorScope::create(gputest::device());
            if (s) {
                s->setRoad(PLMTLScopes::Road::CPU);
                auto st = s->state();
                st.drawType = drawType;
                st.elementSize = 3;
                st.maxAnalysisResolution = QSizeF(97, 97);
                st.gain = 0.05;
                s->setState(st);
            }
            return s;
        });
    }
}

// A kept picture that last showed one dot sends up little more than the columns the new frame
// draws in: each band must note every column its dots and lines reached, those of long steep
// and shallow lines crossing it included, or they never reach the texture.
TEST(PLMTLVectorScope, AKeptPictureAfterAFlatFrameGetsAllOfABusyOne)
{
    REQUIRE_GPU();
    struct Case {
        int drawType, plotMode;
        double elementSize;
        bool flipV, flipH;
        int side;
    } cases[] = {
        {1, 0, 4, false, false, 200},
        {1, 1, 1, true, false, 130},   // hue: lines cross the whole picture
        {1, 0, 2.5, false, true, 97},
        {0, 0, 3, true, true, 200},
    };
    const QImage flat = gputest::solid(30, 20, Qt::red);
    const QImage busy = scopetest::busyFrame(83, 59);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.drawType) + " " + std::to_string(c.plotMode) + " " + std::to_string(c.side));
        const auto make = [&c] {
            auto s = PLMTLVectorScope::create(gputest::device());
            if (s) {
                s->setRoad(PLMTLScopes::Road::CPU);
                auto st = s->state();
                st.drawType = c.drawType;
                st.plotMode = c.plotMode;
                st.elementSize = c.elementSize;
                st.maxAnalysisResolution = QSizeF(83, 59);
                st.gain = 0.05;
                s->setState(st);
            }
            return s;
        };
        const auto draw = [&c](PLMTLVectorScope& s, const QImage& frame) {
            auto img = gputest::pool()->createFromNSBitmapImageRep(frame);
            img->setFlipV(c.flipV);
            img->setFlipH(c.flipH);
            auto tex = scopetest::drawOnce(s, img, QSizeF(c.side, c.side));
            return tex ? scopetest::floatsOf(*tex) : std::vector<float>();
        };
        auto s = make(), fresh = make();
        ASSERT_TRUE(s && fresh);
        // Both kept pictures show a dot; the third frame goes into the first of them again.
        ASSERT_FALSE(draw(*s, flat).empty());
        ASSERT_FALSE(draw(*s, flat).empty());
        const std::vector<float> got = draw(*s, busy), want = draw(*fresh, busy);
        ASSERT_EQ(got.size(), size_t(c.side) * c.side * 4);
        size_t lost = 0;
        for (size_t k = 0; k < got.size(); ++k)
            lost += got[k] != want[k];
        EXPECT_EQ(lost, 0u);
    }
}

// The CPU draws from the grid alone; the vertices are built only when the GPU draws, also on the
// CPU road for a frame it cannot read (not 8-bit), which the GPU then takes.
TEST(PLMTLVectorScope, VerticesAreBuiltOnlyForTheGPU)
{
    REQUIRE_GPU();
    auto s = PLMTLVectorScope::create(gputest::device());
    ASSERT_TRUE(s);
    s->setRoad(PLMTLScopes::Road::CPU);
    auto st = s->state();
    st.maxAnalysisResolution = QSizeF(83, 59);
    s->setState(st);
    const auto draw = [&s](const std::shared_ptr<PLMTLTextureImage>& frame) {
        auto tex = scopetest::drawOnce(*s, frame, QSizeF(64, 64));
        return tex != nullptr;
    };
    EXPECT_TRUE(draw(gputest::pool()->createFromNSBitmapImageRep(scopetest::busyFrame(83, 59))));
    EXPECT_EQ(s->geometry().vertexBuilds(), 0);
    EXPECT_TRUE(draw(gputest::pool()->rgbaFloatTexSized(QSizeF(83, 59))));
    EXPECT_EQ(s->geometry().vertexBuilds(), 1);
    EXPECT_EQ(s->geometry().state().grid, QSize(83, 59));
}

// A frame read whole at every second texel is sampled where its texels lie: the picture is that
// of the same texels uploaded as a frame of their own, each dot weighing the four samples it
// stands for and each line the two rows. An odd last column and row check the ends.
TEST(PLMTLVectorScope, AFrameReadWholeDrawsItsEverySecondTexel)
{
    REQUIRE_GPU();
    constexpr int kW = 1283, kH = 723, kRw = kW / 2 + 1, kRh = kH / 2 + 1;
    ASSERT_EQ(PLMTLScopes::readStep(kW, kH), 2);
    // A grid of twice the texels read each way, so that the weights are exact.
    const QSizeF maxRes(2 * kRw, 2 * kRh);
    ASSERT_EQ(ScopesLayout::vectorGrid(QSizeF(kW, kH), maxRes), QSize(2 * kRw, 2 * kRh));
    const auto upload = [](const std::vector<uint8_t>& bytes, int w, int h) {
        auto frame = gputest::pool()->rgba8TexSized(QSizeF(w, h));
        EXPECT_TRUE(frame && frame->texture() && frame->texture()->replaceRegion(QRect(0, 0, w, h), 0, bytes.data(), w * 4));
        return frame;
    };
    // The busy frame's texels, texture row 0 first, and every second of them.
    std::vector<uint8_t> whole(size_t(kW) * kH * 4), reduced(size_t(kRw) * kRh * 4);
    {
        auto frame = gputest::pool()->createFromNSBitmapImageRep(scopetest::busyFrame(kW, kH));
        ASSERT_TRUE(frame && frame->texture());
        ASSERT_TRUE(frame->texture()->getBytes(whole.data(), qsizetype(kW) * 4, QRect(0, 0, kW, kH), GL_RGBA,
                                               GL_UNSIGNED_BYTE));
    }
    for (int y = 0; y < kRh; ++y)
        for (int x = 0; x < kRw; ++x)
            std::memcpy(&reduced[(size_t(y) * kRw + x) * 4], &whole[(size_t(y) * 2 * kW + size_t(x) * 2) * 4], 4);
    struct Case {
        int plotMode;
        bool flipV, flipH;
    } cases[] = {{0, false, false}, {1, false, true}, {0, true, false}, {1, true, true}};
    for (const auto& c : cases) {
        // [0] the whole frame, [1] its every second texel; dots, then dots and lines.
        std::vector<float> pictures[2][2];
        for (int drawType = 0; drawType < 2; ++drawType)
            for (int which = 0; which < 2; ++which) {
                auto s = PLMTLVectorScope::create(gputest::device());
                ASSERT_TRUE(s);
                s->setRoad(PLMTLScopes::Road::CPU);
                auto st = s->state();
                st.drawType = drawType;
                st.plotMode = c.plotMode;
                st.gain = 0.01;
                st.maxAnalysisResolution = which ? QSizeF(kRw, kRh) : maxRes;
                s->setState(st);
                auto frame = which ? upload(reduced, kRw, kRh) : upload(whole, kW, kH);
                ASSERT_TRUE(frame);
                frame->setFlipV(c.flipV);
                frame->setFlipH(c.flipH);
                auto tex = scopetest::drawOnce(*s, frame, QSizeF(256, 256));
                ASSERT_TRUE(tex);
                pictures[which][drawType] = scopetest::floatsOf(*tex);
                ASSERT_EQ(pictures[which][drawType].size(), size_t(256) * 256 * 4);
            }
        const std::string what = std::to_string(c.plotMode) + (c.flipV ? " flipV" : "") + (c.flipH ? " flipH" : "");
        const auto& dots = pictures[1][0];
        const auto& both = pictures[1][1];
        // Dots weigh four times as much: exactly, as each adds four times the same floats.
        size_t wrongDots = 0, wrongLines = 0;
        double light = 0;
        for (size_t i = 0; i < dots.size(); ++i) {
            light += dots[i];
            wrongDots += pictures[0][0][i] != dots[i] * 4.f;
            // Lines twice: 4 dots + 2 lines = 2 (dots + lines) + 2 dots, added in another order.
            // Each picture is held in halves: within the half's precision, 2^-11 of each side
            // (1e-3 of the sum), and a few of its least steps below its least normal.
            const float want = 2.f * both[i] + 2.f * dots[i];
            wrongLines += std::fabs(pictures[0][1][i] - want) > 1e-3f * std::fabs(want) + 1e-6f;
        }
        EXPECT_GT(light, 0.0) << what;
        EXPECT_EQ(wrongDots, 0u) << what << ": dots not of every second texel";
        EXPECT_EQ(wrongLines, 0u) << what << ": lines not of every second texel";
    }
}

// A flat frame piles every sample on one dot, far beyond the largest half float: the CPU's
// picture, held in halves, keeps it as the largest half, never an infinity, which the display's
// filtering and blending would turn into NaN and black. Shown fitted into a smaller cell, as the
// plugin shows it, the dot is white on either road.
TEST(PLMTLVectorScope, ADotBeyondTheHalfRangeShowsAsTheBrightest)
{
    REQUIRE_GPU();
    for (const auto road : {PLMTLScopes::Road::CPU, PLMTLScopes::Road::GPU}) {
        SCOPED_TRACE(road == PLMTLScopes::Road::CPU ? "CPU" : "GPU");
        auto s = PLMTLVectorScope::create(gputest::device());
        ASSERT_TRUE(s);
        s->setRoad(road);
        auto st = s->state();
        st.drawType = 1;
        st.gain = 1;
        st.maxAnalysisResolution = QSizeF(512, 512);   // 262144 samples on the dot
        s->setState(st);
        auto tex = scopetest::drawOnce(*s, gputest::pool()->createFromNSBitmapImageRep(gputest::solid(512, 512, Qt::white)),
                                       QSizeF(200, 200));
        ASSERT_TRUE(tex);
        const std::vector<float> px = scopetest::floatsOf(*tex);
        ASSERT_FALSE(px.empty());
        float most = 0;
        size_t infinite = 0;
        for (const float v : px) {
            infinite += !std::isfinite(v);
            most = std::max(most, v);
        }
        EXPECT_EQ(infinite, 0u);
        EXPECT_GE(most, PLMTLScopes::kMaxHalf);
        auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(8, 10);
        ASSERT_TRUE(obj);
        obj->encodeQuad(QRectF(0, 0, 150, 150), QColor(0, 0, 0));
        obj->encodeQuad(QRectF(0, 0, 150, 150), tex, 0);
        CMVMTLDrawObjectScene scene(gputest::device());
        scene.setDrawObject(obj);
        auto cb = RenderProperties::global().renderQueue()->commandBuffer();
        auto shown = scene.createAndRenderToTextureSized(QSize(150, 150), cb.get());
        ASSERT_TRUE(shown);
        cb->commit();
        cb->waitUntilCompleted();
        const QImage out = CreateCGImageRefFromMTLTexture(shown->texture()).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(out.isNull());
        // White at the middle, where a white frame lands.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                EXPECT_EQ(out.pixel(75 + dx, 75 + dy), qRgb(255, 255, 255)) << dx << " " << dy;
    }
}
