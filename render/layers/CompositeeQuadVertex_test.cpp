/*
 * Checks a single vertex through its public calls: which changes reach the delegate, how receivers
 * move it, what a snapshot keeps and what teardown shuts off. Most tests start from a vertex at
 * (5, 6) without a quad and compare its point with the number of updates counted by a recording
 * delegate. Inspection state is class-wide, so it is cleared after each test.
 */
#include "render/layers/CompositeeQuadVertex.h"

#include "control/routing/FloatNodeReceiver.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/tests/QuadTestDelegates.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class CompositeeQuadVertexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vertex = CompositeeQuadVertex::createWithPoint(QPointF(5, 6), nullptr);
        vertex->setDelegate(delegate);
    }
    void TearDown() override { CompositeeQuadVertex::uninspectAll(); }

    // The vertex holds its delegate weakly, so this member is what keeps the recorder alive during
    // a test.
    std::shared_ptr<RecordingVertexDelegate> delegate = std::make_shared<RecordingVertexDelegate>();
    std::shared_ptr<CompositeeQuadVertex> vertex;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST_F(CompositeeQuadVertexTest, OnlyAChangeWithOutputReachesTheDelegate)
{
    // Takes any request left over from earlier, so that the last check sees only what this test
    // caused.
    CompositeeQuadVertex::takeInspectorNeedsRefresh();
    vertex->setPoint(QPointF(5, 6));
    EXPECT_EQ(delegate->updated, 0);
    vertex->setPoint(QPointF(7, 6), false);
    EXPECT_EQ(delegate->updated, 0);
    vertex->setPoint(QPointF(8, 6));
    EXPECT_EQ(delegate->updated, 1);
    // The point is already (8, 6), so neither call is a change and the count stays at 1.
    vertex->setPointX(8);
    vertex->setPointY(6);
    EXPECT_EQ(delegate->updated, 1);
    vertex->setPointY(9);
    EXPECT_EQ(delegate->updated, 2);
    EXPECT_EQ(vertex->point(), QPointF(8, 9));
    EXPECT_FALSE(CompositeeQuadVertex::takeInspectorNeedsRefresh());   // not inspected
}

TEST_F(CompositeeQuadVertexTest, NonFiniteCoordinatesAreDropped)
{
    // The second round matters because NaN never equals itself: had one been stored, the next call
    // would count as a change again.
    for (int i = 0; i < 2; ++i) {
        vertex->setPointX(kNaN);
        vertex->setPointY(std::numeric_limits<double>::infinity());
        vertex->setPoint(QPointF(kNaN, 1));
    }
    EXPECT_EQ(vertex->point(), QPointF(5, 6));
    EXPECT_EQ(delegate->updated, 0);
    vertex->floatReceiverValueReceived(vertex->xRcvr().get(), kNaN);
    EXPECT_EQ(vertex->point(), QPointF(5, 6));
}

TEST_F(CompositeeQuadVertexTest, EachReceiverMovesItsOwnCoordinate)
{
    vertex->floatReceiverValueReceived(vertex->xRcvr().get(), 40);
    EXPECT_EQ(vertex->point(), QPointF(40, 6));
    vertex->floatReceiverValueReceived(vertex->yRcvr().get(), 70);
    EXPECT_EQ(vertex->point(), QPointF(40, 70));
    // A receiver the vertex does not own matches neither address, so its value is dropped and the
    // count stays at 2.
    const auto stranger = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    vertex->floatReceiverValueReceived(stranger.get(), 1);
    EXPECT_EQ(vertex->point(), QPointF(40, 70));
    EXPECT_EQ(delegate->updated, 2);
}

TEST_F(CompositeeQuadVertexTest, ReceiverRangeIsTheLayersSurfaceOnlyUnderAController)
{
    auto quad = CompositeeQuad::create();
    auto owner = std::make_shared<RecordingQuadDelegate>();
    quad->setDelegate(owner);
    const auto v = quad->allocSafelyGetTopLeft();
    struct Case {
        bool controller;
        std::optional<QSizeF> surface;
        double maxX, maxY;
    } cases[] = {
        {false, QSizeF(1920, 1080), 1.0, 1.0},   // not a composition controller
        {true, std::nullopt, 1.0, 1.0},          // a controller without a layer
        {true, QSizeF(960, 540), 960.0, 540.0},  // a layer (its group's or the canvas's size)
    };
    // The delegate is altered between rounds while the vertex stays the same, which also shows
    // that the range is not remembered from an earlier call.
    for (const Case& c : cases) {
        owner->controller = c.controller;
        owner->surface = c.surface;
        EXPECT_DOUBLE_EQ(v->maxEnvForRxr(v->xRcvr().get()), c.maxX);
        EXPECT_DOUBLE_EQ(v->maxEnvForRxr(v->yRcvr().get()), c.maxY);
        EXPECT_DOUBLE_EQ(v->minEnvForRxr(v->xRcvr().get()), 0.0);
    }
    EXPECT_DOUBLE_EQ(vertex->maxEnvForRxr(vertex->xRcvr().get()), 1.0);   // no quad at all
}

TEST_F(CompositeeQuadVertexTest, SnapshotHoldsReceiversOnlyWhenChanged)
{
    EXPECT_EQ(vertex->createSnapshot(), (QVariantMap{{"pt", "{5, 6}"}}));
    vertex->setPoint(QPointF(50.5, -480));
    // One inverted flag is enough to take the y receiver out of its default state, so only its key
    // appears.
    vertex->yRcvr()->setInvertFlag(true);
    const QVariantMap snap = vertex->createSnapshot();
    EXPECT_EQ(snap.value("pt").toString(), QStringLiteral("{50.5, -480}"));
    EXPECT_FALSE(snap.contains("xRcvr"));
    EXPECT_TRUE(snap.contains("yRcvr"));

    const auto other = CompositeeQuadVertex::create();
    other->loadSnapshot(snap);
    // Comparing whole snapshots covers the point and the receiver settings at once.
    EXPECT_EQ(other->createSnapshot(), snap);

    // Only "pt": both receivers back to their defaults. No "pt": the point stays.
    other->loadSnapshot(QVariantMap{{"pt", "{1, 2}"}});
    EXPECT_EQ(other->createSnapshot(), (QVariantMap{{"pt", "{1, 2}"}}));
    // These fail in different ways: no value at all, a missing second number, a number that is not
    // finite, and text without braces.
    for (const QVariant& bad : {QVariant(), QVariant("{1, }"), QVariant("{nan, 3}"), QVariant(12)})
        other->loadSnapshot(QVariantMap{{"pt", bad}});
    EXPECT_EQ(other->point(), QPointF(1, 2));
}

TEST_F(CompositeeQuadVertexTest, ResetKeepsThePointAndTakesReceiversAsPixels)
{
    vertex->xRcvr()->setInvertFlag(true);
    vertex->resetToDefault();
    EXPECT_FALSE(vertex->xRcvr()->enabled());
    EXPECT_FALSE(vertex->xRcvr()->scaleFlag());
    EXPECT_FALSE(vertex->xRcvr()->normalizedFlag());
    EXPECT_FALSE(vertex->yRcvr()->useNumFX());
    EXPECT_EQ(vertex->point(), QPointF(5, 6));
}

TEST_F(CompositeeQuadVertexTest, DeletedVertexIgnoresEverything)
{
    vertex->xRcvr()->setEnabled(true);
    vertex->prepareToBeDeleted();
    vertex->setPoint(QPointF(1, 1));
    vertex->nudgeUp();
    // The vertex keeps its receivers after teardown, so this passes a matching address and it is
    // the deleted guard that stops the value.
    vertex->floatReceiverValueReceived(vertex->xRcvr().get(), 3);
    vertex->loadSnapshot(QVariantMap{{"pt", "{9, 9}"}});
    EXPECT_EQ(vertex->point(), QPointF(5, 6));
    EXPECT_EQ(delegate->updated, 0);
    EXPECT_TRUE(vertex->createSnapshot().isEmpty());
    EXPECT_EQ(vertex->delegate(), nullptr);
    // The earlier null came from teardown clearing the link; this shows that a new delegate is
    // refused as well.
    vertex->setDelegate(delegate);
    EXPECT_EQ(vertex->delegate(), nullptr);
}

TEST_F(CompositeeQuadVertexTest, NudgesMoveOnePixel)
{
    vertex->nudgeUp();
    vertex->nudgeRight();
    vertex->nudgeRight();
    vertex->nudgeDown();
    vertex->nudgeDown();
    vertex->nudgeLeft();
    // From (5, 6), y goes 7, 6, 5 and x goes 6, 7, 6. Each step is a change with output, hence six
    // updates although some positions repeat.
    EXPECT_EQ(vertex->point(), QPointF(6, 5));
    EXPECT_EQ(delegate->updated, 6);
}
