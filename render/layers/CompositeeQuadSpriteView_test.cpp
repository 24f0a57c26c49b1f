// The quad-warp editor's arithmetic: zoom steps, the canvas-to-view mapping, the clamp and edge
// snap of a dragged corner and the selection box's scaling.
#include "render/layers/CompositeeQuadSpriteView.h"

#include "render/layers/CompositeeQuad.h"
#include "render/layers/tests/QuadTestDelegates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
using V = CompositeeQuadSpriteView;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectRect(const QRectF& got, const QRectF& want, const char* what)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}
} // namespace

TEST(CompositeeQuadSpriteViewMath, ZoomStepsOnTheHalfGrid)
{
    double z = 3.0;
    QList<double> out;
    for (int i = 0; i < 5; ++i) {
        z = std::max(1.0, V::zoomOutStep(z));
        out.append(z);
    }
    EXPECT_EQ(out, (QList<double>{2.5, 2.0, 1.5, 1.0, 1.0}));
    EXPECT_EQ(V::zoomInStep(1.0), 2.0);
    EXPECT_EQ(V::zoomInStep(2.0), 3.0);
    EXPECT_EQ(V::zoomInStep(2.5), 3.5);   // off the whole numbers it stays on the half grid

    const auto view = V::create();
    view->zoomOutUsed();
    EXPECT_EQ(view->zoomFactor(), 1.0);
    view->zoomInUsed();
    view->zoomInUsed();
    EXPECT_EQ(view->zoomFactor(), 3.0);
    EXPECT_TRUE(view->takeZoomNeedsPush());
    view->_setZoom(kNaN);
    EXPECT_EQ(view->zoomFactor(), 1.0);
    view->_setZoom(40.0);   // no upper limit
    EXPECT_EQ(view->zoomFactor(), 40.0);
}

TEST(CompositeeQuadSpriteViewMath, CanvasMapsIntoTheMiddleHalfOfTheViewWithYUp)
{
    // A 640 x 480 canvas in a 320 x 240 view: the shown area is 1280 x 960, a quarter scale.
    const QTransform t = V::transformForFrame(QSizeF(640, 480), QSizeF(320, 240));
    EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(80, 180));       // bottom-left of the canvas
    EXPECT_EQ(t.map(QPointF(640, 480)), QPointF(240, 60));   // top-right
    EXPECT_EQ(t.inverted().map(QPointF(160, 120)), QPointF(320, 240));
    // A wider view letterboxes: the canvas keeps its aspect ratio and stays centred.
    const QTransform w = V::transformForFrame(QSizeF(640, 480), QSizeF(640, 240));
    EXPECT_EQ(w.map(QPointF(320, 240)), QPointF(320, 120));
    EXPECT_DOUBLE_EQ(std::fabs(w.m11()), std::fabs(w.m22()));
    // No frame yet: canvas pixels as they are.
    EXPECT_TRUE(V::transformForFrame(QSizeF(640, 480), QSizeF()).isIdentity());
}

TEST(CompositeeQuadSpriteViewMath, DraggedHandleStopsAThirdBeyondTheCanvasAndSnapsToEdges)
{
    const QRectF k(100, 50, 200, 100);   // the canvas in view points
    // 35 % of the canvas size beyond each edge, the whole handle inside.
    expectRect(V::clampHandleRect(QRectF(-500, -500, 7, 7), k), QRectF(30, 15, 7, 7), "past the top-left");
    expectRect(V::clampHandleRect(QRectF(900, 900, 7, 7), k), QRectF(370 - 7, 185 - 7, 7, 7), "past the bottom-right");
    expectRect(V::clampHandleRect(QRectF(kNaN, kNaN, 7, 7), k), QRectF(30, 15, 7, 7), "NaN takes the bound");
    expectRect(V::clampHandleRect(QRectF(150, 80, 7, 7), k), QRectF(150, 80, 7, 7), "inside");

    // Centre within 4 points of an edge lands on it; farther stays.
    expectRect(V::edgeSnapHandleRect(QRectF(296.5 - 3.5 + 3, 80, 7, 7), k), QRectF(296.5, 80, 7, 7), "right edge");
    expectRect(V::edgeSnapHandleRect(QRectF(100 - 3.5 - 4, 50 - 3.5 + 2, 7, 7), k), QRectF(96.5, 46.5, 7, 7), "top-left corner");
    expectRect(V::edgeSnapHandleRect(QRectF(200, 100, 7, 7), k), QRectF(200, 100, 7, 7), "far from every edge");
    expectRect(V::edgeSnapHandleRect(QRectF(100 - 3.5 + 4.5, 100, 7, 7), k), QRectF(101, 100, 7, 7), "4.5 points off");
}

TEST(CompositeeQuadSpriteViewMath, SelectionBoxScaling)
{
    // Box (100, 100, 200, 100) in a 640 x 480 canvas, 1 view point per pixel unless the row says.
    const QRectF box(100, 100, 200, 100);
    const QSizeF canvas(640, 480);
    struct Case {
        const char* what;
        V::Corner corner;
        QPointF delta;   // view points, y up
        bool shift;
        QSizeF scale;
        QRectF want;
    };
    const Case cases[] = {
        {"top-right grows right and up", V::TopRight, {10, 5}, false, {1, 1}, {100, 100, 210, 105}},
        {"top-left grows left and up, right edge fixed", V::TopLeft, {-10, 5}, false, {1, 1}, {90, 100, 210, 105}},
        {"bottom-left grows left and down", V::BotLeft, {-10, -5}, false, {1, 1}, {90, 95, 210, 105}},
        {"bottom-right grows right and down", V::BotRight, {10, -5}, false, {1, 1}, {100, 95, 210, 105}},
        {"view points scale to pixels", V::TopRight, {10, 5}, false, {0.5, 0.5}, {100, 100, 220, 110}},
        {"towards the far corner stops at one view point", V::TopRight, {-500, -500}, false, {1, 1}, {100, 100, 1, 1}},
        {"at half scale one point is two pixels", V::BotLeft, {500, 500}, false, {0.5, 0.5}, {298, 198, 2, 2}},
        {"NaN movement takes the limit", V::TopRight, {kNaN, 0}, false, {1, 1}, {100, 100, 1, 100}},
        {"left edge within 4 points of 0 snaps", V::TopLeft, {-97, 0}, false, {1, 1}, {0, 100, 300, 100}},
        {"right edge snaps to the canvas width", V::BotRight, {338, 0}, false, {1, 1}, {100, 100, 540, 100}},
        {"bottom edge snaps to 0", V::BotLeft, {0, -97}, false, {1, 1}, {100, 0, 200, 200}},
        {"top edge snaps to the height", V::TopRight, {0, 277}, false, {1, 1}, {100, 100, 200, 380}},
        {"snap distance is 4 view points in pixels", V::TopLeft, {-46, 0}, false, {0.5, 0.5}, {0, 100, 300, 100}},
        {"5 points off does not snap", V::TopLeft, {-95, 0}, false, {1, 1}, {5, 100, 295, 100}},
        {"shift: sideways scales both sides", V::TopRight, {20, 0}, true, {1, 1}, {100, 100, 220, 110}},
        {"shift: straight up changes nothing", V::TopRight, {0, 30}, true, {1, 1}, {100, 100, 200, 100}},
        {"shift: bottom-left keeps the top-right corner", V::BotLeft, {-20, 0}, true, {1, 1}, {80, 90, 220, 110}},
        {"shift: never snaps", V::TopLeft, {-97, 0}, true, {1, 1}, {3, 100, 297, 148.5}},
        {"shift: too small a result changes nothing", V::TopRight, {-199.5, 0}, true, {1, 1}, {100, 100, 200, 100}},
    };
    for (const Case& c : cases)
        expectRect(V::resizedBox(box, c.corner, c.delta, c.scale, c.shift, canvas), c.want, c.what);
}

TEST(CompositeeQuadSpriteViewMath, ShiftScalingKeepsAnAwkwardRatio)
{
    // The width-driven size of this box rounds off its exact ratio: a strict comparison would take
    // the height-driven size instead, and sideways movement would do nothing.
    const QRectF box(0, 0, 433.5, 138.8);
    const QRectF n = V::resizedBox(box, V::TopRight, QPointF(44.5, 0), QSizeF(0.37, 0.37), true, QSizeF(640, 480));
    EXPECT_GT(n.width(), box.width());
    EXPECT_NEAR(n.width() / n.height(), box.width() / box.height(), 1e-9);
}

TEST(CompositeeQuadSpriteViewMath, ResetPutsTheQuadOntoTheWholeSurface)
{
    const auto view = V::create();
    const auto quad = CompositeeQuad::create();
    const auto d = std::make_shared<RecordingQuadDelegate>();
    quad->setDelegate(d);
    view->setCompQuad(quad);
    view->setLastCanvasSize(QSizeF(800, 600));
    view->setLastCanvasSize(QSizeF(kNaN, 600));   // ignored
    view->resetButtonUsed();
    EXPECT_EQ(quad->vertexArray(), (std::array<float, 8>{0, 0, 800, 0, 800, 600, 0, 600}));
    EXPECT_EQ(d->updated, 1);
    view->prepareToBeDeleted();
    view->resetButtonUsed();
    EXPECT_EQ(d->updated, 1);
}
