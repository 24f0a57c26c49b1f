/*
 * Checks how a vertex and its quad respond when the selection changes or is moved through the
 * selection list that all vertices share. The tests select vertices directly, by quad index or a
 * whole quad at a time, then read the outcome from the list, the points and the counts kept by
 * recording delegates. Because the list spans quads, several tests use a second vertex or quad to
 * show where an action's effect ends. An inspector has to be registered before anything is
 * selected.
 */
#include "render/layers/panels/CompositeeQuadVertexInsp.h"

#include "platform/basics/MutLockArray.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "render/layers/tests/QuadTestDelegates.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The vertices' class-level inspection through the one vertex inspector the panels register.
class CompositeeQuadVertexInspectorTest : public ::testing::Test {
protected:
    void SetUp() override { CompositeeQuadVertexInspector::registerInstance(); }
    // The selection is class-level state and would otherwise carry over into the next test.
    void TearDown() override { CompositeeQuadVertex::uninspectAll(); }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST_F(CompositeeQuadVertexInspectorTest, InspectionTellsTheDelegateAndTheInspector)
{
    const auto delegate = std::make_shared<RecordingVertexDelegate>();
    const auto vertex = CompositeeQuadVertex::createWithPoint(QPointF(5, 6), nullptr);
    vertex->setDelegate(delegate);
    const auto other = CompositeeQuadVertex::create();
    CompositeeQuadVertex::inspectThisObject(vertex);
    EXPECT_TRUE(vertex->inspected());
    EXPECT_EQ(delegate->inspectChanges, 1);
    // Uses up any refresh request left by the selection itself, so the one read below comes from
    // setPoint.
    CompositeeQuadVertex::takeInspectorNeedsRefresh();
    vertex->setPoint(QPointF(1, 1), false);
    EXPECT_TRUE(CompositeeQuadVertex::takeInspectorNeedsRefresh());

    CompositeeQuadVertex::inspectThisObjectToo(other);
    EXPECT_EQ(CompositeeQuadVertex::inspectedObjects(), (QList<std::shared_ptr<CompositeeQuadVertex>>{vertex, other}));
    CompositeeQuadVertex::inspectThisObject(other);   // alone again
    EXPECT_FALSE(vertex->inspected());
    // One change for being selected and one for being dropped; adding the other vertex in between
    // did not count.
    EXPECT_EQ(delegate->inspectChanges, 2);
    EXPECT_EQ(CompositeeQuadVertex::firstInspectedObject(), other);
}

TEST_F(CompositeeQuadVertexInspectorTest, EachQuadHearsOncePerMove)
{
    auto a = CompositeeQuad::create();
    auto b = CompositeeQuad::create();
    auto da = std::make_shared<RecordingQuadDelegate>();
    auto db = std::make_shared<RecordingQuadDelegate>();
    a->setDelegate(da);
    b->setDelegate(db);
    a->setRectMode(true);
    a->setRect(QRectF(0, 0, 100, 100));
    CompositeeQuadVertex::inspectThisObject(a->allocSafelyGetTopLeft());
    CompositeeQuadVertex::inspectThisObjectToo(a->allocSafelyGetTopRight());
    CompositeeQuadVertex::inspectThisObjectToo(a->allocSafelyGetBotLeft());
    // Three corners of one quad and one of the other, so a count of 1 for each shows reporting per
    // quad, not per vertex.
    CompositeeQuadVertex::inspectThisObjectToo(b->allocSafelyGetBotRight());

    CompositeeQuadVertex::moveInspectedVertices(QPointF(10, -5));
    EXPECT_EQ(da->updated, 1);
    EXPECT_EQ(db->updated, 1);
    // (100, 100) plus (10, -5): the offset lands once, even with rect mode on and neighbouring
    // corners moving too.
    EXPECT_EQ(a->allocSafelyGetTopRight()->point(), QPointF(110, 95));
    // This quad was not touched before the move, so its bottom right started at (590, 0).
    EXPECT_EQ(b->allocSafelyGetBotRight()->point(), QPointF(600, -5));
    // One NaN coordinate is enough for the move to go unreported.
    CompositeeQuadVertex::moveInspectedVertices(QPointF(kNaN, 0));
    EXPECT_EQ(da->updated, 1);
    CompositeeQuadVertex::uninspectAll();
}

TEST_F(CompositeeQuadVertexInspectorTest, InspectionByIndexAndSelectedList)
{
    const auto delegate = std::make_shared<RecordingQuadDelegate>();
    const auto quad = CompositeeQuad::create();
    quad->setDelegate(delegate);
    quad->inspectVertexAtIndex(2);
    EXPECT_EQ(CompositeeQuadVertex::firstInspectedObject(), quad->allocSafelyGetTopRight());
    EXPECT_EQ(quad->inspectedVerticesCount(), 1);
    EXPECT_GE(delegate->redraws, 1);

    quad->inspectAllVertices();
    EXPECT_EQ(quad->inspectedVerticesCount(), 4);
    MutLockArray<std::shared_ptr<CompositeeQuadVertex>> selected;
    quad->_pushSelectedVerticesToArray(&selected);
    // The size is asserted first because indexing a shorter list would be out of range.
    const auto list = selected.lockCreateArrayCopy();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], quad->allocSafelyGetTopLeft());
    EXPECT_EQ(list[3], quad->allocSafelyGetBotRight());

    // Index 0 of another quad leaves this quad's inspection alone.
    const auto other = CompositeeQuad::create();
    other->inspectVertexAtIndex(0);
    EXPECT_EQ(quad->inspectedVerticesCount(), 4);
    // An index below the range clears the four selected corners; one above it, tried next, adds
    // none.
    quad->inspectVertexAtIndex(-1);
    EXPECT_EQ(quad->inspectedVerticesCount(), 0);
    quad->inspectVertexAtIndex(9);
    EXPECT_EQ(quad->inspectedVerticesCount(), 0);
}
