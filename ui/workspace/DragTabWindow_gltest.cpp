/*
 * Exercises tab windows and their bottom strips through synthetic Qt events, so no real
 * window-system drag is needed. Tabs are owned by the shared pointers each test holds, because a
 * window refers to them weakly; the windows themselves are raw pointers that either close during a
 * test or are deleted by the fixture afterwards. Drops reach a strip as an enter event followed by
 * a drop event, and whole drags go through a replaceable runner that is shared state of the strip
 * class. Tab order is compared by title, which makes a wrong move readable in the failure output.
 */
#include "ui/workspace/DragTabWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/workspace/DragTabDestView.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/tests/DragTabTestTab.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs tab drags with the function given, in place of the window system's drag.
struct FunctionDrags : DragTabDestView::DragRunner {
    // Receives the source strip, the payload and an out parameter for the point where the drag
    // ended; the returned action tells the strip whether a target took the tab.
    std::function<Qt::DropAction(DragTabDestView*, DragTabMimeData*, QPoint*)> run;
    Qt::DropAction runDrag(DragTabDestView* source, DragTabMimeData* data, QPoint* end) override { return run(source, data, end); }
};

using Tab = DragTabTestTab;

// Titles are numbered by creation, "T0", "T1" and so on, so they keep identifying a tab after the
// order changes. The caller must hold the list for as long as a window uses the tabs.
QList<std::shared_ptr<Tab>> makeTabs(int n)
{
    QList<std::shared_ptr<Tab>> out;
    for (int i = 0; i < n; ++i)
        out.append(std::make_shared<Tab>(QStringLiteral("T%1").arg(i)));
    return out;
}

QStringList titles(DragTabWindow* w)
{
    QStringList out;
    for (const auto& c : w->controllers())
        out.append(c->controllerTabTitle());
    return out;
}

// Adding in list order makes the first tab the selected one, since later additions leave an
// existing selection alone.
DragTabWindow* windowWith(const QList<std::shared_ptr<Tab>>& tabs, const QRect& frame)
{
    DragTabWindow* w = DragTabWindow::createWithFrame(frame);
    for (const auto& t : tabs)
        w->addController(t);
    w->show();
    return w;
}

// Delivers a drop of our data at a strip point, as the platform's drag would.
bool dropOn(DragTabDestView* strip, QMimeData* data, const QPoint& at)
{
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &enter);
    // A refused enter ends the drag here, because a widget that declined the enter must not be
    // sent the drop.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &drop);
    return drop.isAccepted();
}

// The left button is named as the cause for moves too; what is held down comes from the last
// argument, so a release passes no buttons.
void mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Despite the name, the default point is a quarter of the way across, in the left half, where a
// drop goes before the tab; 0.75 goes after it. It measures the visible part, since a compressed
// tab can be partly covered, and gives strip coordinates.
QPoint tabCentre(DragTabDestView* strip, int i, double fraction = 0.25)
{
    const QRectF r = strip->placeholders().at(i).visibleRect;
    return QPoint(int(r.x() + r.width() * fraction), int(r.center().y()));
}

class DragTabWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The runner is a local of the test body and is already gone by now, so the pointer to it
        // has to be cleared before anything else happens.
        DragTabDestView::setDragRunner(nullptr);
        for (DragTabWindow* w : DragTabWindow::allWindows())
            delete w;
        // Windows that closed themselves are no longer listed above and wait for deferred
        // deletion; no event loop runs between tests, so it is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

TEST_F(DragTabWindowTest, InsertRemoveAndSelectKeepOneSelectionAndPostOncePerChange)
{
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(DragTabWindow::selectedTabChangedNotification(), nullptr,
                                                                 [&](const PLNotification&) { ++posts; });
    DragTabWindow* w = DragTabWindow::create();
    EXPECT_EQ(w->geometry().size(), QSize(80, 60));
    EXPECT_FALSE(w->selectedController());
    auto tabs = makeTabs(4);
    const struct {
        const char* step;
        int tab;           // acted on
        QStringList order;
        int selected;      // index into tabs, -1 none
        // A running total, not a count per step: the first add posts once because it creates the
        // selection, the next three leave it at 1, and only a real change of selection raises it
        // again.
        int postsAfter;
    } steps[] = {
        {"add", 0, {"T0"}, 0, 1},
        {"add", 1, {"T0", "T1"}, 0, 1},
        {"insert0", 2, {"T2", "T0", "T1"}, 0, 1},
        {"insert9", 3, {"T2", "T0", "T1", "T3"}, 0, 1},
        {"select", 1, {"T2", "T0", "T1", "T3"}, 1, 2},
        {"select", 1, {"T2", "T0", "T1", "T3"}, 1, 2},   // already selected
        {"remove", 3, {"T2", "T0", "T1"}, 1, 2},          // unselected: selection kept
        {"remove", 1, {"T2", "T0"}, 2, 3},                // selected: tab 0 follows
    };
    for (const auto& s : steps) {
        const QString step = s.step;
        if (step == "add")
            w->addController(tabs[s.tab]);
        else if (step == "insert0")
            w->insertController(tabs[s.tab], 0);
        else if (step == "insert9")
            w->insertController(tabs[s.tab], 9);
        else if (step == "select")
            w->selectController(tabs[s.tab].get());
        else
            w->removeController(tabs[s.tab].get());
        EXPECT_EQ(titles(w), s.order) << step.toStdString();
        EXPECT_EQ(w->selectedController(), s.selected < 0 ? nullptr : tabs[s.selected]) << step.toStdString();
        EXPECT_EQ(posts, s.postsAfter) << step.toStdString();
    }
    // Both removals renumbered the remaining tabs by position, so the final order T2, T0 gives
    // desired indices 0 and 1.
    EXPECT_EQ(tabs[2]->desiredIndex(), 0);
    EXPECT_EQ(tabs[0]->desiredIndex(), 1);
    // A removed tab remembers the snapshot of the window it left, which still matches because the
    // window has not moved since.
    EXPECT_EQ(tabs[1]->lastWinFrameSnap(), w->createSnapshot());
    ASSERT_TRUE(tabs[2]->contentView());
    EXPECT_EQ(tabs[2]->contentView()->parentWidget(), w);
    EXPECT_EQ(tabs[2]->contentView()->geometry(), w->selectedControllerRect());

    QPointer<DragTabWindow> guard(w);
    w->removeController(tabs[2].get(), false);   // without closing: stays
    EXPECT_TRUE(DragTabWindow::allWindows().contains(w));
    w->removeController(tabs[0].get());          // the last one closes it
    // Closing takes the window off the list at once, but the object lives until deferred deletions
    // run, which is why the guard is checked only after the next call.
    EXPECT_FALSE(DragTabWindow::allWindows().contains(w));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_FALSE(tabs[0]->dragTabWindow());
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DragTabWindowTest, DropIndexAndTheSelfDropNoOp)
{
    auto tabs = makeTabs(3);
    DragTabWindow* w = windowWith(tabs, QRect(100, 100, 400, 200));
    DragTabDestView* strip = w->tabView();
    // The cases build on each other: each starts from the order the one before left, and the first
    // number is a position in that order, not a tab's title. In the fourth case position 2 holds
    // T2, which dropped before position 0 turns T1, T0, T2 into T2, T1, T0.
    const struct {
        int from;
        int onTab;
        double fraction;   // < 0: an empty part of the strip
        QStringList order;
    } cases[] = {
        {0, 0, 0.25, {"T0", "T1", "T2"}},   // onto itself
        {0, 0, 0.75, {"T0", "T1", "T2"}},   // just after itself: the same place
        {0, 1, 0.75, {"T1", "T0", "T2"}},   // one to the right
        {2, 0, 0.25, {"T2", "T1", "T0"}},   // left half: before
        {1, 0, -1, {"T1", "T2", "T0"}},     // empty strip: position 0
    };
    for (const auto& c : cases) {
        DragTabMimeData data(strip, c.from);
        // Tabs are packed towards the right end, so a point 2 pixels from the left edge lies on
        // none of these three short tabs.
        const QPoint at = c.fraction < 0 ? QPoint(2, 6) : tabCentre(strip, c.onTab, c.fraction);
        // A drop that changes nothing is still accepted, so that the drag does not count as having
        // ended outside the strips.
        EXPECT_TRUE(dropOn(strip, &data, at));
        EXPECT_EQ(titles(w), c.order) << c.from << " " << c.onTab;
        EXPECT_FALSE(strip->receivingDrag());
    }
}

TEST_F(DragTabWindowTest, ADragWhosePayloadIsNotOursIsRefused)
{
    auto tabs = makeTabs(2);
    DragTabWindow* w = windowWith(tabs, QRect(100, 100, 400, 200));
    QMimeData foreign;
    // The format name and a plausible index are both present, yet neither is enough: the index
    // travels in the payload object itself, not in its bytes.
    foreign.setData(DragTabDestView::dragType(), QByteArray("0"));
    EXPECT_FALSE(dropOn(w->tabView(), &foreign, tabCentre(w->tabView(), 0)));
    EXPECT_EQ(DragTabDestView::payloadIndex(&foreign), -1);
    DragTabMimeData ours(w->tabView(), 1);
    EXPECT_EQ(DragTabDestView::payloadIndex(&ours), 1);
    EXPECT_TRUE(ours.data(DragTabDestView::dragType()).isEmpty());   // no bytes for anyone else
    EXPECT_EQ(titles(w), (QStringList{"T0", "T1"}));
}

TEST_F(DragTabWindowTest, ATabPulledFromOneWindowToAnotherMovesAndTheEmptiedWindowCloses)
{
    auto a = makeTabs(2);
    auto b = QList<std::shared_ptr<Tab>>{std::make_shared<Tab>("B0")};
    DragTabWindow* wa = windowWith(a, QRect(100, 100, 400, 200));
    DragTabWindow* wb = windowWith(b, QRect(700, 100, 400, 200));
    // The platform drag: drop wherever the cursor ends, as the window system would.
    QPoint target;
    FunctionDrags runner;
    // Stands in for the window system: it reports the end point in global coordinates and offers
    // the drop to each window's strip under it, stopping at the first that accepts.
    runner.run = [&](DragTabDestView*, DragTabMimeData* data, QPoint* end) {
        *end = target;
        for (DragTabWindow* w : DragTabWindow::allWindows()) {
            DragTabDestView* s = w->tabView();
            const QPoint local = s->mapFromGlobal(target);
            if (s->rect().contains(local) && dropOn(s, data, local))
                return Qt::MoveAction;
        }
        return Qt::IgnoreAction;
    };
    DragTabDestView::setDragRunner(&runner);
    // The strip is held by a guarded pointer because dragging out the last tab closes its window,
    // which may take the strip along before the release is sent.
    auto pull = [](QPointer<DragTabDestView> strip, int tab, const QPoint& dest) {
        const QPoint start = tabCentre(strip, tab);
        mouse(strip, QEvent::MouseButtonPress, start, Qt::LeftButton);
        mouse(strip, QEvent::MouseMove, start + QPoint(10, -10), Qt::LeftButton);   // under 30: no drag yet
        EXPECT_EQ(strip->dragTabWindow()->controllers().size() > 0, true);
        mouse(strip, QEvent::MouseMove, strip->mapFromGlobal(dest), Qt::LeftButton);
        if (strip)
            mouse(strip, QEvent::MouseButtonRelease, strip->mapFromGlobal(dest), Qt::NoButton);
    };
    // Has to be set before the pull, since the runner reads this variable while the move event is
    // being handled. Three quarters across B0 means after it, giving B0, T1.
    target = wb->tabView()->mapToGlobal(tabCentre(wb->tabView(), 0, 0.75));
    pull(wa->tabView(), 1, target);
    EXPECT_EQ(titles(wa), (QStringList{"T0"}));
    EXPECT_EQ(titles(wb), (QStringList{"B0", "T1"}));
    EXPECT_EQ(wb->selectedController(), a[1]);
    EXPECT_EQ(a[1]->dragTabWindow(), wb);
    EXPECT_EQ(a[1]->contentView()->window(), wb);
    EXPECT_EQ(wa->selectedController(), a[0]);

    QPointer<DragTabWindow> guard(wa);
    target = wb->tabView()->mapToGlobal(QPoint(2, 6));
    pull(wa->tabView(), 0, target);   // its last tab
    EXPECT_EQ(titles(wb), (QStringList{"T0", "B0", "T1"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

TEST_F(DragTabWindowTest, ADropOutsideEveryWindowOpensANewOneOnlyForOneOfSeveralTabs)
{
    auto tabs = makeTabs(2);
    DragTabWindow* w = windowWith(tabs, QRect(100, 100, 400, 200));
    DragTabDestView* strip = w->tabView();
    // Calls the end-of-drag step directly with a global point, the resulting action and the tab's
    // index, so no runner is involved.
    strip->dragEndedAt(QPoint(900, 600), Qt::IgnoreAction, 1);
    ASSERT_TRUE(tabs[1]->dragTabWindow());
    DragTabWindow* nw = tabs[1]->dragTabWindow();
    EXPECT_NE(nw, w);
    EXPECT_EQ(nw->geometry(), QRect(840, 590, 400, 200));   // top 10 above, left 60 left of the drop
    EXPECT_EQ(titles(w), (QStringList{"T0"}));
    strip->dragEndedAt(QPoint(900, 600), Qt::IgnoreAction, 0);   // the only tab: nothing
    EXPECT_EQ(tabs[0]->dragTabWindow(), w);
    strip->dragEndedAt(QPoint(1910, 1070), Qt::MoveAction, 0);   // taken by a strip: nothing
    EXPECT_EQ(tabs[0]->dragTabWindow(), w);
}

TEST_F(DragTabWindowTest, TabLayoutPacksRightAndCompressesAroundTheSelectedTab)
{
    // Each tab is its text width plus 12. In the first case that is 32 and 42: the last tab ends
    // at 196, 4 short of the strip's 200, and the other starts at 154 - 4 - 32 = 118. In the
    // second, three tabs of 32 with gaps of 2 end at 96 and begin at -4, slightly outside the
    // strip.
    const struct {
        QList<double> widths;
        int selected;
        double width;
        QList<double> xs;      // visible x
        QList<double> vis;     // visible width
    } cases[] = {
        {{20, 30}, 0, 200, {118, 154}, {32, 42}},              // packed right, 4 apart
        {{20, 20, 20}, 1, 100, {-4, 30, 64}, {32, 32, 32}},    // gaps shrink to 2
        {{40, 40, 40}, 1, 100, {0, 0, 0}, {0, 0, 0}},          // narrowed: checked below
    };
    for (const auto& c : cases) {
        const auto tabs = DragTabDestView::layoutTabs(c.widths, c.selected, c.width);
        ASSERT_EQ(tabs.size(), c.widths.size());
        double low = 1e9, high = -1e9;
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            low = std::min(low, tabs[i].spriteRect.left());
            high = std::max(high, tabs[i].spriteRect.right());
            EXPECT_EQ(tabs[i].selected, i == c.selected);
            // The flag includes the selected tab itself, hence the "or equal".
            EXPECT_EQ(tabs[i].leftOfSelected, i <= c.selected);
        }
        const auto& sel = tabs[c.selected];
        EXPECT_EQ(sel.visibleRect, sel.spriteRect);   // the selected tab stays whole
        EXPECT_EQ(sel.spriteRect.width(), std::floor(c.widths[c.selected] + 12));
        // Zeros in the table mark the case without exact positions: three tabs of 52 cannot fit in
        // 100, so only the total spread and the clipping are checked. A tab left of the selected
        // one keeps its left edge and loses its right part.
        if (c.xs.first() == 0 && c.vis.first() == 0) {
            EXPECT_LE(high - low, c.width + 1);
            EXPECT_LT(tabs[0].visibleRect.width(), tabs[0].spriteRect.width());   // shows its left part
            EXPECT_EQ(tabs[0].visibleRect.left(), tabs[0].spriteRect.left());
            continue;
        }
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            EXPECT_EQ(tabs[i].visibleRect.x(), c.xs[i]) << i;
            EXPECT_EQ(tabs[i].visibleRect.width(), c.vis[i]) << i;
        }
    }
}

TEST_F(DragTabWindowTest, AControllerFindsItsWindowByItsSnapshotAndMovesInAtItsIndex)
{
    auto tabs = makeTabs(3);
    DragTabWindow* home = windowWith({tabs[0], tabs[1]}, QRect(100, 100, 400, 200));
    DragTabWindow* other = windowWith({tabs[2]}, QRect(700, 300, 400, 200));
    // Makes room for the incoming tab: with T0 at 0 and T1 at 2, the snapshot's index 1 sorts T2
    // between them. Left at 1, T1 would tie with it.
    tabs[1]->setDesiredIndex(2);
    const QVariantMap snap{{"RestWin", true}, {"wind", home->createSnapshot()}, {"tbIndx", 1}, {"tbSlctd", true}};
    tabs[2]->loadSnapshot(snap);
    EXPECT_EQ(tabs[2]->dragTabWindow(), home);
    EXPECT_EQ(titles(home), (QStringList{"T0", "T2", "T1"}));
    EXPECT_EQ(home->selectedController(), tabs[2]);
    EXPECT_TRUE(DragTabWindow::allWindows().contains(other));   // emptied by a snapshot: stays open
    EXPECT_TRUE(other->controllers().isEmpty());
    // This frame belongs to neither open window, so the lookup finds nothing and the tab keeps its
    // place.
    tabs[1]->loadSnapshot({{"RestWin", true}, {"wind", QVariantMap{{"tlFrm", "{{5, 5}, {9, 9}}"}}}});
    EXPECT_EQ(tabs[1]->dragTabWindow(), home);   // no such window: stays
}
