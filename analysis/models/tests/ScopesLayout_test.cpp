#include "analysis/models/ScopesLayout.h"

#include <gtest/gtest.h>

using namespace ScopesLayout;

TEST(ScopesLayout, GridPicksLeastWasteAndFewerColumnsOnTies)
{
    struct Case {
        int k;
        double W, H;
        QSizeF S;
        Grid want;
        QSize cell;
    } cases[] = {
        {4, 1920, 1080, {1024, 1024}, {2, 2}, {960, 540}},   // 2×2 ties 3×2 at 907,200
        {3, 1920, 1080, {1024, 1024}, {3, 1}, {640, 1080}},
        {3, 1024, 1024, {1024, 1024}, {2, 2}, {512, 512}},
        {1, 1920, 1080, {1024, 1024}, {1, 1}, {1920, 1080}},
        {2, 1920, 1080, {1920, 1024}, {1, 2}, {1920, 540}},
        {0, 1920, 1080, {1024, 1024}, {9999, 9999}, {0, 0}},
        {4, 0, 0, {1024, 1024}, {9999, 9999}, {0, 0}},
        {4, 1920, 1080, {0, 0}, {9999, 9999}, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto g = grid(c.k, c.W, c.H, c.S);
        EXPECT_EQ(g, c.want) << c.k << " in " << c.W << "x" << c.H;
        if (g.cols != 9999) {
            EXPECT_EQ(cellSize(g, c.W, c.H), c.cell) << c.k;
        }
    }
}

TEST(ScopesLayout, WaveformSizesForAFullHdFrame)
{
    const auto render = paradeRenderSize(1920, QSizeF(1920, 1024));
    EXPECT_EQ(render, QSizeF(1920, 1024));
    EXPECT_EQ(paradeLevelBufferLength(1920, 256), 5'898'240u);
    EXPECT_EQ(paradeLevelBufferLength(0, 256), 0u);
}

TEST(ScopesLayout, FramesNoScopeCanTakeAreRefused)
{
    struct Case {
        int w, h;
        QSizeF render;
        bool refused;
    } cases[] = {
        {1920, 1080, {1920, 1024}, false}, {0, 0, {1024, 1024}, true},       {7, 100, {7, 1024}, true},
        {8, 8, {8, 1024}, false},          {16384, 10, {16384, 1024}, true}, {100, 100, {100, NAN}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameRefusal(c.w, c.h, c.render) != nullptr, c.refused) << c.w << "x" << c.h;
}

TEST(ScopesLayout, VectorGridFitsTheFrameInsideTheLimit)
{
    EXPECT_EQ(vectorGrid({1920, 1080}, {1280, 720}), QSize(1280, 720));
    EXPECT_EQ(vectorGrid({1080, 1080}, {1280, 720}), QSize(720, 720));
    EXPECT_EQ(vectorGrid({1, 1000}, {1280, 720}), QSize(1, 720));
    EXPECT_EQ(vectorGrid({0, 0}, {1280, 720}), QSize());
}

TEST(ScopesLayout, GraticuleRingsBoxesAndSkinLine)
{
    const auto rings = ringRadii(100);
    ASSERT_EQ(rings.size(), 11);
    EXPECT_NEAR(rings.front(), 10, 1e-9);
    EXPECT_NEAR(rings.back(), 110, 1e-9);

    const auto hsv = targetBoxes(1, 100);
    ASSERT_EQ(hsv.size(), 12);
    const auto& red = hsv[6];   // the pure colours follow the six at 0.75
    EXPECT_NEAR(red.startDeg, -5, 1e-9);
    EXPECT_NEAR(red.endDeg, 5, 1e-9);
    EXPECT_NEAR(red.innerRadius, 95, 1e-9);
    EXPECT_NEAR(red.outerRadius, 105, 1e-9);
    const auto& green = hsv[7];
    EXPECT_NEAR(green.startDeg, 115, 1e-9);
    EXPECT_NEAR(green.endDeg, 125, 1e-9);
    EXPECT_NEAR(hsv[0].outerRadius, 80, 1e-9);   // red at 0.75

    const auto chroma = targetBoxes(0, 100);
    ASSERT_EQ(chroma.size(), 12);
    EXPECT_NEAR((chroma[6].startDeg + chroma[6].endDeg) / 2, 102.66, 0.01);
    EXPECT_NEAR((chroma[6].innerRadius + chroma[6].outerRadius) / 2, 90.4, 0.05);
    EXPECT_NEAR((chroma[7].startDeg + chroma[7].endDeg) / 2, 229.67, 0.01);
    EXPECT_NEAR((chroma[7].innerRadius + chroma[7].outerRadius) / 2, 104.2, 0.05);
    EXPECT_TRUE(targetBoxes(7, 100).isEmpty());

    const auto [from, to] = skinToneLine(100);
    EXPECT_NEAR(from.x(), -5.59, 0.005);
    EXPECT_NEAR(from.y(), 8.29, 0.005);
    EXPECT_NEAR(to.x(), -50.33, 0.005);
    EXPECT_NEAR(to.y(), 74.61, 0.005);
}
