/*
 * Checks the window matching from single levels up to whole restores, on fake windows and a fake
 * registry. A test places windows in a host, takes their snapshots or writes wanted ones, runs the
 * matching, and then reads frames, flags and load counts straight from the fakes. The layout
 * arithmetic is not faked: the window applies the real load steps, so a wrong frame shows up as a
 * wrong plain value. The host keeps closed windows alive but no longer lists them, so pointers
 * taken before a restore can still be inspected after it.
 */
#include "ui/workspace/windows/WindowLayoutMatching.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The main screen (menu bar 25) and a second screen to its right.
WindowLayoutScreens twoScreens()
{
    // The viable frame is what the 25-high menu bar leaves, 1080 − 25 = 1055. The second screen
    // begins at x = 1920, where the main one ends, and is lower, 1024 against 1080.
    return {QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)}};
}

// A window that keeps its layout as plain values, loading snapshots the way a modular window does.
class FakeWindow : public WindowLayoutWindow {
public:
    FakeWindow(QRectF tl, bool dragTab, QStringList keys = {}) : tl(tl), dragTab(dragTab), keys(std::move(keys)) {}

    // The expanded size is passed in every state; createSnapshot leaves it out unless the window
    // is collapsed, so a stale value does no harm here.
    QVariantMap layoutSnapshot() const override { return WindowLayout::createSnapshot(tl, collapsed, expanded); }
    void loadLayoutSnapshot(const QVariantMap& s) override
    {
        // Counted before anything else, so a load that ends at the same frame still shows. The
        // tests use this to tell a window left alone from one loaded again with its own layout.
        ++loads;
        const auto screens = twoScreens();
        // The steps depend on the collapsed state before the load, so they are worked out before
        // the switch below changes the flag.
        const auto steps = WindowLayout::loadSteps(s, collapsed, screens);
        // The steps give a window frame, menu bar included, while this class keeps a top-left
        // frame. A stored y of 20 comes back as 45 and is turned into 20 again here.
        const QRectF t = WindowLayout::tlFrameForFrame(steps.frame, screens.viableFrame);
        using C = WindowLayout::LoadCase;
        // In the Collapse case the frame arrives at expanded size: 300 × 200 is remembered as the
        // expanded size and the window itself becomes 300 × 15. StayCollapsed takes the expanded
        // size from the steps instead, since its frame is already the low one.
        switch (steps.loadCase) {
        case C::StayCollapsed: expanded = steps.expandedSize; tl = t; break;
        case C::Collapse: collapsed = true; expanded = t.size(); tl = QRectF(t.x(), t.y(), t.width(), 15); break;
        case C::Expand: collapsed = false; tl = t; break;
        case C::StayExpanded: tl = t; break;
        }
    }
    bool isADragTabWindow() const override { return dragTab; }
    QStringList tabControllerKeys() const override { return keys; }
    void removeAllControllersAndClose() override
    {
        // Dropping the keys first mirrors the contract that the tabs leave before the window
        // closes. The flag then hides the window from liveWindows without destroying it.
        keys.clear();
        closed = true;
    }

    QRectF tl;
    bool collapsed = false;
    QSizeF expanded;
    bool dragTab;
    QStringList keys;
    bool closed = false;
    int loads = 0;
};

class FakeHost : public WindowLayoutHost {
public:
    FakeWindow* add(QRectF tl, bool dragTab = true, QStringList keys = {})
    {
        // Each window has its own allocation, so the returned pointer stays valid when the vector
        // grows.
        windows.push_back(std::make_unique<FakeWindow>(tl, dragTab, std::move(keys)));
        return windows.back().get();
    }
    QList<WindowLayoutWindow*> liveWindows() const override
    {
        QList<WindowLayoutWindow*> out;
        for (const auto& w : windows) {
            // The host contract leaves out windows being closed; without this test a second
            // restore would match and close them again.
            if (!w->closed)
                out.append(w.get());
        }
        return out;
    }
    WindowLayoutScreens screens() const override { return twoScreens(); }
    WindowLayoutWindow* createWindowWithSnapshot(const QVariantMap& s) override
    {
        // The window enters as an expanded drag-tab window at the stored top-left frame. The load
        // after it is what brings a collapsed snapshot into its collapsed state, and being a
        // drag-tab window it takes part in later restores.
        FakeWindow* w = add(WindowLayout::getTLWindowFrameFromSnapDict(s, twoScreens()));
        w->loadLayoutSnapshot(s);
        // Loading is part of making the window, so it is taken off the count; loads then means
        // restores applied to a window that already existed.
        w->loads = 0;
        created.append(w);
        return w;
    }

    // Owns every window ever added, closed ones included, in registry order.
    std::vector<std::unique_ptr<FakeWindow>> windows;
    // Non-owning, in order of creation; the pointers live as long as the vector above.
    QList<FakeWindow*> created;
};

QVariantMap tlSnap(QRectF r)
{
    return WindowLayout::getSnapDictForTLWindowFrame(r);
}

// `tl` is the low collapsed frame and `e` the size the window would have when expanded.
QVariantMap collapsedSnap(QRectF tl, QSizeF e)
{
    return WindowLayout::createSnapshot(tl, true, e);
}

// Closed windows count too, so a load shortly before a close is not missed.
int loadsOf(const FakeHost& h)
{
    int n = 0;
    for (const auto& w : h.windows)
        n += w->loads;
    return n;
}

} // namespace

// The effective frame of a collapsed snapshot is its top-left corner with its expanded size. The
// 400 × 15 snapshot with expanded size 400 × 300 therefore equals the live 400 × 300 frame and
// pairs, although the window still has to be collapsed by the load. One point of difference in
// position or width is enough to prevent a pair.
TEST(WindowLayoutMatching, FirstLevelPairsEqualEffectiveFrames)
{
    const QRectF a(100, 100, 400, 300);
    struct Case {
        const char* name;
        QVariantMap wanted;
        bool paired;
    };
    const Case cases[] = {
        {"the same frame", tlSnap(a), true},
        {"collapsed at the same expanded frame", collapsedSnap(QRectF(100, 100, 400, 15), a.size()), true},
        {"one point off", tlSnap(a.translated(1, 0)), false},
        {"one point narrower", tlSnap(a.adjusted(0, 0, -1, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        FakeWindow* w = host.add(a);
        auto now = WindowLayoutMatching::createAllWindowSnapArray(host);
        QList<QVariantMap> later{c.wanted};
        WindowLayoutMatching::findFirstLevelMatches(now, later, host.screens());
        EXPECT_EQ(now.isEmpty(), c.paired);
        EXPECT_EQ(later.isEmpty(), c.paired);
        if (c.paired)
            EXPECT_TRUE(WindowLayout::sameLayout(w->layoutSnapshot(), c.wanted, host.screens()));
        else
            EXPECT_EQ(w->loads, 0);
    }
}

TEST(WindowLayoutMatching, FirstLevelLetsOneWindowTakeSeveralEqualSnapshots)
{
    FakeHost host;
    host.add(QRectF(0, 0, 200, 200));
    host.add(QRectF(0, 0, 200, 200));   // a second window of the same layout
    host.add(QRectF(500, 0, 200, 200));
    auto now = WindowLayoutMatching::createAllWindowSnapArray(host);
    // As many wanted as stacked live windows. The pairing need not be one to one, so the test asks
    // only that both lists lose their equal entries and that the window at x = 500 remains.
    QList<QVariantMap> later{tlSnap(QRectF(0, 0, 200, 200)), tlSnap(QRectF(0, 0, 200, 200))};
    WindowLayoutMatching::findFirstLevelMatches(now, later, host.screens());
    ASSERT_EQ(now.size(), 1);   // both equal live snapshots leave
    EXPECT_EQ(now.at(0).window, host.windows[2].get());
    EXPECT_TRUE(later.isEmpty());
}

TEST(WindowLayoutMatching, SecondLevelChangesNothing)
{
    FakeHost host;
    host.add(QRectF(0, 0, 200, 200));
    auto now = WindowLayoutMatching::createAllWindowSnapArray(host);
    // An exact match that the first level would take, so an empty second level is the only way
    // both lists can keep their entry.
    QList<QVariantMap> later{tlSnap(QRectF(0, 0, 200, 200))};
    WindowLayoutMatching::findSecondLevelMatches(now, later);
    EXPECT_EQ(now.size(), 1);
    EXPECT_EQ(later.size(), 1);
    EXPECT_EQ(loadsOf(host), 0);
}

TEST(WindowLayoutMatching, ThirdLevelScores)
{
    const QRectF a(0, 0, 100, 100);
    struct Case {
        QRectF b;
        float score;
    };
    // The union is the bounding rectangle of the two frames, not the sum of their areas. For the
    // last case it spans 600 × 600 = 360000, so distance costs score even when nothing overlaps.
    // The third case has 5000 − 10000 = −5000 and a weight of 5000 / 10000 × 0.9 + 0.1 = 0.55,
    // which makes −2750.
    const Case cases[] = {
        {a, 0.f},                                      // equal frames: perfect
        {QRectF(50, 0, 100, 100), -10000.f * 0.1f},    // same size, half over: 5000 − 15000
        {QRectF(0, 0, 100, 50), -5000.f * 0.55f},      // inside, half the area
        {QRectF(500, 500, 100, 100), -360000.f * 0.1f} // apart: all of the union uncovered
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WindowLayoutMatching::thirdLevelScore(a, c.b), c.score);
    // A zero-area live window cannot divide by zero.
    EXPECT_TRUE(std::isfinite(WindowLayoutMatching::thirdLevelScore(QRectF(0, 0, 0, 0), a)));
}

TEST(WindowLayoutMatching, ThirdLevelPairsTheBestOverlapOnce)
{
    FakeHost host;
    // The distant window is registered first, so taking windows in registry order would pick the
    // wrong one. It scores (0 − 1100 × 700) × 0.1 = −77000; the near one scores (87000 − 93000) ×
    // 0.1 = −600 and wins.
    FakeWindow* far = host.add(QRectF(900, 500, 300, 300));
    FakeWindow* near = host.add(QRectF(110, 100, 300, 300));
    auto now = WindowLayoutMatching::createAllWindowSnapArray(host);
    QList<QVariantMap> later{tlSnap(QRectF(100, 100, 300, 300))};
    WindowLayoutMatching::findThirdLevelMatches(now, later, host.screens());
    EXPECT_TRUE(later.isEmpty());
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now.at(0).window, far);   // the other stays for the caller
    EXPECT_EQ(near->tl, QRectF(100, 100, 300, 300));
    EXPECT_EQ(far->loads, 0);
}

TEST(WindowLayoutMatching, LoadingTheCurrentLayoutChangesNothing)
{
    FakeHost host;
    host.add(QRectF(0, 0, 400, 300), true, {"layer 1"});
    host.add(QRectF(0, 0, 400, 300), true, {"layer 2"});   // stacked on the first
    host.add(QRectF(2000, 40, 500, 400), true, {"plugin"});   // on the second screen
    // State is set directly instead of through a load, so the count starts at zero.
    FakeWindow* c = host.add(QRectF(600, 10, 250, 15), true, {"input"});
    c->collapsed = true;
    c->expanded = QSizeF(250, 180);
    host.add(QRectF(30, 30, 200, 600), false);   // a panel takes no part
    const auto before = WindowLayoutMatching::createAllWindowSnapArray(host);
    ASSERT_EQ(before.size(), 4);

    PLLogCapture log;
    // Feeding back the live snapshots must be a complete no-op. The two stacked windows share one
    // frame, and both must be recognised, or one would be closed as unwanted. The second-screen
    // and collapsed windows must pass the repair unchanged, which the silent log confirms.
    WindowLayoutMatching::loadAllWindowSnapArray(host, WindowLayoutMatching::snapshotList(before));
    EXPECT_EQ(loadsOf(host), 0);
    EXPECT_TRUE(host.created.isEmpty());
    for (const auto& w : host.windows)
        EXPECT_FALSE(w->closed);
    EXPECT_EQ(log.total(), 0);
}

TEST(WindowLayoutMatching, EmptyLayoutClosesEveryDragTabWindow)
{
    FakeHost host;
    host.add(QRectF(0, 0, 400, 300), true, {"a"});
    host.add(QRectF(500, 0, 400, 300), true, {"b", "c"});
    FakeWindow* panel = host.add(QRectF(30, 30, 200, 600), false);
    // An empty list is a valid layout that wants no windows, unlike the values further down that
    // are not lists. The panel is no drag-tab window and so survives.
    WindowLayoutMatching::loadAllWindowSnapArray(host, QVariantList());
    for (const auto& w : host.windows) {
        if (w.get() != panel) {
            EXPECT_TRUE(w->closed);
            EXPECT_TRUE(w->keys.isEmpty());
        }
    }
    EXPECT_FALSE(panel->closed);

    // A value that is not a layout at all closes nothing.
    FakeHost other;
    other.add(QRectF(0, 0, 400, 300));
    WindowLayoutMatching::loadAllWindowSnapArray(other, QVariant());
    WindowLayoutMatching::loadAllWindowSnapArray(other, QStringLiteral("layout"));
    EXPECT_FALSE(other.windows[0]->closed);
}

TEST(WindowLayoutMatching, RestoreKeepsMovesClosesAndCreates)
{
    FakeHost host;
    FakeWindow* kept = host.add(QRectF(0, 0, 400, 300));
    FakeWindow* moved = host.add(QRectF(1000, 0, 400, 300));
    FakeWindow* unwanted = host.add(QRectF(0, 600, 90, 90));
    // After the exact pair, the 90 × 90 window scores (8100 − 10000) × 0.31, about −591, with the
    // 100 × 100 frame, and the moved window (115050 − 125050) × 0.1 = −1000 with its own. Both
    // live windows are then used up, leaving the 0-wide and the 320 × 240 snapshots without a
    // window.
    const QVariantList wanted{tlSnap(QRectF(0, 0, 400, 300)), tlSnap(QRectF(1010, 5, 400, 300)),
                              tlSnap(QRectF(0, 600, 100, 100)), tlSnap(QRectF(50, 50, 0, 100)),
                              tlSnap(QRectF(700, 300, 320, 240))};
    // Three live, five wanted: exact, near, near, 0 wide (never made), new.
    WindowLayoutMatching::loadAllWindowSnapArray(host, wanted);
    EXPECT_EQ(kept->loads, 0);
    EXPECT_EQ(moved->tl, QRectF(1010, 5, 400, 300));
    EXPECT_FALSE(unwanted->closed);   // the third level gave it the nearest wanted frame
    ASSERT_EQ(host.created.size(), 1);   // the 0-wide one makes nothing
    EXPECT_EQ(host.created[0]->tl, QRectF(700, 300, 320, 240));

    // Wanting only the first: the others are emptied and closed, the first is left alone.
    WindowLayoutMatching::loadAllWindowSnapArray(host, QVariantList{tlSnap(QRectF(0, 0, 400, 300))});
    EXPECT_FALSE(kept->closed);
    EXPECT_EQ(kept->loads, 0);
    EXPECT_TRUE(moved->closed);
    EXPECT_TRUE(unwanted->closed);
    EXPECT_TRUE(host.created[0]->closed);
}

TEST(WindowLayoutMatching, StoredLayoutsAreRepairedWithOneLogLineEach)
{
    QVariantList deep{tlSnap(QRectF(10, 10, 100, 100))};
    // Each pass wraps the list once more, giving a depth far beyond the three levels of the nested
    // case, which must still be read.
    for (int i = 0; i < 1000; ++i)
        deep = QVariantList{deep};
    QVariantList nested{QVariantList{QVariantList{tlSnap(QRectF(10, 10, 100, 100))}}};
    QVariantList many;
    // Five more than the limit, each shifted by one point so that no two frames are equal. The
    // first sits at x = 0, which shows that the cut keeps the front of the list.
    for (int i = 0; i < WindowLayout::kMaxLayoutWindows + 5; ++i)
        many.append(tlSnap(QRectF(i, 0, 100, 100)));

    struct Case {
        const char* name;
        QVariantList stored;
        int lines;                // log lines of the repair
        qsizetype windows;        // windows made
        QRectF firstTL;           // the first made window's top-left frame, when one is
    };
    // A window off every screen keeps its size and is pushed to the nearest place on the main
    // screen: at y 5000 and 200 high it ends at 1055 − 200 = 855, and far right at 1920 − 300 =
    // 1620. The edge case has its bottom at −55 + 25 + 30 = 0, which only touches the screen. A
    // negative size drops the snapshot, while an excessive one is clamped.
    const Case cases[] = {
        {"off every screen", {tlSnap(QRectF(-9000, 5000, 300, 200))}, 1, 1, QRectF(0, 855, 300, 200)},
        {"far right", {tlSnap(QRectF(1e12, 0, 300, 200))}, 1, 1, QRectF(1620, 0, 300, 200)},
        // Its bottom edge on the main screen's top edge: no point of it on a screen.
        {"touching a screen's edge only", {tlSnap(QRectF(10, -55, 300, 30))}, 1, 1, QRectF(10, 0, 300, 30)},
        {"on the second screen", {tlSnap(QRectF(2000, 40, 300, 200))}, 0, 1, QRectF(2000, 40, 300, 200)},
        {"huge size", {tlSnap(QRectF(0, 0, 1e9, 300))}, 1, 1, QRectF(0, 0, WindowLayout::kMaxWindowExtent, 300)},
        {"negative size", {tlSnap(QRectF(10, 10, -300, 200))}, 1, 0, {}},
        {"huge expanded size", {collapsedSnap(QRectF(10, 10, 300, 15), QSizeF(300, 1e15))}, 1, 1,
         QRectF(10, 10, 300, 15)},
        {"not a snapshot", {QStringLiteral("window"), tlSnap(QRectF(10, 10, 100, 100))}, 1, 1, QRectF(10, 10, 100, 100)},
        {"nested a little", nested, 0, 1, QRectF(10, 10, 100, 100)},
        {"nested without end", deep, 1, 0, {}},
        {"too many windows", many, 1, WindowLayout::kMaxLayoutWindows, QRectF(0, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host starts empty, so nothing can be matched and each usable snapshot has to become
        // a new window.
        FakeHost host;
        PLLogCapture log;
        WindowLayoutMatching::loadAllWindowSnapArray(host, c.stored);
        EXPECT_EQ(log.count("err:"), c.lines);
        // Stops the test on a mismatch, because the first created window is read below.
        ASSERT_EQ(host.created.size(), c.windows);
        if (c.windows > 0) {
            EXPECT_EQ(host.created[0]->tl, c.firstTL);
            // The tab controllers find the window by the snapshot as it was stored.
            const QVariantMap first = c.stored.at(0).typeId() == QMetaType::QVariantMap ? c.stored.at(0).toMap()
                                                                                       : QVariantMap();
            // Cases that begin with a string or a nested list have no stored snapshot to look up.
            // For the others the repaired form matters: the snapshot at (−9000, 5000) equals no
            // live frame, yet must lead to the window made at (0, 855).
            if (!first.isEmpty()) {
                EXPECT_EQ(WindowLayoutMatching::findViewMatchingSnapshot(host, first), host.created[0]);
            }
        }
    }
}

TEST(WindowLayoutMatching, TabsOfControllersThatNoLongerExistAreDropped)
{
    FakeHost host;
    host.add(QRectF(0, 0, 400, 300), true, {"layer 1", "plugin"});
    const QVariantMap wind = tlSnap(QRectF(5, 5, 400, 300));
    const QVariantMap restores{{"RestWin", true}, {"wind", wind}};
    // Four outcomes in one list: a wanted window, a missing controller that is logged and dropped,
    // a tab without "RestWin" whose "wind" is ignored, and a repeat of the first that adds
    // nothing.
    const QList<WindowLayoutTab> tabs{{"layer 1", restores}, {"gone", restores},
                                      {"plugin", {{"wind", tlSnap(QRectF(9, 9, 9, 9))}}},   // keeps its place
                                      {"layer 1", restores}};
    PLLogCapture log;
    const auto wanted = WindowLayoutMatching::windowsWantedByTabs(host, tabs);
    EXPECT_EQ(wanted, QList<QVariantMap>{wind});   // once
    EXPECT_EQ(log.count("no longer exists"), 1);
}

TEST(WindowLayoutMatching, FindViewMatchingSnapshotComparesLayoutExactly)
{
    FakeHost host;
    FakeWindow* c = host.add(QRectF(100, 100, 300, 15));
    c->collapsed = true;
    c->expanded = QSizeF(300, 200);
    struct Case {
        const char* name;
        QVariantMap s;
        bool found;
    };
    // Each miss differs from the live window in one respect: 201 for 200 in the expanded height,
    // or the collapsed flag at an identical frame. The empty snapshot must not match by accident
    // through its zero frame.
    const Case cases[] = {
        {"its own snapshot", collapsedSnap(QRectF(100, 100, 300, 15), QSizeF(300, 200)), true},
        {"other expanded size", collapsedSnap(QRectF(100, 100, 300, 15), QSizeF(300, 201)), false},
        {"expanded at that frame", tlSnap(QRectF(100, 100, 300, 15)), false},
        {"empty", {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(WindowLayoutMatching::findViewMatchingSnapshot(host, k.s) != nullptr, k.found);
    }
}
