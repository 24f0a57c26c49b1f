/*
 * Checks the quad geometry with fixed numbers and no graphics device: each test calls the pure
 * functions and compares matrices, rectangles, vertices or yes-no answers. The coverage test
 * chains pictureStrip, projection and coversViewport, then damages a good strip or matrix to reach
 * the refusals. The tests share only the clip helper, which applies a matrix by hand.
 */
#include "app/outputs/CanvasWindowQuad.h"

#include <gtest/gtest.h>

namespace {

// Where a y-up pixel position lands in clip space under a column-major matrix.
QPointF clip(const std::array<float, 16>& m, double x, double y)
{
    // Leaves out the division by w, which holds only while m[3] and m[7] are 0 and m[15] is 1, as
    // in projection's result.
    return QPointF(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
}

TEST(CanvasWindowQuad, ProjectionMapsTheViewportAndFlipsEachAxis)
{
    struct Case {
        bool flipH, flipV;
        QPointF origin;   // where pixel (0, 0), the bottom-left, lands
    } cases[] = {{false, false, {-1, -1}}, {true, false, {1, -1}}, {false, true, {-1, 1}}, {true, true, {1, 1}}};
    for (const auto& c : cases) {
        const auto m = CanvasWindowQuad::projection(QSize(200, 100), c.flipH, c.flipV);
        // The viewport is centred on clip (0, 0), so the far corner must land at the negated
        // origin; an error in scale or offset breaks one of the two pairs.
        const QPointF o = clip(m, 0, 0), far = clip(m, 200, 100);
        EXPECT_NEAR(o.x(), c.origin.x(), 1e-6) << c.flipH << c.flipV;
        EXPECT_NEAR(o.y(), c.origin.y(), 1e-6) << c.flipH << c.flipV;
        EXPECT_NEAR(far.x(), -c.origin.x(), 1e-6) << c.flipH << c.flipV;
        EXPECT_NEAR(far.y(), -c.origin.y(), 1e-6) << c.flipH << c.flipV;
        EXPECT_FLOAT_EQ(m[10], -1);
        EXPECT_FLOAT_EQ(m[14], 0.5f);
        EXPECT_FLOAT_EQ(m[15], 1);
    }
}

TEST(CanvasWindowQuad, SourceRectBecomesTopDownRowsUnlessTheTextureIsStoredUpsideDown)
{
    // 720 - (100 + 20) = 600: the rectangle's upper edge in y-up canvas pixels becomes its first
    // row.
    EXPECT_EQ(CanvasWindowQuad::textureSourceRect(QRectF(0, 100, 50, 20), 720, false), QRectF(0, 600, 50, 20));
    EXPECT_EQ(CanvasWindowQuad::textureSourceRect(QRectF(0, 100, 50, 20), 720, true), QRectF(0, 100, 50, 20));
}

TEST(CanvasWindowQuad, DestinationIsTheWindowRectForModeMinusOneElseTheFit)
{
    const QRectF src(0, 0, 1280, 720);
    const QSizeF view(640, 480);
    EXPECT_EQ(CanvasWindowQuad::destinationRect(src, view, -1, QRectF(3, 4, 5, 6)), QRectF(3, 4, 5, 6));
    // The fit scales by 640 / 1280 = 0.5 to 640 x 360 and splits the spare 120 points into 60 on
    // each side.
    EXPECT_EQ(CanvasWindowQuad::destinationRect(src, view, 0, {}), QRectF(0, 60, 640, 360));    // fit
    EXPECT_EQ(CanvasWindowQuad::destinationRect(src, view, 2, {}), QRectF(0, 0, 640, 480));     // stretch
    // Filling scales by 480 / 720, the larger of the two ratios, so the height matches the view.
    EXPECT_EQ(CanvasWindowQuad::destinationRect(src, view, 1, {}).height(), 480);               // fill
}

TEST(CanvasWindowQuad, PictureCornersFollowTheTexturesFlips)
{
    const QRectF dst(10, 20, 100, 50);
    const QRectF src(0, 0, 8, 4);   // corners: bottom (small y) at 0, top at 4
    struct Case {
        bool flipH, flipV;
        QPointF topLeftVertexTexel;
    } cases[] = {{false, false, {0, 0}}, {false, true, {0, 4}}, {true, false, {8, 0}}, {true, true, {8, 4}}};
    for (const auto& c : cases) {
        const auto s = CanvasWindowQuad::pictureStrip(dst, 2.0, src, c.flipH, c.flipV);
        // The first vertex is enough to tell the four flip cases apart, since each puts a
        // different source corner there.
        EXPECT_EQ(QPointF(s[0].texCoord[0], s[0].texCoord[1]), c.topLeftVertexTexel) << c.flipH << c.flipV;
        // Opposite corners always get opposite texels.
        EXPECT_EQ(QPointF(s[3].texCoord[0], s[3].texCoord[1]), QPointF(8, 4) - c.topLeftVertexTexel);
    }
    // x runs from 10 * 2 = 20 to (10 + 100) * 2 = 220, y from 20 * 2 = 40 to (20 + 50) * 2 = 140.
    const auto s = CanvasWindowQuad::pictureStrip(dst, 2.0, src, false, false);
    // Top-left, bottom-left, top-right, bottom-right, in backing pixels.
    EXPECT_EQ(QPointF(s[0].position[0], s[0].position[1]), QPointF(20, 140));
    EXPECT_EQ(QPointF(s[1].position[0], s[1].position[1]), QPointF(20, 40));
    EXPECT_EQ(QPointF(s[2].position[0], s[2].position[1]), QPointF(220, 140));
    EXPECT_EQ(QPointF(s[3].position[0], s[3].position[1]), QPointF(220, 40));
    EXPECT_EQ(s[0].texSwitch, 0);
    EXPECT_FLOAT_EQ(s[0].color[3], 1);
}

TEST(CanvasWindowQuad, OpacityVeilIsBlackAtOneMinusMasterOpacity)
{
    struct Case {
        double opacity;
        float alpha;
    } cases[] = {{1, 0}, {0, 1}, {0.25, 0.75f}, {NAN, 0}, {3, 0}, {-1, 1}};
    // NaN counts as full opacity, and 3 and -1 clamp to 1 and 0, so alpha stays within 0 to 1.
    for (const auto& c : cases) {
        const auto s = CanvasWindowQuad::opacityStrip(QSizeF(64, 32), c.opacity);
        EXPECT_FLOAT_EQ(s[0].color[3], c.alpha) << c.opacity;
        EXPECT_EQ(s[0].texSwitch, 255);
        EXPECT_EQ(QPointF(s[2].position[0], s[2].position[1]), QPointF(64, 32));
    }
}

TEST(CanvasWindowQuad, CoversTheViewportOnlyWhenEveryPixelCentreIsInside)
{
    // Pixel centres run from 0.5 to 904.5 across and to 508.5 up; the 904.4 and 904.6 cases sit on
    // either side of the last column's.
    const QSize view(905, 509);
    const QRectF src(0, 0, 1280, 720);
    struct Case {
        const char* name;
        QRectF destination;   // points
        double scale;
        bool flipH, flipV;
        bool covers;
    } cases[] = {
        {"the whole window", QRectF(0, 0, 905, 509), 1, false, false, true},
        {"mirrored both ways", QRectF(0, 0, 905, 509), 1, true, true, true},
        {"mirrored left-right", QRectF(0, 0, 905, 509), 1, true, false, true},
        {"beyond every edge", QRectF(-10, -10, 925, 529), 1, false, false, true},
        {"in backing pixels of a 2x screen", QRectF(0, 0, 452.5, 254.5), 2, false, false, true},
        {"letterboxed", QRectF(0, 10, 905, 489), 1, false, false, false},
        {"pillarboxed and mirrored", QRectF(20, 0, 865, 509), 1, true, false, false},
        {"short of the last column's centre", QRectF(0, 0, 904.4, 509), 1, false, false, false},
        {"past the last column's centre", QRectF(0, 0, 904.6, 509), 1, false, false, true},
        {"its edge on the first row's centre", QRectF(0, 0.5, 905, 508.5), 1, false, false, false},
        {"in points on a 2x screen, half the window", QRectF(0, 0, 905, 509), 0.5, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Texture flips stay off, as coverage reads positions only; each case's flips go into the
        // projection.
        const auto strip = CanvasWindowQuad::pictureStrip(c.destination, c.scale, src, false, false);
        EXPECT_EQ(CanvasWindowQuad::coversViewport(strip, CanvasWindowQuad::projection(view, c.flipH, c.flipV), view),
                  c.covers);
    }

    const auto whole = CanvasWindowQuad::pictureStrip(QRectF(0, 0, 905, 509), 1, src, false, false);
    const auto mvp = CanvasWindowQuad::projection(view, false, false);
    // A default QSize is -1 x -1, which counts as empty.
    EXPECT_FALSE(CanvasWindowQuad::coversViewport(whole, mvp, QSize()));
    auto turned = mvp;
    turned[4] = 0.1f;   // a shear: the rectangle no longer lines up with the pixels
    EXPECT_FALSE(CanvasWindowQuad::coversViewport(whole, turned, view));
    auto skewed = whole;
    skewed[3].position[0] = 300;   // one corner moved in: no longer a rectangle
    EXPECT_FALSE(CanvasWindowQuad::coversViewport(skewed, mvp, view));
    auto nan = whole;
    // Both left corners change together, yet NaN never equals itself, so the check for straight
    // edges already refuses the strip.
    nan[0].position[0] = nan[1].position[0] = NAN;
    EXPECT_FALSE(CanvasWindowQuad::coversViewport(nan, mvp, view));
}

} // namespace
