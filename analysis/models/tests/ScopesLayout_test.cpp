/*
 * Pins the arithmetic that lays scopes out in a view: the choice of grid, cell and graticule sizes
 * in whole pixels, the refusal of unusable frames, and the radii, angles and end points of the
 * graticule's drawing. The functions take plain numbers, so nothing here needs a window or a GPU.
 * The size tests share one rule, that halves round away from zero.
 */
#include "analysis/models/ScopesLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace ScopesLayout;

// Waste is the area left over once S is fitted into the k cells. Three square scopes in 1920x1080
// leave 844,800 as 3x1 (squares of 640) but 1,198,800 as 2x2 (squares of 540), so 3x1 wins.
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
        // {9999, 9999} answers a count, area or scope size of zero; there is no cell to measure
        // then.
        if (g.cols != 9999) {
            EXPECT_EQ(cellSize(g, c.W, c.H), c.cell) << c.k;
        }
    }
}

// 0.49999999999999994 catches rounding done as floor(x + 0.5): in double that sum is 1.0. NaN
// gives 0 and huge values stop at the limits of int, where a plain cast would be undefined.
TEST(ScopesLayout, SizesRoundHalvesAwayFromZero)
{
    struct Case {
        double x;
        int want;
    } cases[] = {
        {2.5, 3},     {-2.5, -3},    {1.5, 2},  {0.5, 1},   {-0.5, -1}, {0.49999999999999994, 0},
        {959.5, 960}, {270, 270},    {269.5, 270}, {NAN, 0}, {1e300, INT_MAX}, {-1e300, INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearest(c.x), c.want) << c.x;
    EXPECT_EQ(nearestSize({2.5, 1023.5}), QSize(3, 1024));
}

TEST(ScopesLayout, CellGraticuleAndGridSizesRoundHalvesAwayFromZero)
{
    // Cell sizes of the view and combined grids.
    struct CellCase {
        Grid g;
        double W, H;
        QSize want;
    } cells[] = {
        {{2, 4}, 1919, 1080, {960, 270}}, {{2, 2}, 5, 3, {3, 2}}, {{2, 2}, 1081, 1079, {541, 540}},
        {{3, 1}, 1920, 1080, {640, 1080}},
    };
    // 1919 / 2 is 959.5 and becomes 960, so two columns together may be a pixel wider than the
    // view.
    for (const auto& c : cells)
        EXPECT_EQ(cellSize(c.g, c.W, c.H), c.want) << c.W << "x" << c.H;

    // The waveform graticule fitted inside a cell.
    struct FitCase {
        QSizeF P, cell;
        QSize want;
    } fits[] = {
        {{1920, 1024}, {960, 540}, {960, 512}}, {{1919, 100}, {1000, 50}, {960, 50}},
        {{5, 2}, {5, 1}, {3, 1}},               {{2, 5}, {1, 5}, {1, 3}},
    };
    // One scale serves both sides: 1919x100 in 1000x50 is held by its height to 0.5, and the width
    // of 959.5 becomes 960.
    for (const auto& c : fits)
        EXPECT_EQ(waveformGraticuleSize(c.P, c.cell), c.want) << c.P.width() << "x" << c.P.height();

    // The vector scope's grid, both ways of fitting.
    struct GridCase {
        QSizeF frame, maxRes;
        QSize want;
    } grids[] = {
        {{5, 2}, {100, 1}, {3, 1}}, {{1, 2}, {100, 5}, {3, 5}}, {{4, 1}, {10, 100}, {10, 3}},
    };
    for (const auto& c : grids)
        EXPECT_EQ(vectorGrid(c.frame, c.maxRes), c.want) << c.frame.width() << "x" << c.frame.height();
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
    // A null result means the frame is accepted. The rows sit at the limits: a width of 7 is
    // refused and 8 taken, 16384 is refused, and a NaN render height is refused although the frame
    // itself would do.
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
    // The exact width is 0.72, which still rounds to one pixel. The empty frame below gives a
    // default QSize, which is (-1, -1) and not 0x0.
    EXPECT_EQ(vectorGrid({1, 1000}, {1280, 720}), QSize(1, 720));
    EXPECT_EQ(vectorGrid({0, 0}, {1280, 720}), QSize());
}

TEST(ScopesLayout, GraticuleRingsBoxesAndSkinLine)
{
    // Rings stand a tenth of the radius apart, and the eleventh lies outside the circle.
    const auto rings = ringRadii(100);
    ASSERT_EQ(rings.size(), 11);
    EXPECT_NEAR(rings.front(), 10, 1e-9);
    EXPECT_NEAR(rings.back(), 110, 1e-9);

    // A box reaches 5 degrees and 5% of the radius to either side of its colour, so red at 0.75
    // ends at 75 + 5 = 80.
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

    // Both ends lie on one ray from the centre, at 10% and 90% of the radius.
    const auto [from, to] = skinToneLine(100);
    EXPECT_NEAR(from.x(), -5.59, 0.005);
    EXPECT_NEAR(from.y(), 8.29, 0.005);
    EXPECT_NEAR(to.x(), -50.33, 0.005);
    EXPECT_NEAR(to.y(), 74.61, 0.005);
}
