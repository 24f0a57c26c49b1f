#include "plugins/audioanalysis/AAFFTViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace G = AAFFTViewGeometry;

TEST(AAFFTViewGeometry, LogAxisGoldenPositions)
{
    // A 1000-pixel view: the axis runs from x0 = 10 over w = 990.
    struct Case {
        double hz;
        double x;
    } cases[] = {{40, 10.0}, {50, 45.5472319899229}, {100, 155.96701999370183}, {600, 441.3980313210499},
                 {1000, 522.7736159949615}, {20000, 1000.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(G::xForFrequency(c.hz, 10, 990), c.x, 1e-9) << c.hz;
        EXPECT_NEAR(G::frequencyForX(c.x, 10, 990), c.hz, 1e-9 * c.hz) << c.hz;
        EXPECT_NEAR(G::xForFrequencyF(float(c.hz), 10.f, 990.f), c.x, 1e-3) << c.hz;
    }
    const auto& grid = G::gridFrequencies();
    EXPECT_EQ(grid.front(), 50);
    EXPECT_EQ(grid.back(), 20000);
    for (size_t i = 1; i < grid.size(); ++i)
        EXPECT_LT(G::xForFrequency(grid[i - 1], 10, 990), G::xForFrequency(grid[i], 10, 990));
}

TEST(AAFFTViewGeometry, SpriteRectsAtOneAndTwoTimes)
{
    for (double m : {1.0, 2.0}) {
        const double W = 400 * m, H = 120 * m;
        const G::Layout l = G::layout(W, H, m);
        EXPECT_EQ(l.background, QRectF(0, 0, W, H));
        EXPECT_EQ(l.results, QRectF(10 * m, 4 * m, W - 10 * m, H - 4 * m));
        EXPECT_EQ(l.peakStrip, QRectF(10 * m, 0, W - 10 * m, 4 * m));
        EXPECT_EQ(l.levelColumn, QRectF(0, 4 * m, 10 * m, H - 4 * m));
        // A handle is 7m wide and centred on its frequency (rounded outward).
        const QRectF h = G::handleRect(1000, W, H, m);
        const double x = G::xForFrequency(1000, 10 * m, W - 10 * m);
        EXPECT_LE(h.left(), x - 3.5 * m);
        EXPECT_GE(h.right(), x + 3.5 * m);
        EXPECT_LE(h.width(), 7 * m + 1);
        // A very narrow filter still gets a 7m curve; a wide one spans f/2^b .. f*2^b.
        EXPECT_GE(G::curveRect(1000, 0.001, W, H, m).width(), 7 * m);
        const QRectF wide = G::curveRect(1000, 1, W, H, m);
        EXPECT_LE(wide.left(), G::xForFrequency(500, 10 * m, W - 10 * m));
        EXPECT_GE(wide.right(), G::xForFrequency(2000, 10 * m, W - 10 * m));
    }
}

TEST(AAFFTViewGeometry, DragsClampAndUseScaledPadding)
{
    // The same spot of a 1000-point view, at 1x and 2x, gives the same frequency.
    EXPECT_NEAR(G::dragFrequency(510, 1000, 1, 24000), 922.9457092693375, 1e-6);
    EXPECT_NEAR(G::dragFrequency(1020, 2000, 2, 24000), 922.9457092693375, 1e-6);
    // Left of the axis 40 Hz; right of it the Nyquist frequency (22050 without results).
    EXPECT_EQ(G::dragFrequency(-50, 1000, 1, 22050), 40);
    EXPECT_EQ(G::dragFrequency(5000, 1000, 1, 22050), 22050);
    EXPECT_EQ(G::dragFrequency(5000, 1000, 1, 8000), 8000);
    EXPECT_EQ(G::dragFrequency(NAN, 1000, 1, 22050), 40);
    EXPECT_EQ(G::dragFrequency(500, 5, 1, 22050), 40);   // a view narrower than its padding
    // Width: 0.01 octave per pixel, stopped at 4 and 0.05.
    EXPECT_DOUBLE_EQ(G::dragWidth(1.5, 10), 1.6);
    EXPECT_EQ(G::dragWidth(1.5, 1e6), 4);
    EXPECT_EQ(G::dragWidth(1.5, -1e6), 0.05);
    EXPECT_EQ(G::dragWidth(NAN, 0), 0.05);
}

TEST(AAFFTViewGeometry, MarkersBarsAndLabels)
{
    const QRectF strip(10, 0, 990, 4);
    EXPECT_TRUE(G::peakMarkerRect(0, 22050, strip, 1).isNull());
    EXPECT_NEAR(G::peakMarkerRect(1000, 24000, strip, 1).center().x(), 522.7736159949615, 1e-9);
    EXPECT_NEAR(G::peakMarkerRect(99999, 10000, strip, 1).center().x(), G::xForFrequency(10000, 10, 990), 1e-9);
    const QRectF column(0, 4, 10, 100);
    EXPECT_EQ(G::levelBarRect(2.0, column).height(), 100);
    EXPECT_EQ(G::levelBarRect(-1.0, column).height(), 0);
    EXPECT_EQ(G::levelBarRect(0.25, column).height(), 25);
    // Near the right edge the label ends exactly at the results area's edge; labels stack down.
    const QRectF results(10, 4, 990, 100);
    const QRectF handle(995, 4, 7, 100);
    const QPointF o = G::labelOrigin(handle, QSizeF(40, 12), results, 0);
    EXPECT_EQ(o.x() + 40, results.right());
    EXPECT_EQ(o.y(), 104 - 13);
    EXPECT_EQ(G::labelOrigin(QRectF(100, 4, 7, 100), QSizeF(40, 12), results, 2), QPointF(103.5, 104 - 39));
}
