// The quad-warp editor driven through its sprites as the widget drives them: selection by click,
// shift-click, quad body and rubber band, corner drags with clamping and snapping, nudges and the
// selection box. The selection is the one vertex inspector's, registered as the panels do.
#include "render/layers/CompositeeQuadSpriteView.h"

#include "render/layers/CompositeeQuad.h"
#include "render/layers/panels/CompositeeQuadVertexInsp.h"
#include "render/layers/tests/QuadTestDelegates.h"

#include <gtest/gtest.h>

namespace {

// A 640 x 480 canvas in a 320 x 240 view: view = (80 + x / 4, 180 - y / 4).
class QuadEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        CompositeeQuadVertexInspector::registerInstance();
        CompositeeQuadVertex::uninspectAll();
        CompositeeQuadSpriteView::setCommandFlag(false);
        view = CompositeeQuadSpriteView::create();
        view->setModifierSource([this] { return held; });
        quad = CompositeeQuad::create();
        quad->setDelegate(delegate);
        view->setCompQuad(quad);
        view->setLastCanvasSize(QSizeF(640, 480));
        layout();
    }
    void TearDown() override
    {
        CompositeeQuadVertex::uninspectAll();
        view->prepareToBeDeleted();
    }
    void layout() { view->updateSprites(QSizeF(320, 240)); }
    static QPointF at(const QPointF& canvas) { return QPointF(80 + canvas.x() / 4, 180 - canvas.y() / 4); }
    QPointF handle(const std::shared_ptr<CompositeeQuadVertex>& v) const { return at(v->point()); }
    void click(const QPointF& p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        view->spriteManager()->localMouseDown(p, m);
        view->spriteManager()->localMouseUp(p);
        layout();
    }
    void drag(const QPointF& from, const QList<QPointF>& steps, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        view->spriteManager()->localMouseDown(from, m);
        for (const QPointF& s : steps)
            view->spriteManager()->localMouseDragged(s);
        view->spriteManager()->localMouseUp(steps.isEmpty() ? from : steps.last());
        layout();
    }
    QList<std::shared_ptr<CompositeeQuadVertex>> selected() const { return CompositeeQuadVertex::inspectedObjects(); }
    std::shared_ptr<CompositeeQuadVertex> tl() const { return quad->allocSafelyGetTopLeft(); }
    std::shared_ptr<CompositeeQuadVertex> tr() const { return quad->allocSafelyGetTopRight(); }
    std::shared_ptr<CompositeeQuadVertex> bl() const { return quad->allocSafelyGetBotLeft(); }
    std::shared_ptr<CompositeeQuadVertex> br() const { return quad->allocSafelyGetBotRight(); }
    qsizetype spriteCount() const { return view->spriteManager()->spriteArrayCopy().size(); }

    Qt::KeyboardModifiers held = Qt::NoModifier;
    std::shared_ptr<RecordingQuadDelegate> delegate = std::make_shared<RecordingQuadDelegate>();
    std::shared_ptr<CompositeeQuad> quad;
    std::shared_ptr<CompositeeQuadSpriteView> view;
};

using VertexList = QList<std::shared_ptr<CompositeeQuadVertex>>;

} // namespace

TEST_F(QuadEditor, ClicksSelectCornersAndTheQuadBody)
{
    click(handle(tl()));
    EXPECT_EQ(selected(), VertexList{tl()});
    click(handle(br()), Qt::ShiftModifier);
    EXPECT_EQ(selected(), (VertexList{tl(), br()}));
    click(handle(tr()));   // a plain click on another corner selects it alone
    EXPECT_EQ(selected(), VertexList{tr()});
    click(at(QPointF(320, 240)));   // inside the quad: all four
    EXPECT_EQ(selected().size(), 4);
    click(at(QPointF(320, 240)), Qt::ShiftModifier);   // all four selected: shift deselects them
    EXPECT_TRUE(selected().isEmpty());
    click(handle(bl()));
    click(at(QPointF(320, 240)), Qt::ShiftModifier);   // not all: shift adds the rest
    EXPECT_EQ(selected().size(), 4);
    click(QPointF(5, 5));   // the background deselects everything
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(QuadEditor, ShiftClickOnASelectedCornerDeselectsAndEndsTheGesture)
{
    click(handle(tl()));
    const QPointF before = tl()->point();
    drag(handle(tl()), {handle(tl()) + QPointF(20, 20), handle(tl()) + QPointF(40, 40)}, Qt::ShiftModifier);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(tl()->point(), before);
}

TEST_F(QuadEditor, DragMovesEverySelectedCornerByThePointersMovementInPixels)
{
    click(handle(tl()));
    click(handle(tr()), Qt::ShiftModifier);
    const QPointF a = tl()->point(), b = tr()->point();
    const int heard = delegate->updated;
    drag(handle(tl()), {handle(tl()) + QPointF(10, 5), handle(tl()) + QPointF(20, 10)});
    EXPECT_EQ(tl()->point(), a + QPointF(80, -40));   // 4 pixels per point, y up
    EXPECT_EQ(tr()->point(), b + QPointF(80, -40));
    EXPECT_EQ(delegate->updated - heard, 2);   // once per drag event, not once per corner
}

TEST_F(QuadEditor, DragIsClampedBeyondTheCanvasAndSnapsUnlessCommandIsHeld)
{
    click(handle(bl()));
    // Far to the lower left: the handle stops 35 % of the canvas beyond its edges.
    drag(handle(bl()), {QPointF(-400, 600)});
    EXPECT_EQ(bl()->point(), QPointF(-0.35 * 640 + 14, -0.35 * 480 + 14));   // the handle's half, 3.5 points
    // Within 4 points of the canvas's left edge and bottom: onto them.
    quad->allocSafelyGetBotLeft()->setPoint(QPointF(40, 40));
    layout();
    drag(handle(bl()), {handle(bl()) + QPointF(-8, 8)});
    EXPECT_EQ(bl()->point(), QPointF(0, 0));
    // With Command (Ctrl) the same drag lands where the pointer says.
    quad->allocSafelyGetBotLeft()->setPoint(QPointF(40, 40));
    layout();
    held = Qt::ControlModifier;
    drag(handle(bl()), {handle(bl()) + QPointF(-8, 8)});
    EXPECT_EQ(bl()->point(), QPointF(8, 8));
}

TEST_F(QuadEditor, DraggedCornerSnapsOntoAnUnselectedCornerOnly)
{
    // Handles 10 points apart.
    tr()->setPoint(QPointF(400, 300));
    tl()->setPoint(QPointF(360, 300));
    layout();
    click(handle(tl()));
    drag(handle(tl()), {handle(tl()) + QPointF(7, 1)});   // within 4 points of the top-right handle
    EXPECT_EQ(tl()->point(), tr()->point());

    tl()->setPoint(QPointF(360, 300));
    layout();
    click(handle(tl()));
    click(handle(tr()), Qt::ShiftModifier);   // both selected: no snapping to each other
    drag(handle(tl()), {handle(tl()) + QPointF(7, 0)});
    EXPECT_EQ(tl()->point(), QPointF(388, 300));
    EXPECT_EQ(tr()->point(), QPointF(428, 300));
}

TEST_F(QuadEditor, RubberBandSelectsWhatItTouchesAndShiftToggles)
{
    const auto other = CompositeeQuad::create();
    CompositeeQuadVertex::inspectThisObject(other->allocSafelyGetTopLeft());
    // Around the two bottom corners.
    drag(QPointF(70, 200), {QPointF(160, 175), QPointF(235, 160)});
    EXPECT_EQ(selected(), (VertexList{bl(), br()}));   // the other quad's corner was deselected first
    EXPECT_TRUE(view->selectionRect().isNull());
    // With shift, around the left corners: bottom-left toggles off, top-left on.
    drag(QPointF(70, 40), {QPointF(100, 200)}, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (VertexList{br(), tl()}));
}

TEST_F(QuadEditor, ArrowKeysNudgeOnlyThisQuadsSelectedCorners)
{
    const auto other = CompositeeQuad::create();
    click(handle(tl()));
    click(handle(br()), Qt::ShiftModifier);
    CompositeeQuadVertex::inspectThisObjectToo(other->allocSafelyGetTopLeft());
    const QPointF a = tl()->point(), b = br()->point(), c = other->allocSafelyGetTopLeft()->point(), d = tr()->point();
    EXPECT_TRUE(view->keyDown(Qt::Key_Up));
    EXPECT_TRUE(view->keyDown(Qt::Key_Left));
    EXPECT_TRUE(view->keyDown(Qt::Key_Left));
    EXPECT_EQ(tl()->point(), a + QPointF(-2, 1));
    EXPECT_EQ(br()->point(), b + QPointF(-2, 1));
    EXPECT_EQ(tr()->point(), d);
    EXPECT_EQ(other->allocSafelyGetTopLeft()->point(), c);
    EXPECT_FALSE(view->keyDown(Qt::Key_A));
}

TEST_F(QuadEditor, SelectionBoxNeedsThreeCornersThatSpanAnArea)
{
    quad->setRect(QRectF(100, 100, 200, 100));
    layout();
    const qsizetype bare = spriteCount();
    click(handle(tl()));
    click(handle(tr()), Qt::ShiftModifier);
    EXPECT_TRUE(view->resizeRect().isNull());
    click(handle(bl()), Qt::ShiftModifier);
    EXPECT_EQ(view->resizeRect(), QRectF(100, 100, 200, 100));
    EXPECT_EQ(spriteCount(), bare + 4);
    click(handle(bl()), Qt::ShiftModifier);
    EXPECT_EQ(spriteCount(), bare);
    // Three corners on one line: no box.
    bl()->setPoint(QPointF(200, 200));
    layout();
    click(handle(bl()), Qt::ShiftModifier);
    EXPECT_EQ(selected().size(), 3);
    EXPECT_TRUE(view->resizeRect().isNull());
}

TEST_F(QuadEditor, BoxHandleScalesTheCornersSelectedAtMouseDown)
{
    quad->setRect(QRectF(100, 100, 200, 100));
    layout();
    click(handle(tl()));
    click(handle(tr()), Qt::ShiftModifier);
    click(handle(br()), Qt::ShiftModifier);
    // The top-right box handle sits 7 points right of and above the box's top-right corner.
    const QPointF grip = at(QPointF(300, 200)) + QPointF(7 + 3.5, -7 - 3.5);
    const int heard = delegate->updated;
    view->spriteManager()->localMouseDown(grip, Qt::NoModifier);
    CompositeeQuadVertex::inspectThisObjectToo(bl());   // a change of selection during the drag
    view->spriteManager()->localMouseDragged(grip + QPointF(25, -25));   // 100 pixels right and up
    view->spriteManager()->localMouseUp(grip + QPointF(25, -25));
    EXPECT_EQ(tl()->point(), QPointF(100, 300));
    EXPECT_EQ(tr()->point(), QPointF(400, 300));
    EXPECT_EQ(br()->point(), QPointF(400, 100));
    EXPECT_EQ(bl()->point(), QPointF(100, 100));   // not selected at mouse down
    EXPECT_EQ(delegate->updated - heard, 1);
}
