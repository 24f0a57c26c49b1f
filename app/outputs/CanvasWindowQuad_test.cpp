#include "app/outputs/CanvasWindowQuad.h"

#include <gtest/gtest.h>

namespace {

// Where a y-up pixel position lands in clip space under a column-major matrix.
QPointF clip(const std::array<float, 16>& m, double x, double y)
{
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
    EXPECT_EQ(CanvasWindowQuad::textureSourceRect(QRectF(0, 100, 50, 20), 720, false), QRectF(0, 600, 50, 20));
    EXPECT_EQ(CanvasWindowQuad::textureSourceRect(QRectF(0, 100, 50, 20), 720, true), QRectF(0, 100, 50, 20));
}

TEST(CanvasWindowQuad, DestinationIsTheWindowRectForModeMinusOneElseTheFit)
{
    const QRectF src(0, 0, 1280, 720);
    const QSizeF view(640, 480);
    EXPECT_EQ(CanvasWindowQuad::destinationRect(src, view, -1, QRectF(3, 4, 5, 6)), QRectF(3, 4, 5, 6));
    EXPECT_EQ(CanvasWindowQuad::destinationRect(src, view, 0, {}), QRectF(0, 60, 640, 360));    // fit
    EXPECT_EQ(CanvasWindowQuad::destinationRect(src, view, 2, {}), QRectF(0, 0, 640, 480));     // stretch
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
        EXPECT_EQ(QPointF(s[0].texCoord[0], s[0].texCoord[1]), c.topLeftVertexTexel) << c.flipH << c.flipV;
        // Opposite corners always get opposite texels.
        EXPECT_EQ(QPointF(s[3].texCoord[0], s[3].texCoord[1]), QPointF(8, 4) - c.topLeftVertexTexel);
    }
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
    for (const auto& c : cases) {
        const auto s = CanvasWindowQuad::opacityStrip(QSizeF(64, 32), c.opacity);
        EXPECT_FLOAT_EQ(s[0].color[3], c.alpha) << c.opacity;
        EXPECT_EQ(s[0].texSwitch, 255);
        EXPECT_EQ(QPointF(s[2].position[0], s[2].position[1]), QPointF(64, 32));
    }
}

} // namespace
