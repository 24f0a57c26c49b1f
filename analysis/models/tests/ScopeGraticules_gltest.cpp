#include "analysis/models/ScopeGraticules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Any painted pixel within `r` of (x, y), in image coordinates.
bool paintedNear(const QImage& img, double x, double y, int r = 1)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
            if (img.rect().contains(px, py) && qAlpha(img.pixel(px, py)) > 0)
                return true;
        }
    return false;
}
}

TEST(ScopeGraticules, WaveformLevelsDividersAndLabels)
{
    const QColor c = QColor::fromRgbF(1.f, 1.f, 1.f, 0.4f);
    const QImage w = ScopeGraticules::paradeGraticule({1024, 1024}, 0, c);
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(paintedNear(w, 500, 1024 - i * 102.4)) << i;
    EXPECT_FALSE(paintedNear(w, 500, 1024 - 153.6, 3));
    EXPECT_FALSE(paintedNear(w, 640, 50, 2));

    const QImage parade = ScopeGraticules::paradeGraticule({1920, 300}, 1, c);
    EXPECT_TRUE(paintedNear(parade, 640, 15, 0));
    EXPECT_TRUE(paintedNear(parade, 1280, 15, 0));

    // Labels sit left of the lines, above each: only above a height of 225.
    const auto labelled = [&](int h) {
        const QImage g = ScopeGraticules::paradeGraticule({400, h}, 0, c);
        int lit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 2; x < 14; ++x)
                lit += qAlpha(g.pixel(x, y)) > 150;
        return lit > 0;
    };
    EXPECT_FALSE(labelled(225));
    EXPECT_TRUE(labelled(226));
    EXPECT_TRUE(ScopeGraticules::paradeGraticule({0, 10}, 0, c).isNull());
}

TEST(ScopeGraticules, CircularRingsAndTargetBoxes)
{
    const QColor c = QColor::fromRgbF(1.f, 1.f, 1.f, 0.4f);
    // R 100 in a 240 square: centre (120, 120), y up.
    const QImage hsv = ScopeGraticules::vectorGraticule({240, 240}, 1, 100, c);
    EXPECT_TRUE(paintedNear(hsv, 120 + 110, 120));   // outer ring
    EXPECT_TRUE(paintedNear(hsv, 120, 120 - 110));
    EXPECT_FALSE(paintedNear(hsv, 120 + 115, 120 + 30, 2));
    // Pure red's box: −5°..5°, radii 95..105: its radial edges at ±5°.
    for (double deg : {-5.0, 5.0})
        for (double r : {96.0, 100.0, 104.0}) {
            const double a = deg * M_PI / 180;
            EXPECT_TRUE(paintedNear(hsv, 120 + r * std::cos(a), 120 - r * std::sin(a))) << deg << " " << r;
        }
    // Pure green's: 115°..125°.
    const double g = 115 * M_PI / 180;
    EXPECT_TRUE(paintedNear(hsv, 120 + 100 * std::cos(g), 120 - 100 * std::sin(g)));

    const QImage chroma = ScopeGraticules::vectorGraticule({240, 240}, 0, 100, c);
    EXPECT_TRUE(paintedNear(chroma, 120 - 50.33, 120 - 74.61));   // skin-tone line's far end
    EXPECT_TRUE(paintedNear(chroma, 120 - 25.16, 120 - 37.31));   // between two rings
    EXPECT_FALSE(paintedNear(hsv, 120 - 25.16, 120 - 37.31, 1));   // none in the hue plot
}
