/*
 * Checks the quad built from four vertices: corner order, rectangle and free movement,
 * dictionaries, snapshots and teardown, then the free functions for the homography and the drawing
 * colours. Corner moves go in through the vertices or the quad's setters and are read back as one
 * flat array, while a recording delegate counts the updates. That array runs bottom left, bottom
 * right, top right, top left, with x before y, and the expected values below depend on this order.
 */
#include "render/layers/CompositeeQuad.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/basics/MutLockArray.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "render/layers/tests/QuadTestDelegates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CompositeeQuadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quad = CompositeeQuad::create();
        quad->setDelegate(delegate);
    }
    void TearDown() override { CompositeeQuadVertex::uninspectAll(); }

    std::array<float, 8> vertices() const { return quad->vertexArray(); }

    std::shared_ptr<RecordingQuadDelegate> delegate = std::make_shared<RecordingQuadDelegate>();
    std::shared_ptr<CompositeeQuad> quad;
};

// Maps (x, y) through a column-major 4 x 4 matrix with the perspective divide.
QPointF mapped(const std::array<float, 16>& m, const QPointF& p)
{
    // Column-major means m[column * 4 + row], so m[4] is row 0 of column 1 and m[12], m[13] hold
    // the translation. The z row is left out because the points lie in a plane.
    const double x = m[0] * p.x() + m[4] * p.y() + m[12];
    const double y = m[1] * p.x() + m[5] * p.y() + m[13];
    const double w = m[3] * p.x() + m[7] * p.y() + m[15];
    return {x / w, y / w};
}

} // namespace

TEST_F(CompositeeQuadTest, NewQuadHasTheDefaultCornersInVertexOrder)
{
    EXPECT_EQ(vertices(), (std::array<float, 8>{0, 50, 590, 0, 640, 430, 50, 480}));
    EXPECT_EQ(quad->allocSafelyGetTopLeft()->vertexName(), QStringLiteral("Top Left"));
    EXPECT_EQ(quad->allocSafelyGetBotRight()->vertexName(), QStringLiteral("Bottom Right"));
    EXPECT_EQ(quad->allocSafelyGetTopRight()->compositeeQuad(), quad);
}

TEST_F(CompositeeQuadTest, SetRectNormalisesAndTellsNobody)
{
    // The negative width runs left from x = 300, so the normalised rectangle spans x 200 to 300
    // and y 10 to 60.
    quad->setRect(QRectF(300, 10, -100, 50));
    EXPECT_EQ(vertices(), (std::array<float, 8>{200, 10, 300, 10, 300, 60, 200, 60}));
    EXPECT_EQ(delegate->updated, 0);
    quad->setRect(QRectF(0, 0, std::nan(""), 5));   // ignored
    EXPECT_EQ(vertices(), (std::array<float, 8>{200, 10, 300, 10, 300, 60, 200, 60}));
}

TEST_F(CompositeeQuadTest, RectModeMovesTheNeighboursOnce)
{
    struct Case {
        const char* corner;
        // Each move drags the two corners that share an edge with the moved one. Top left to (10,
        // 90) takes bottom left to x = 10 and top right to y = 90; bottom right, diagonally
        // opposite, stays at (100, 0).
        QPointF to;
        std::array<float, 8> expected;   // after setRect(0, 0, 100, 100) and the move
    } cases[] = {
        {"tl", {10, 90}, {10, 0, 100, 0, 100, 90, 10, 90}},
        {"tr", {80, 70}, {0, 0, 80, 0, 80, 70, 0, 70}},
        {"bl", {20, 30}, {20, 30, 100, 30, 100, 100, 20, 100}},
        {"br", {60, 40}, {0, 40, 60, 40, 60, 100, 0, 100}},
    };
    quad->setRectMode(true);
    for (const Case& c : cases) {
        quad->setRect(QRectF(0, 0, 100, 100));
        // Clears the count of the previous case; setRect itself adds nothing to it.
        delegate->updated = 0;
        const QString k = QString::fromLatin1(c.corner);
        const auto v = k == "tl" ? quad->allocSafelyGetTopLeft() : k == "tr" ? quad->allocSafelyGetTopRight()
                     : k == "bl" ? quad->allocSafelyGetBotLeft() : quad->allocSafelyGetBotRight();
        v->setPoint(c.to);
        EXPECT_EQ(vertices(), c.expected) << c.corner;
        // Three corners change, yet the delegate hears of it once: moving the neighbours must not
        // report again.
        EXPECT_EQ(delegate->updated, 1) << c.corner;
    }
}

TEST_F(CompositeeQuadTest, FreeModeMovesOnlyTheCorner)
{
    quad->allocSafelyGetTopLeft()->setPoint(QPointF(10, 90));
    EXPECT_EQ(vertices(), (std::array<float, 8>{0, 50, 590, 0, 640, 430, 10, 90}));
    EXPECT_EQ(delegate->updated, 1);
}

TEST_F(CompositeeQuadTest, BoundingRectCoversTheCornerPixels)
{
    quad->setRect(QRectF(0, 0, 10, 10));
    // Corners at 0 and 10 both count as covered pixels, which makes 11 in each direction.
    EXPECT_EQ(quad->calculateBoundingRect(), QRectF(0, 0, 11, 11));
}

TEST_F(CompositeeQuadTest, VerticesNeedAllFourEntries)
{
    const QVariantMap three{{"tl", "{1, 2}"}, {"tr", "{3, 4}"}, {"bl", "{5, 6}"}};
    quad->setVertices(three);
    EXPECT_EQ(vertices(), (std::array<float, 8>{0, 50, 590, 0, 640, 430, 50, 480}));
    EXPECT_EQ(delegate->updated, 0);

    QVariantMap bad = three;
    // All four keys are present now, so it is the unreadable corner that makes the quad refuse the
    // set.
    bad.insert("br", "{nan, 8}");
    quad->setVertices(bad);
    EXPECT_EQ(delegate->updated, 0);

    QVariantMap four = three;
    four.insert("br", "{7, 8}");
    quad->setVertices(four);
    EXPECT_EQ(vertices(), (std::array<float, 8>{5, 6, 7, 8, 3, 4, 1, 2}));
    // Four corners change in one call and give a single update.
    EXPECT_EQ(delegate->updated, 1);
    EXPECT_EQ(quad->vertices(), four);
}

TEST_F(CompositeeQuadTest, SnapshotRoundTripAndMissingCornerResets)
{
    quad->setRect(QRectF(10, 20, 30, 40));
    const auto br = quad->allocSafelyGetBotRight();
    br->xRcvr()->setInvertFlag(true);   // not default: its receiver goes into the snapshot
    const QVariantMap snap = quad->createSnapshot();
    EXPECT_EQ(snap.keys(), (QStringList{"bl", "br", "tl", "tr"}));
    EXPECT_TRUE(snap.value("br").toMap().contains("xRcvr"));

    const auto other = CompositeeQuad::create();
    other->loadSnapshot(snap);
    EXPECT_EQ(other->vertexArray(), quad->vertexArray());
    EXPECT_EQ(other->createSnapshot(), snap);

    QVariantMap noBR = snap;
    noBR.remove("br");
    // Here the whole corner is missing, so its vertex is reset and scaling goes off. The other
    // corners are present without receiver keys, so their receivers return to their own defaults,
    // where scaling is on.
    other->loadSnapshot(noBR);
    EXPECT_FALSE(other->allocSafelyGetBotRight()->xRcvr()->scaleFlag());   // the corner's reset: pixels as they are
    EXPECT_FALSE(other->allocSafelyGetBotRight()->xRcvr()->normalizedFlag());
    EXPECT_TRUE(other->allocSafelyGetTopLeft()->xRcvr()->scaleFlag());     // the others loaded their defaults
    // Left by the first load: the rectangle at (10, 20) sized 30 x 40 has its bottom right corner
    // at (40, 20).
    EXPECT_EQ(other->allocSafelyGetBotRight()->point(), QPointF(40, 20));   // the point stays
}

TEST_F(CompositeeQuadTest, NothingAfterTeardown)
{
    quad->prepareToBeDeleted();
    // Filled with ones so that an untouched array can be told from one overwritten with zeros or
    // corners.
    float v[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    quad->copyVerticesToArray(v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(quad->calculateBoundingRect(), QRectF());
    EXPECT_TRUE(quad->createSnapshot().isEmpty());
    quad->bangDelegate();
    EXPECT_EQ(delegate->updated, 0);
    // The getter still returns a vertex after teardown, so holders have to ask deleted() and not
    // test for null.
    EXPECT_TRUE(quad->allocSafelyGetTopLeft()->deleted());
}

TEST(CompositeeQuadHomography, MapsEachSourceCornerOntoItsDestination)
{
    // Listed in the same corner order as the vertex array; source and destination are paired by
    // index, so both have to use it.
    const std::array<QPointF, 4> unit{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
    const std::array<QPointF, 4> cases[] = {
        {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)},          // identity
        {QPointF(10, 20), QPointF(110, 20), QPointF(110, 70), QPointF(10, 70)},   // scale and move
        {QPointF(0, 50), QPointF(590, 0), QPointF(640, 430), QPointF(50, 480)},   // the default quad
        {QPointF(0, 1), QPointF(1, 1), QPointF(1, 0), QPointF(0, 0)},          // flipped: w stays positive
    };
    for (const auto& dst : cases) {
        const auto m = CompositeeQuadHomography(unit, dst);
        for (int i = 0; i < 4; ++i) {
            const QPointF p = mapped(m, unit[i]);
            // The matrix holds floats, whose spacing near 640 is about 0.00006, so the tolerance
            // leaves room for rounding in the solution.
            EXPECT_NEAR(p.x(), dst[i].x(), 1e-3) << i;
            EXPECT_NEAR(p.y(), dst[i].y(), 1e-3) << i;
        }
        // Checked apart from the mapping because a matrix and its negative give the same points
        // after the divide; only the sign of w tells them apart.
        EXPECT_GT(m[3] * unit[0].x() + m[7] * unit[0].y() + m[15], 0.0f);
    }
}

TEST(CompositeeQuadHomography, EliminationSkipsAZeroPivotColumn)
{
    // x0 never appears: its column is skipped and it reads 0; x1 = 3, x2 = 2.
    double a[3 * 4] = {0, 1, 0, 3, 0, 0, 2, 4, 0, 1, 1, 5};
    // Three rows of four numbers, the last being the right-hand side: x1 = 3, 2 * x2 = 4 and x1 +
    // x2 = 5. The solution for unknown i is read from the last column of row i.
    CompositeeQuadGaussianElimination(a, 3);
    EXPECT_DOUBLE_EQ(a[1 * 4 + 3], 3.0);
    EXPECT_DOUBLE_EQ(a[2 * 4 + 3], 2.0);
    EXPECT_FLOAT_EQ(CompositeeQuadDistance(QPointF(0, 0), QPointF(3, 4)), 5.0f);
}

TEST(CompositeeQuadColors, DictionaryHasEveryKeyTheDrawingReads)
{
    const QVariantMap dict = CompositeeQuad::_compQuadColorDict();
    for (const char* key : {"vertexColor", "inspVertexColor", "overQuadColor", "outputVertexColor",
                            "outputInspVertexColor", "outputOverQuadColor"})
        EXPECT_TRUE(dict.value(QString::fromLatin1(key)).value<QColor>().isValid()) << key;
    // ASSERT ends the test on null, before the next line dereferences the manager.
    ASSERT_NE(CompositeeQuad::_compQuadColorManager(), nullptr);
    EXPECT_EQ(CompositeeQuad::_compQuadColorManager()->outputVertexColor(), dict.value("outputVertexColor").value<QColor>());
}
