// The canvas's layout editor: driven through its overlay manager (group pixels, y up, as the output
// windows feed it) for hit tests and hover names, selection, dragging with snapping and scaling;
// the handles drawn into "Main Output"; and the editor view in its scroll area.
#include "render/layers/panels/LayerGroupSpriteView.h"

#include "render/layers/LayerGroupSpriteManager.h"
#include "render/layers/LayerGroupUIRenderScene.h"
#include "render/layers/Compositor.h"
#include "app/canvas/PLFrame.h"
#include "render/layers/panels/CompositeeQuadVertexInsp.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/RenderProperties.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/testing/PLLogCapture.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/tests/LayerTestFixture.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QStringList>

#include <cmath>

namespace {

// Widened to quint64 because the manager's mouse entry points, which click() and drag() call
// directly, take their modifiers in that type.
constexpr quint64 kShift = quint64(Qt::ShiftModifier);
constexpr quint64 kCtrl = quint64(Qt::ControlModifier);
const char* const kCorner[4] = {"BL", "BR", "TR", "TL"};

// Sets up a 640 x 480 canvas with two quad layers and plays mouse gestures straight into the tab's
// manager, without a widget or window events. Selection and the snap switch are reached through
// static calls, so they outlive a single test and are reset on both sides of it.
class GroupLayoutEditor : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        CompositeeQuadVertexInspector::registerInstance();
        canvas->setCanvasSize(QSizeF(640, 480));
        if (!canvas->groupController())   // an earlier test's canvas set-up may have run without tabs
            LayerGroupController::setUpCanvasControllers(*canvas);
        // The canvas hands out a base type; the tests need the concrete controller for its sprite
        // manager and its handles switch. The assert stops the test body when the cast fails.
        tab = std::dynamic_pointer_cast<LayerGroupController>(canvas->groupController());
        ASSERT_TRUE(tab);
        m = tab->canvasSpriteManager();
        ASSERT_TRUE(m);
        // The selection and the snap switch are shared by the whole program, so whatever an
        // earlier test left behind is cleared before the first gesture.
        CompositeeQuadVertex::uninspectAll();
        LayerGroupSpriteManager::setSnapGlobal(true);
        // LB on top of LA, both quads; LA is 200 x 200, LB 100 x 100 to its right. (Names no other test
        // of this program gives its layers: a layer whose tap name is taken shows nothing.)
        a = quadLayer(QStringLiteral("LA"), Qt::green, {QPointF(100, 100), {300, 100}, {300, 300}, {100, 300}});
        b = quadLayer(QStringLiteral("LB"), Qt::blue, {QPointF(400, 100), {500, 100}, {500, 200}, {400, 200}});
        // Hit tests work on sprites, so the new layers need theirs built before a test presses or
        // hovers.
        m->updateSprites();
    }
    void TearDown() override
    {
        CompositeeQuadVertex::uninspectAll();
        LayerGroupSpriteManager::setSnapGlobal(true);
        // GoogleTest runs TearDown even after a failed assert in SetUp, so the tab may still be
        // null here. The switch goes off before the base fixture takes the canvas down.
        if (tab && tab->showHandles()) {
            tab->showHandlesItem()->setIntValue(0, false);
            tab->showHandlesToggleUsed();
        }
        LayerFixture::TearDown();
    }

    // Corners are given in vertex index order: 0 bottom left, 1 bottom right, 2 top right, 3 top
    // left, in group pixels with y up. The expected names such as "LA2" use the same numbering.
    std::shared_ptr<Layer> quadLayer(const QString& name, const QColor& color, const std::array<QPointF, 4>& corners)
    {
        auto l = addSolidLayer(name, color, QSizeF(64, 36));
        // Tab 1 puts the layer in quad mode, where its four corners are free; tab 0 makes it a
        // rectangle, as the first test does later with LB.
        l->compController()->sizeQuadTabSelected(1);
        const auto q = l->compController()->compQuadQuad();
        q->allocSafelyGetBotLeft()->setPoint(corners[0]);
        q->allocSafelyGetBotRight()->setPoint(corners[1]);
        q->allocSafelyGetTopRight()->setPoint(corners[2]);
        q->allocSafelyGetTopLeft()->setPoint(corners[3]);
        return l;
    }
    // Uses the same corner order as quadLayer(). The result can be null, which is why selected()
    // tests it before asking for its state.
    std::shared_ptr<CompositeeQuadVertex> vertex(const QString& name, int index) const
    {
        return m->vertexForLayerNamed(name, index);
    }
    // "LA0" ... "LB3" for each selected corner, in name and corner order.
    QStringList selected() const
    {
        // The fixed order, LA before LB and corners rising, lets a test compare with a plain list
        // whatever the order of the clicks.
        QStringList out;
        for (const QString& name : {QStringLiteral("LA"), QStringLiteral("LB")})
            for (int k = 0; k < 4; ++k)
                if (const auto v = vertex(name, k); v && v->inspected())
                    out << name + QString::number(k);
        return out;
    }
public:
    // Rebuilds the sprites when a change has marked them stale. Without it a press would be tested
    // against handles at their former positions.
    void refresh()
    {
        if (m->spritesNeedUpdate())
            m->updateSprites();
    }
    // Public, like drag(), because the selection test calls it through a GroupLayoutEditor
    // reference from a derived class, which protected access does not allow.
    void click(const QPointF& p, quint64 mods = 0)
    {
        refresh();
        m->localMouseDown(p, mods);
        m->localMouseUp(p);
    }
    // Sends four equal moves between press and release. From (100, 100) to (110, 120) they land on
    // (102.5, 105), (105, 110), (107.5, 115) and (110, 120), so a gesture that added up its steps
    // wrongly would miss the target.
    void drag(const QPointF& from, const QPointF& to, quint64 mods = 0)
    {
        refresh();
        m->localMouseDown(from, mods);
        for (int step = 1; step <= 4; ++step) {
            m->localMouseDragged(from + (to - from) * step / 4.0);
            refresh();   // the sprites follow the moved vertices between events, as on the screen
        }
        m->localMouseUp(to);
    }

protected:

    std::shared_ptr<LayerGroupController> tab;
    std::shared_ptr<LayerGroupSpriteManager> m;
    std::shared_ptr<Layer> a, b;
};

TEST_F(GroupLayoutEditor, EveryLayerHasAnOutlineAndFourHandlesOnItsCorners)
{
    const auto quads = m->quadSpriteArrayDict();
    ASSERT_TRUE(quads);
    for (const auto& [name, corners] : {std::pair{QStringLiteral("LA"), std::array<QPointF, 4>{QPointF(100, 100), {300, 100}, {300, 300}, {100, 300}}},
                                        std::pair{QStringLiteral("LB"), std::array<QPointF, 4>{QPointF(400, 100), {500, 100}, {500, 200}, {400, 200}}}}) {
        const auto arr = quads->lockObjectForKey(name);
        ASSERT_TRUE(arr) << name.toStdString();
        const auto sprites = arr->lockCreateArrayCopy();
        // Each layer's array holds the outline first, marked with index -1, then the four handles
        // with indices 0 to 3. Array position is therefore vertex index plus one.
        ASSERT_EQ(sprites.size(), 5);
        EXPECT_EQ(sprites[0]->userInfo().toMap().value(QStringLiteral("index")).toInt(), -1);
        for (int k = 0; k < 4; ++k) {
            // A handle is 7 x 7 and centred on its corner: the one at (100, 100) starts at (96.5,
            // 96.5) and ends at (103.5, 103.5).
            EXPECT_EQ(sprites[k + 1]->rect(), QRectF(corners[size_t(k)] - QPointF(3.5, 3.5), QSizeF(7, 7)));
            EXPECT_EQ(sprites[k + 1]->userInfo().toMap().value(QStringLiteral("index")).toInt(), k);
        }
        // With y up, the bottom-left corner is the rectangle's origin and the top-right its far
        // end, so LA gives (100, 100) with size 200 x 200.
        EXPECT_EQ(sprites[0]->rect(), QRectF(corners[0], corners[2]));
    }
    // Both layers are in quad mode, so the dictionary for rectangle layers has to be empty.
    EXPECT_EQ(m->rectSpriteArrayDict()->lockAllKeys(), QStringList());
    // Background and picture at the bottom, then the bodies, then the handles.
    const auto all = m->spriteArrayCopy();
    // Two fixed sprites plus five for each of the two layers.
    ASSERT_EQ(all.size(), 2 + 10);
    EXPECT_EQ(all[0], m->bgSprite());
    EXPECT_EQ(all[1], m->canvasSprite());
    // The background reaches one picture size beyond each edge: x from -640 to 1280 is 3 x 640,
    // and y from -480 to 960 is 3 x 480.
    EXPECT_EQ(m->bgSprite()->rect(), QRectF(-640, -480, 1920, 1440));
    EXPECT_EQ(m->canvasSprite()->rect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(all[3], quads->lockObjectForKey(QStringLiteral("LB"))->lockObjectAtIndex(0)) << "the top layer's body is the top body";

    // A layer that leaves takes its sprites along; one that turns to its rectangle moves over.
    b->compController()->sizeQuadTabSelected(0);
    m->updateSprites();
    EXPECT_EQ(quads->lockAllKeys(), QStringList{QStringLiteral("LA")});
    EXPECT_EQ(m->rectSpriteArrayDict()->lockAllKeys(), QStringList{QStringLiteral("LB")});
    // The count stays at 12 because a rectangle layer also has an outline and four handles; LB's
    // five have just moved to the other dictionary.
    EXPECT_EQ(m->spriteArrayCopy().size(), 2 + 10);
    canvas->deleteAllLayers();
    m->updateSprites();
    EXPECT_EQ(m->spriteArrayCopy().size(), 2) << "an empty group shows the background and the picture only";
}

TEST_F(GroupLayoutEditor, HoverNamesTheLayerOrItsCorner)
{
    const struct {
        QPointF at;
        const char* text;
    } cases[] = {
        {{100, 100}, "LA BL"}, {{301, 99}, "LA BR"}, {{300, 300}, "LA TR"}, {{98, 302}, "LA TL"},
        {{200, 200}, "LA"},   {{450, 150}, "LB"},   {{500, 200}, "LB TR"},
        {{600, 450}, ""},     // the group picture
        {{-100, -100}, ""},   // the background
    };
    // A corner point also lies on the outline's edge, yet the handle's name wins. (301, 99) and
    // (98, 302) are off their corners but within the 3.5 pixels a handle reaches to each side.
    for (const auto& c : cases) {
        m->updateMouseoverQuadNameWithPoint(c.at);
        EXPECT_EQ(m->mouseoverText(), QString::fromLatin1(c.text)) << c.at.x() << ", " << c.at.y();
        // An empty expected text starts with the terminating zero, so this asks for a hovered
        // sprite exactly when a name is expected.
        EXPECT_EQ(bool(m->mouseoverSprite()), *c.text != 0);
    }
    m->updateMouseoverQuadForExit();
    EXPECT_TRUE(m->mouseoverText().isEmpty());

    // The label is what the output shows at the pointer.
    m->updateMouseoverQuadNameWithPoint(QPointF(100, 100));
    // The label image is checked after the overlay is rebuilt, since hovering by itself is tested
    // above for the text and the sprite.
    m->updateOverlay();
    EXPECT_FALSE(m->mouseoverLabelImage().isNull());
    EXPECT_EQ(m->mouseoverPoint(), QPointF(100, 100));
}

TEST_F(GroupLayoutEditor, ClicksShiftClicksBandsAndOutlinesSelectCorners)
{
    using Step = std::function<void(GroupLayoutEditor&)>;
    // The step captures the point and modifiers by value because it runs later, from the table,
    // when the arguments of this call are gone.
    const auto clickAt = [](QPointF p, quint64 mods = 0) { return Step([=](GroupLayoutEditor& t) { t.click(p, mods); }); };
    const auto band = [](QPointF from, QPointF to, quint64 mods = 0) {
        return Step([=](GroupLayoutEditor& t) { t.drag(from, to, mods); });
    };
    // Bands select by handles, not by the outlines they cross: from (50, 50) to (350, 150) a band
    // meets LA's handles at x 100 and 300, but not its upper two at y 300 or LB's at x 400. The
    // one started inside LA's outline, from (150, 150) to (550, 250), takes LB's upper corners at
    // y 200 and leaves LA alone.
    const struct {
        const char* what;
        QList<Step> steps;
        QStringList want;
    } cases[] = {
        {"a click on a handle", {clickAt({100, 100})}, {"LA0"}},
        {"a click on another replaces it", {clickAt({100, 100}), clickAt({500, 200})}, {"LB2"}},
        {"shift-click adds", {clickAt({100, 100}), clickAt({500, 200}, kShift)}, {"LA0", "LB2"}},
        {"shift-click on a selected one removes it", {clickAt({100, 100}), clickAt({100, 100}, kShift)}, {}},
        {"a click on an outline selects its four", {clickAt({200, 200})}, {"LA0", "LA1", "LA2", "LA3"}},
        {"shift-click on a fully selected outline clears its four", {clickAt({200, 200}), clickAt({200, 200}, kShift)}, {}},
        {"shift-click on an outline adds its four", {clickAt({100, 100}), clickAt({450, 150}, kShift)}, {"LA0", "LB0", "LB1", "LB2", "LB3"}},
        {"a click on the picture clears", {clickAt({200, 200}), clickAt({600, 450})}, {}},
        {"a band selects what it meets", {band({50, 50}, {350, 150})}, {"LA0", "LA1"}},
        {"a band replaces the selection", {clickAt({500, 200}), band({50, 50}, {350, 150})}, {"LA0", "LA1"}},
        {"a shift band inverts inside and keeps outside", {clickAt({200, 200}), band({50, 50}, {350, 150}, kShift)}, {"LA2", "LA3"}},
        {"a band from an outline", {band({150, 150}, {550, 250})}, {"LB2", "LB3"}},
        {"a band of two points in one direction is no band", {clickAt({500, 200}), band({50, 50}, {350, 52})}, {}},
    };
    for (const auto& c : cases) {
        // Each case starts with nothing selected; otherwise the shift cases would toggle what the
        // previous case left.
        CompositeeQuadVertex::uninspectAll();
        for (const auto& step : c.steps)
            step(*this);
        EXPECT_EQ(selected(), c.want) << c.what;
        EXPECT_EQ(m->selectionRect(), QRectF()) << c.what << ": the band goes at the release";
    }
}

TEST_F(GroupLayoutEditor, ADraggedHandleSnapsToThePictureAndToOtherCorners)
{
    // Snapping reaches four points, inclusive: 644 goes to 640 while 645 stays. Each axis snaps by
    // itself, so (637, 160) changes in x alone. Ctrl inverts the switch instead of turning
    // snapping off. The last two cases hold the corner 220.5 beyond the sides and 164.5 beyond the
    // top or bottom: 640 + 220.5 = 860.5 and 480 + 164.5 = 644.5.
    const struct {
        const char* what;
        QPointF to;
        quint64 mods;
        bool snap;
        QPointF want;
    } cases[] = {
        {"free", {150, 160}, 0, true, {150, 160}},
        {"to the right edge", {637, 160}, 0, true, {640, 160}},
        {"at four points", {644, 160}, 0, true, {640, 160}},
        {"past four points", {645, 160}, 0, true, {645, 160}},
        {"to the left edge", {2, 160}, 0, true, {0, 160}},
        {"to the top edge", {150, 477}, 0, true, {150, 480}},
        {"to the bottom edge", {150, -3}, 0, true, {150, 0}},
        {"Ctrl keeps it off the edge", {637, 160}, kCtrl, true, {637, 160}},
        {"no snapping", {637, 160}, 0, false, {637, 160}},
        {"Ctrl snaps with snapping off", {637, 160}, kCtrl, false, {640, 160}},
        {"onto another layer's corner", {402, 97}, 0, true, {400, 100}},
        {"onto a corner of its own quad", {297, 103}, 0, true, {300, 100}},
        {"held within the grown picture", {2000, 2000}, 0, true, {860.5, 644.5}},
        {"held within the grown picture below", {-2000, -2000}, 0, false, {-220.5, -164.5}},
    };
    const QPointF start(100, 100);
    for (const auto& c : cases) {
        // The previous case left the corner selected and moved. Both are undone here, and drag()
        // refreshes before its press, so the handle is found at the start point again.
        CompositeeQuadVertex::uninspectAll();
        vertex(QStringLiteral("LA"), 0)->setPoint(start);
        LayerGroupSpriteManager::setSnapGlobal(c.snap);
        drag(start, c.to, c.mods);
        const QPointF got = vertex(QStringLiteral("LA"), 0)->point();
        // A tolerance of 1e-9 allows for rounding in the pointer arithmetic and is far too small
        // to hide a missed snap.
        EXPECT_NEAR(got.x(), c.want.x(), 1e-9) << c.what;
        EXPECT_NEAR(got.y(), c.want.y(), 1e-9) << c.what;
        EXPECT_EQ(vertex(QStringLiteral("LA"), 1)->point(), QPointF(300, 100)) << c.what << ": an unselected corner stays";
    }
    // The layer's compositee follows: the compositor draws the new corner.
    float v[8];
    // Eight floats, x and y for each corner, beginning with the bottom left. The last case leaves
    // (-220.5, -164.5), and halves fit a float exactly, so the conversion loses nothing.
    a->copyQuadVerticesToArray(v);
    EXPECT_EQ(QPointF(v[0], v[1]), vertex(QStringLiteral("LA"), 0)->point());
}

TEST_F(GroupLayoutEditor, OnAPictureNarrowerThanTheSnapDistanceTheRightAndBottomEdgesWin)
{
    canvas->setCanvasSize(QSizeF(6, 6));
    // The manager has to know the new size before the drag, because the edges it snaps to come
    // from it.
    ASSERT_EQ(m->lastGroupSize(), QSizeF(6, 6));
    // (3, 3) is three points from all four edges of a 6 x 6 picture, within the snap distance of
    // four, so both edges of each axis compete. The right edge gives x 6 and the bottom edge y 0.
    drag(QPointF(100, 100), QPointF(3, 3));
    EXPECT_EQ(vertex(QStringLiteral("LA"), 0)->point(), QPointF(6, 0));
}

TEST_F(GroupLayoutEditor, AllSelectedCornersMoveTogetherAndAShiftClickedOneNotAtAll)
{
    click(QPointF(100, 100));
    click(QPointF(500, 200), kShift);
    // The press lands on a handle that is already selected, so the selection is kept and its two
    // corners move by the same (10, 20). LB's corner 0 is not selected and stays.
    drag(QPointF(100, 100), QPointF(110, 120));
    EXPECT_EQ(vertex(QStringLiteral("LA"), 0)->point(), QPointF(110, 120));
    EXPECT_EQ(vertex(QStringLiteral("LB"), 2)->point(), QPointF(510, 220));
    EXPECT_EQ(vertex(QStringLiteral("LB"), 0)->point(), QPointF(400, 100));

    // A release beyond the last move (moves merged by the window system) still lands there.
    refresh();
    m->localMouseDown(QPointF(510, 220), 0);
    m->localMouseDragged(QPointF(515, 225));
    // The release is 15 points past the last move. The total from the press is (20, 20), so LB's
    // corner goes from (510, 220) to (530, 240) and LA's from (110, 120) to (130, 140).
    m->localMouseUp(QPointF(530, 240));
    EXPECT_EQ(vertex(QStringLiteral("LB"), 2)->point(), QPointF(530, 240));
    EXPECT_EQ(vertex(QStringLiteral("LA"), 0)->point(), QPointF(130, 140));
    click(QPointF(130, 140));   // a click without a move leaves the corner where it is
    EXPECT_EQ(vertex(QStringLiteral("LA"), 0)->point(), QPointF(130, 140));
    // Moves by (-20, -20). LB's corner coming along to (510, 220) also shows that the plain click
    // just before did not reduce the selection to the clicked handle.
    drag(QPointF(130, 140), QPointF(110, 120));
    EXPECT_EQ(vertex(QStringLiteral("LB"), 2)->point(), QPointF(510, 220));

    // A shift-press on a selected handle deselects it and ends the gesture.
    drag(QPointF(110, 120), QPointF(200, 200), kShift);
    EXPECT_EQ(vertex(QStringLiteral("LA"), 0)->point(), QPointF(110, 120));
    EXPECT_EQ(selected(), QStringList{QStringLiteral("LB2")});
}

TEST_F(GroupLayoutEditor, ResizeHandlesScaleASelectionOfThreeOrMore)
{
    click(QPointF(100, 100));
    click(QPointF(300, 100), kShift);
    EXPECT_EQ(m->resizeRect(), QRectF()) << "two corners have no resize handles";
    {
        // The capture lives for this block alone, so the expected error message is counted here
        // and not in the cases below.
        PLLogCapture logs;
        // The corners (100, 100), (300, 100) and (400, 100) share y 100. Their box has no height
        // to scale, so there are three corners but no resize rectangle.
        click(QPointF(400, 100), kShift);   // three on one line
        EXPECT_GE(logs.count("***** ERR: "), 1);
        EXPECT_EQ(m->resizeRect(), QRectF());
        // The handles are sprites and follow the selection at the next rebuild, so their absence
        // is checked after it.
        refresh();
        EXPECT_FALSE(m->resizeSprites()[0]);
    }

    // Handle numbers run top left, top right, bottom left, bottom right, unlike vertex indices.
    // The opposite corner is the anchor, and the dragged corner goes to the pointer itself. Past
    // the anchor the box does not flip: (50, 20) against (100, 100) gives the distances 50 and 80,
    // laid out from (100, 100) again. With shift the larger distance sets both sides: (400, 200)
    // gives 300 and 100, hence 300 x 300.
    const struct {
        const char* what;
        int corner;   // 0 TL, 1 TR, 2 BL, 3 BR
        QPointF to;
        quint64 mods;
        QRectF want;
    } cases[] = {
        {"top right outwards", 1, {400, 350}, 0, {100, 100, 300, 250}},
        {"top right past the bottom-left corner", 1, {50, 20}, 0, {100, 100, 50, 80}},
        {"bottom left", 2, {50, 20}, 0, {50, 20, 250, 280}},
        {"top left", 0, {20, 400}, 0, {20, 100, 280, 300}},
        {"bottom right", 3, {600, 50}, 0, {100, 50, 500, 250}},
        {"shift keeps the ratio", 1, {400, 200}, kShift, {100, 100, 300, 300}},
        {"snaps to the picture's corner", 1, {638, 477}, 0, {100, 100, 540, 380}},
        {"shift never snaps", 1, {638, 638}, kShift, {100, 100, 538, 538}},
    };
    for (const auto& c : cases) {
        CompositeeQuadVertex::uninspectAll();
        // Puts LA back to its square, since the previous case scaled it; the rectangle asserted
        // below depends on this.
        const std::array<QPointF, 4> start{QPointF(100, 100), {300, 100}, {300, 300}, {100, 300}};
        for (int k = 0; k < 4; ++k)
            vertex(QStringLiteral("LA"), k)->setPoint(start[size_t(k)]);
        // A click on the outline selects the four corners, which is what brings up the resize
        // handles.
        click(QPointF(200, 200));
        refresh();
        ASSERT_EQ(m->resizeRect(), QRectF(100, 100, 200, 200)) << c.what;
        const auto handles = m->resizeSprites();
        ASSERT_TRUE(handles[size_t(c.corner)]) << c.what;
        // The handle's centre is (89.5, 310.5), which is 10.5 left of and above the corner (100,
        // 300). This keeps it clear of the corner's own handle.
        EXPECT_EQ(handles[0]->rect(), QRectF(86, 307, 7, 7)) << "top left sits diagonally outside its corner";
        EXPECT_EQ(handles[3]->rect(), QRectF(307, 86, 7, 7));
        drag(handles[size_t(c.corner)]->rect().center(), c.to, c.mods);
        // The box is measured from the four vertices rather than read from resizeRect(), so the
        // test sees what scaling did to the layer itself. The start values lie far outside any
        // coordinate used, so the first corner replaces them.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (int k = 0; k < 4; ++k) {
            const QPointF p = vertex(QStringLiteral("LA"), k)->point();
            x0 = std::min(x0, p.x()), y0 = std::min(y0, p.y()), x1 = std::max(x1, p.x()), y1 = std::max(y1, p.y());
        }
        const QRectF got(x0, y0, x1 - x0, y1 - y0);
        EXPECT_NEAR(got.x(), c.want.x(), 1e-6) << c.what;
        EXPECT_NEAR(got.y(), c.want.y(), 1e-6) << c.what;
        EXPECT_NEAR(got.width(), c.want.width(), 1e-6) << c.what;
        EXPECT_NEAR(got.height(), c.want.height(), 1e-6) << c.what;
    }
}

TEST_F(GroupLayoutEditor, ZoomStepsByThreeQuartersToHalvesAndNeverBelowOne)
{
    // The values fit a step of 0.75 rounded to the nearest half, ties going up: 1 + 0.75 = 1.75
    // gives 2, and 3 - 0.75 = 2.25 gives 2.5. So a step in gains 1 and a step out loses 0.5. The
    // repeated 1.0 at the end checks the lower limit.
    const struct {
        bool in;
        float want;
    } steps[] = {{true, 2.0f}, {true, 3.0f}, {false, 2.5f}, {false, 2.0f}, {false, 1.5f}, {false, 1.0f}, {false, 1.0f}};
    for (const auto& s : steps) {
        s.in ? m->zoomIn() : m->zoomOut();
        // Exact comparison works because halves are represented exactly in a float.
        EXPECT_EQ(m->zoomFactor(), s.want);
    }
}

// ---- on the output

QColor pixelAt(const QImage& image, QPointF groupPoint)
{
    // Group pixels run up, image rows down.
    return image.pixelColor(int(groupPoint.x()), image.height() - 1 - int(groupPoint.y()));
}

// A straight-alpha colour over an opaque one.
QColor over(const QColor& top, const QColor& under)
{
    // Each channel is top times alpha plus under times the rest: red at alpha 0.5 over green gives
    // (0.5, 0.5, 0). The result is opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

// Compares red, green and blue on the 0 to 255 scale and ignores alpha. The tolerance absorbs
// rounding between the GPU's blend and the expected colour.
bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(GroupLayoutEditor, TheOutputShowsTheHandlesOnlyWhileTheSwitchIsOn)
{
    // The layers' passes and the canvas pass's blend, with the overlay manager exactly when the
    // canvas pass hands it over (an earlier test of this program may have made the canvas before
    // the layers' set-up, without its compositor).
    Compositor compositor;
    // Renders both layers first, since the composition draws their pictures. The composition runs
    // on its own thread, and the join before the return makes the captured references and the
    // image valid to use here.
    const auto output = [&] {
        layerPass(a);
        layerPass(b);
        QImage image;
        std::thread([&] {
            const auto manager = tab->showHandles() ? tab->canvasSpriteManager() : nullptr;
            const auto frame = compositor.allocAndRenderFrameForCompositeeProtocolArray(
                canvas->layerArray(), canvas->canvasSize(), manager, nullptr);
            image = frame ? CreateCGImageRefFromPLMTLTextureImage(frame->texture()) : QImage();
        }).join();
        return image;
    };
    const auto colors = CompositeeQuad::_compQuadColorManager();
    ASSERT_TRUE(colors);
    // The handle around (100, 100) reaches to 103.5, so (102, 102) is on it.
    const QPointF insideHandle(102, 102);   // on A's bottom-left handle, inside A's picture
    const QImage before = output();
    // Checks the plain picture first, so that a later mismatch points to the handles and not to
    // the layer pass.
    ASSERT_TRUE(near(pixelAt(before, insideHandle), Qt::green)) << "the picture without handles: " << pixelAt(before, insideHandle).name(QColor::HexArgb).toStdString() << " " << before.width();

    // The handler is called by hand after the item's value is set, standing in for a user's click;
    // the assert below confirms that the switch took effect.
    tab->showHandlesItem()->setIntValue(1, false);
    tab->showHandlesToggleUsed();
    ASSERT_TRUE(tab->showHandles());
    // The drawn overlay is what the last updateOverlay() built, so it is called after each change
    // and before rendering.
    m->updateOverlay();
    QImage out = output();
    EXPECT_TRUE(near(pixelAt(out, insideHandle), over(colors->outputVertexColor(), Qt::green)))
        << pixelAt(out, insideHandle).name().toStdString();
    EXPECT_TRUE(near(pixelAt(out, QPointF(200, 200)), Qt::green)) << "inside the outline the picture stays";

    // A selected corner shows in the selected colour, the hovered outline filled.
    click(QPointF(100, 100));
    m->updateMouseoverQuadNameWithPoint(QPointF(450, 150));
    m->updateOverlay();
    out = output();
    EXPECT_TRUE(near(pixelAt(out, insideHandle), over(colors->outputInspVertexColor(), Qt::green)));
    EXPECT_FALSE(near(pixelAt(out, QPointF(450, 150)), Qt::blue)) << "the hovered body is filled over";

    tab->showHandlesItem()->setIntValue(0, false);
    tab->showHandlesToggleUsed();
    EXPECT_TRUE(near(pixelAt(output(), insideHandle), Qt::green));
}

#if DSP_COUNTS_REAL_TIME
TEST_F(GroupLayoutEditor, TheRenderPassOnlyBorrowsTheOverlayBuiltOnMain)
{
    // The pass's part of the overlay is to borrow the published list and hand it to the GL scene:
    // the borrow takes no lock and allocates nothing, and a pass neither rebuilds nor replaces it.
    tab->showHandlesItem()->setIntValue(1, false);
    tab->showHandlesToggleUsed();
    click(QPointF(200, 200));                                 // resize brackets
    m->updateMouseoverQuadNameWithPoint(QPointF(100, 100));   // and the label
    m->updateOverlay();
    // Kept as a bare pointer for comparing identity. The manager goes on holding the published
    // object while nothing replaces it, which is what the test goes on to check.
    CMVMTLDrawObject* published = m->overlayDrawObject().get();
    ASSERT_TRUE(published);
    // Ten vertices for each outline and four for each of its handles make 2 x 26 = 52; the
    // brackets add 32 and the label 4, 88 in total.
    const int vertices = published->geometryBufferVertexCount();
    // Two outlines with four handles each, eight bracket strips and the label.
    EXPECT_EQ(vertices, 2 * (10 + 4 * 4) + 8 * 4 + 4);
    dsptest::RealTimeCounts borrow;
    // The counter is armed inside the new thread so that it measures the borrow there, not the
    // work of starting the thread.
    std::thread([&] {
        dsptest::armRealTimeCounter();
        {
            const auto overlay = m->overlayDrawObject();
            // Disarmed straight after the borrow, before the expectation, whose own allocations
            // would otherwise be counted.
            borrow = dsptest::disarmRealTimeCounter();
            EXPECT_EQ(overlay.get(), published);
        }
        // Runs a whole canvas pass after the borrowed reference is gone, so the checks below cover
        // the pass as well as the borrow.
        canvas->renderCallback();
    }).join();
    EXPECT_TRUE(borrow.clean()) << borrow.allocations << " allocations, " << borrow.locks << " locks";
    EXPECT_EQ(m->overlayDrawObject().get(), published) << "the pass replaced nothing";
    EXPECT_EQ(published->geometryBufferVertexCount(), vertices) << "nor added to it";
    m->updateOverlay();
    EXPECT_EQ(m->overlayDrawObject().get(), published) << "an unchanged editor publishes nothing new";
}
#endif

// ---- the editor view

TEST_F(GroupLayoutEditor, TheViewShowsThePictureWithAMarginAndTakesTheMouseAndTheArrows)
{
    QScrollArea scroll;
    // Without a frame or scroll bars the viewport is exactly 400 x 300, which the numbers below
    // rely on.
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(400, 300);
    auto* view = new LayerGroupSpriteView;
    // The scroll area takes ownership of the view and deletes it with itself, so there is no
    // delete in this test.
    scroll.setWidget(view);
    view->setScrollArea(&scroll);
    view->setGroupController(tab);
    view->setLastGroupSize(QSizeF(640, 480));
    scroll.show();
    // The view gets its size through the event loop, so the test waits for it before building
    // sprites from that size.
    ASSERT_TRUE(PLWaitFor([&] { return view->size() == QSize(400, 300); })) << view->width() << " x " << view->height();
    // This manager is the view's own, not the fixture's m. They share the layers' vertices, which
    // is why selected(), asking through m, sees clicks made in the view.
    const auto vm = view->spriteManager();
    vm->updateSprites();
    // The picture with half its size around it, fitted and centred; group y runs up.
    EXPECT_EQ(vm->canvasSprite()->rect(), QRectF(100, 75, 200, 150));
    const QTransform t = vm->trans();
    const QPointF aBL = t.map(QPointF(100, 100)), aTR = t.map(QPointF(300, 300));
    // x is 100 + 100 x 0.3125 = 131.25. Widget y runs down, so it is measured from the picture's
    // bottom: 225 - 31.25 = 193.75.
    EXPECT_EQ(aBL, QPointF(131.25, 193.75));

    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
        // Qt reports no causing button for a move; the buttons held down travel in the separate
        // argument, which tells a drag from a hover.
        QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(view, &e);
    };
    send(QEvent::MouseMove, aTR, Qt::NoButton);
    EXPECT_EQ(vm->mouseoverText(), QStringLiteral("LA TR"));
    send(QEvent::MouseButtonPress, aBL, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, aBL, Qt::NoButton);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("LA0")});

    // A drag in view points moves the corner by the same distance in group pixels.
    send(QEvent::MouseButtonPress, aBL, Qt::LeftButton);
    // (10, -5) divided by 0.3125 is (32, -16) and up is negative in the widget, so the corner goes
    // from (100, 100) to (132, 116).
    send(QEvent::MouseMove, aBL + QPointF(10, -5), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, aBL + QPointF(10, -5), Qt::NoButton);
    EXPECT_EQ(vertex(QStringLiteral("LA"), 0)->point(), QPointF(132, 116));

    // An arrow moves the corner by one group pixel, not one view point. The four presses go round
    // a square and end where they began.
    for (const auto& [key, want] : {std::pair{Qt::Key_Left, QPointF(131, 116)}, std::pair{Qt::Key_Up, QPointF(131, 117)},
                                    std::pair{Qt::Key_Right, QPointF(132, 117)}, std::pair{Qt::Key_Down, QPointF(132, 116)}}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        EXPECT_EQ(vertex(QStringLiteral("LA"), 0)->point(), want) << key;
    }

    // Zooming in makes the view twice the size that fits; the next rebuild reads the zoom back.
    view->zoomInUsed();
    // The resize is carried through by the event loop before the size is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->size(), QSize(800, 600));
    vm->updateSprites();
    // The zoom is worked out from the view's size, 800 against the fitting 400, hence a tolerance
    // instead of an exact match.
    EXPECT_NEAR(vm->zoomFactor(), 2.0f, 0.01f);
    // Torn down while the scroll area, the tab and the layers still exist; the widget itself goes
    // later with the scroll area.
    view->prepareToBeDeleted();
}

} // namespace
