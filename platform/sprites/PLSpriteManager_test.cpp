/*
 * Exercises hit testing, gesture routing, multi-sprite actions, drawing and concurrent use of the
 * sprite stack. The gesture and drawing tests build a fresh Fixture, feed it mouse events or a
 * painter, and compare the log that the sprites' callbacks write. Most expected lists depend on
 * the fixture's stack order and on the numeric action types. The last test uses its own manager
 * and checks mainly that a reading thread and an editing thread can overlap.
 */
#include "platform/sprites/PLSpriteManager.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <atomic>
#include <thread>

namespace {

// Three overlapping sprites, bottom to top: "a" (0,0 100x100), "b" (50,50 100x100), "c" a
// triangle path; each logs "<name><type>" on every action.
struct Fixture {
    PLSpriteManager m;
    QStringList log;
    std::shared_ptr<PLSprite> a, b, c;
    Fixture()
    {
        a = m.makeNewSpriteAtTopForRect({0, 0, 100, 100});
        b = m.makeNewSpriteAtTopForRect({50, 50, 100, 100});
        // Goes in at index 0, so the stack runs c, a, b from bottom to top; the expected orders
        // below rest on this.
        c = m.makeNewSpriteAtBottomForRect({});
        QPainterPath tri;
        tri.moveTo(200, 0);
        tri.lineTo(300, 0);
        tri.lineTo(200, 100);
        tri.closeSubpath();
        // The path takes over from the empty rectangle, which gives c a shape to hit.
        c->setPath(tri);
        for (auto [s, n] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}}) {
            s->setUserInfo(QString::fromLatin1(n));
            s->setActionCallback([this](PLSprite& sp) {
                // A left press on a logs "a1", its drag "a2" and its release "a3".
                log << sp.userInfo().toString() + QString::number(sp.lastActionType());
            });
        }
    }
};

QString nameOf(const std::shared_ptr<PLSprite>& s) { return s ? s->userInfo().toString() : QStringLiteral("-"); }

} // namespace

TEST(PLSpriteManager, HitTestOrderShapesAndFlags)
{
    // `hit` is the answer of spriteAtPoint and `taken` that of the press. They are separate
    // because a locked sprite, or one without an action callback, is found by the first and passed
    // over by the second.
    struct Case { const char* what; std::function<void(Fixture&)> setup; QPointF at; const char* hit; bool taken; };
    // The point (75,75) lies in both a and b. The triangle's slanted edge is x + y = 300, so
    // (210,10) with sum 220 is inside, while (290,90) with sum 380 is outside although the bounds
    // contain it.
    const Case cases[] = {
        {"overlap goes to the top", {}, {75, 75}, "b", true},
        {"below the top only", {}, {10, 10}, "a", true},
        {"inside the path", {}, {210, 10}, "c", true},
        {"in the path's bounds, outside its shape", {}, {290, 90}, "-", false},
        {"nothing there", {}, {400, 400}, "-", false},
        {"hidden top is skipped", [](Fixture& f) { f.b->setHidden(true); }, {75, 75}, "a", true},
        {"sendToBack", [](Fixture& f) { f.b->sendToBack(); }, {75, 75}, "a", true},
        {"bringToFront", [](Fixture& f) { f.b->sendToBack(); f.b->bringToFront(); }, {75, 75}, "b", true},
        {"locked top lets the press through", [](Fixture& f) { f.b->setLocked(true); }, {75, 75}, "b", true},
        {"no action callback lets the press through", [](Fixture& f) { f.b->setActionCallback({}); }, {75, 75}, "b", true},
        {"removed", [](Fixture& f) { f.m.removeSprite(f.b); }, {75, 75}, "a", true},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so flags and gestures do not carry over.
        Fixture f;
        if (c.setup)
            c.setup(f);
        EXPECT_EQ(nameOf(f.m.spriteAtPoint(c.at)), QString::fromLatin1(c.hit)) << c.what;
        const bool taken = f.m.localMouseDown(c.at, {});
        EXPECT_EQ(taken, c.taken) << c.what;
    }
    // Locked and callback-less sprites are still found by spriteAtPoint but the press goes below.
    Fixture f;
    f.b->setLocked(true);
    ASSERT_TRUE(f.m.localMouseDown({75, 75}, {}));
    // The log names the taker, which the boolean alone cannot: a, below the locked b.
    EXPECT_EQ(f.log, QStringList{"a1"});
}

TEST(PLSpriteManager, GestureStaysWithThePressedSpriteAndReportsDeltas)
{
    Fixture f;
    QList<QPointF> fromPress, fromPrevious;
    QList<bool> inBounds;
    // Replaces the fixture's callback, because the deltas are to be read while each action is
    // being delivered.
    f.b->setActionCallback([&](PLSprite& s) {
        f.log << "b" + QString::number(s.lastActionType());
        fromPress << s.mouseDownDelta();
        fromPrevious << s.lastActionDelta();
        inBounds << s.lastActionInBounds();
    });
    ASSERT_TRUE(f.m.localMouseDown({60, 60}, Qt::ShiftModifier));
    EXPECT_EQ(f.m.spriteInUse(), f.b);
    EXPECT_TRUE(f.b->trackingFlag());
    f.m.localMouseDragged({70, 65});
    f.m.localMouseDragged({10, 10});   // over "a" and outside "b": still "b"
    f.m.localMouseUp({12, 10});
    EXPECT_EQ(f.log, (QStringList{"b1", "b2", "b2", "b3"}));
    // Measured from the press at (60,60): the second drag, to (10,10), gives (-50,-50), and the
    // release at (12,10) gives (-48,-50).
    EXPECT_EQ(fromPress, (QList<QPointF>{{0, 0}, {10, 5}, {-50, -50}, {-48, -50}}));
    // Measured from the action before: going from (70,65) to (10,10) gives (-60,-55), and the
    // release then adds (2,0).
    EXPECT_EQ(fromPrevious, (QList<QPointF>{{0, 0}, {10, 5}, {-60, -55}, {2, 0}}));
    // b covers 50 to 150 both ways, so the last two points miss it though it still receives them.
    EXPECT_EQ(inBounds, (QList<bool>{true, true, false, false}));
    EXPECT_EQ(f.b->mouseDownCoords(), QPointF(60, 60));
    // The press's point and modifiers stay readable after the release; only the tracking flag and
    // the sprite in use are cleared.
    EXPECT_EQ(f.b->mouseDownModifierFlags(), Qt::ShiftModifier);
    EXPECT_FALSE(f.b->trackingFlag());
    EXPECT_EQ(f.m.spriteInUse(), nullptr);
    f.m.localMouseDragged({1, 1});     // no gesture: nobody hears it
    EXPECT_EQ(f.log.size(), 4);
}

TEST(PLSpriteManager, RightButtonAndTerminatedSessions)
{
    struct Case { const char* what; std::function<void(PLSpriteManager&)> run; QStringList log; };
    // Drags belong to left gestures, so the right-button case logs no "a2". A left release during
    // a right gesture is dropped, and the right release that follows still arrives.
    const Case cases[] = {
        {"right press and release",
         [](PLSpriteManager& m) { m.localRightMouseDown({10, 10}, {}); m.localMouseDragged({11, 11}); m.localRightMouseUp({12, 12}); },
         {"a5", "a6"}},
        {"left release does not end a right gesture",
         [](PLSpriteManager& m) { m.localRightMouseDown({10, 10}, {}); m.localMouseUp({12, 12}); m.localRightMouseUp({12, 12}); },
         {"a5", "a6"}},
        {"terminated: no drag, no up",
         [](PLSpriteManager& m) { m.localMouseDown({10, 10}, {}); m.terminatePresentMouseSession(); m.localMouseDragged({11, 11}); m.localMouseUp({12, 12}); },
         {"a1"}},
        {"a locked sprite handed its press keeps the gesture",
         [](PLSpriteManager& m) {
             // Index 1 is a, as c sits below it.
             const auto a = m.spriteArrayCopy().at(1);
             a->setLocked(true);
             // Comes before the press is handed over: receivedEvent does not register the sprite,
             // and the drag and release below go to whichever sprite is in use.
             m.setSpriteInUse(a);
             a->receivedEvent(PLSprite::ActionMouseDown, {10, 10}, {});
             m.localMouseDragged({30, 10});
             // From 10 to 30 across, with no vertical move.
             EXPECT_EQ(a->mouseDownDelta(), QPointF(20, 0));
             m.localMouseUp({30, 10});
         },
         {"a1", "a2", "a3"}},
        {"deleted manager takes nothing",
         [](PLSpriteManager& m) { m.prepareToBeDeleted(); m.localMouseDown({10, 10}, {}); },
         {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.run(f.m);
        EXPECT_EQ(f.log, c.log) << c.what;
    }
    // Ending the session from the press's own callback stops the gesture there.
    Fixture f;
    // Clears spriteInUse while begin is still delivering the press, so the release below finds no
    // sprite to go to.
    f.a->setActionCallback([&](PLSprite& s) { f.log << "a" + QString::number(s.lastActionType()); f.m.terminatePresentMouseSession(); });
    f.m.localMouseDown({10, 10}, {});
    f.m.localMouseUp({10, 10});
    EXPECT_EQ(f.log, QStringList{"a1"});
}

TEST(PLSpriteManager, MultiSpriteActionsReachEverySelectedSprite)
{
    struct Case { const char* what; bool allow; bool pressedSelected; bool dropB; QStringList log; };
    // Only a lies under the press at (10,10); b and c join through selection alone. The pressed
    // sprite acts first and the others follow from the bottom up, hence a, c, b for the press and
    // again for the release.
    const Case cases[] = {
        {"selected pressed sprite carries the others, in stack order", true, true, false, {"a1", "c1", "b1", "a3", "c3", "b3"}},
        {"a dropped sprite stays out", true, true, true, {"a1", "c1", "a3", "c3"}},
        {"unselected pressed sprite acts alone", true, false, false, {"a1", "a3"}},
        {"switched off", false, true, false, {"a1", "a3"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.m.setAllowMultiSpriteInteraction(c.allow);
        // Selecting the pressed sprite is what opens the gesture to the others; b and c are
        // selected in every case.
        f.a->setSelected(c.pressedSelected);
        f.b->setSelected(true);
        f.c->setSelected(true);
        f.b->setDropFromMultiSpriteActions(c.dropB);
        f.m.localMouseDown({10, 10}, {});
        f.m.localMouseUp({10, 10});
        QStringList got = f.log;
        EXPECT_EQ(got, c.log) << c.what;
    }
}

TEST(PLSpriteManager, DrawsVisibleSpritesBottomToTopAndSkipsGoneDelegates)
{
    Fixture f;
    QStringList drawn;
    auto delegate = std::make_shared<int>(0);
    for (const auto& s : {f.a, f.b, f.c})
        s->setDrawCallback([&](PLSprite& sp, QPainter&) { drawn << sp.userInfo().toString(); });
    // The sprite keeps only a weak reference, so the test's pointer is the sole owner.
    f.c->setDelegate(delegate);
    f.b->setHidden(true);
    QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        f.m.drawSprites(p);
        // Ends the delegate between two passes, after which c's callback no longer runs.
        delegate.reset();
        f.m.drawSprites(p);
    }
    // The first pass draws c and then a, the second only a; b is hidden in both.
    EXPECT_EQ(drawn, (QStringList{"c", "a", "a"}));
}

// Run under ThreadSanitizer: a reader thread draws and hit-tests the stack while this thread
// adds, removes, reorders and reshapes sprites.
TEST(PLSpriteManager, ConcurrentReadsAndEditsOfTheStack)
{
    PLSpriteManager m;
    std::atomic<int> draws{0};
    std::atomic<bool> stop{false};
    // Reading the rectangle takes the sprite's own mutex, which the callback may do because draw
    // does not hold it meanwhile.
    auto drawCb = [&](PLSprite& s, QPainter&) { (void)s.rect(); draws.fetch_add(1, std::memory_order_relaxed); };
    for (int i = 0; i < 8; ++i)
        m.makeNewSpriteAtTopForRect({double(i), 0, 10, 10})->setDrawCallback(drawCb);
    std::thread reader([&] {
        // Image and painter belong to this thread alone, so only the sprites are shared.
        QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        while (!stop.load()) {
            m.drawSprites(p);
            (void)m.spriteAtPoint({5, 5});
            // The copy holds strong references, so a sprite removed by the other thread stays
            // valid until the loop is done.
            for (const auto& s : m.spriteArrayCopy())
                (void)s->checkPoint({1, 1});
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Alternates the two ends, so the stack both grows at the top and shifts up from index 0
        // under the reader.
        auto s = (i % 2) ? m.makeNewSpriteAtTopForRect({0, 0, 5, 5}) : m.makeNewSpriteAtBottomForRect({0, 0, 5, 5});
        s->setDrawCallback(drawCb);
        s->setRect({double(i % 7), 0, 3, 3});
        s->setHidden(i % 3 == 0);
        s->bringToFront();
        if (i % 5 == 0)
            s->sendToBack();
        // No sprite here has an action callback, so the press walks the stack and is not taken,
        // and the release does nothing.
        m.localMouseDown({1, 1}, {});
        m.localMouseUp({1, 1});
        // Each round removes what it added, so the stack swings between 8 and 9 sprites.
        m.removeSprite(s);
    }
    // Must precede the join, as the reader loops until it sees the flag.
    stop.store(true);
    reader.join();
    EXPECT_EQ(m.spriteArrayCopy().size(), 8);
}
