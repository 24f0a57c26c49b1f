/*
 * Drives real drag-tab windows through storing, disturbing and loading layouts, and through the
 * window lock. Each test is a table of cases whose loop body builds its own windows and tabs and
 * ends with closeAll(), because window list, drag runner and lock seam are shared by the whole
 * process. Windows are compared by geometry, sorted from left to right. Mouse events are sent
 * straight to the tab strip, and a substitute runner answers the drag.
 */
#include "ui/workspace/WorkspaceLayoutHost.h"

#include "platform/testing/PLLogCapture.h"
#include "ui/workspace/DragTabDestView.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/tests/DragTabTestTab.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/windows/WindowLayout.h"
#include "ui/workspace/windows/WindowsSeams.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs tab drags with the function given, in place of the window system's drag.
struct FunctionDrags : DragTabDestView::DragRunner {
    // Has to be set before a drag runs, as calling an empty std::function throws.
    std::function<Qt::DropAction(DragTabDestView*, DragTabMimeData*, QPoint*)> run;
    Qt::DropAction runDrag(DragTabDestView* source, DragTabMimeData* data, QPoint* end) override { return run(source, data, end); }
};

using Tab = DragTabTestTab;

// The window is returned as a plain pointer; closeAll() deletes it if the test has not closed it.
DragTabWindow* windowWith(const std::shared_ptr<Tab>& tab, const QRect& frame)
{
    DragTabWindow* w = DragTabWindow::createWithFrame(frame);
    w->addController(tab);
    w->show();
    return w;
}

void flushDeletes()
{
    // Qt holds deleteLater() objects until control returns to an event loop. None runs inside a
    // test body, so their deletion is delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<QRect> frames()
{
    QList<QRect> out;
    for (DragTabWindow* w : DragTabWindow::allWindows())
        out.append(w->geometry());
    // Sorting by x makes the result independent of the window list's order; expected lists must
    // therefore be written from left to right.
    std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return out;
}

void closeAll()
{
    // The lock test's runner is a local of its loop body, so the pointer has to be cleared before
    // that body ends.
    DragTabDestView::setDragRunner(nullptr);
    WindowsSeams::windowLockFlag.reset();
    for (DragTabWindow* w : DragTabWindow::allWindows())
        delete w;
    flushDeletes();
}

class WorkspaceLayoutTest : public ::testing::Test {
protected:
    // Covers a failed ASSERT, which returns from the test before the closeAll() at the end of the
    // loop.
    void TearDown() override { closeAll(); }
};

// Same size, but kA spans x 100 to 500 and kB starts at 700, so sorting by x puts kA first.
const QRect kA(100, 100, 400, 200), kB(700, 300, 400, 200);
} // namespace

TEST_F(WorkspaceLayoutTest, AStoredLayoutComesBackAndTheCurrentOneChangesNothing)
{
    enum Load { Saved, Current, Empty, NotAList };
    const struct {
        const char* name;
        std::function<void(DragTabWindow* a, DragTabWindow* b)> disturb;
        Load load;
        QList<QRect> after;
        bool sameWindows;   // both original windows still there
    } cases[] = {
        {"moved and resized", [](DragTabWindow*, DragTabWindow* b) { b->setGeometry(900, 500, 300, 150); }, Saved, {kA, kB}, true},
        {"closed", [](DragTabWindow* a, DragTabWindow*) { a->removeAllControllersAndClose(); }, Saved, {kA, kB}, false},
        {"current layout", [](DragTabWindow*, DragTabWindow*) {}, Current, {kA, kB}, true},
        {"empty layout", [](DragTabWindow*, DragTabWindow*) {}, Empty, {}, false},
        {"not a list", [](DragTabWindow*, DragTabWindow* b) { b->setGeometry(900, 500, 300, 150); }, NotAList,
         {kA, QRect(900, 500, 300, 150)}, true},
    };
    for (const auto& c : cases) {
        auto ta = std::make_shared<Tab>("A"), tb = std::make_shared<Tab>("B");
        // QPointer turns null when its window is deleted, so the checks after loading can ask
        // about a closed window without touching freed memory.
        QPointer<DragTabWindow> a(windowWith(ta, kA)), b(windowWith(tb, kB));
        // Stored before the disturbance, so loading it has to undo what disturb() did.
        const QVariantList saved = DragTabWindowContentView::createAllWindowSnapArray();
        ASSERT_EQ(saved.size(), 2) << c.name;
        c.disturb(a, b);
        // A window closed by disturb() has to be gone before the load, or it could still be
        // matched to a stored entry.
        flushDeletes();
        switch (c.load) {
        case Saved: DragTabWindowContentView::loadAllWindowSnapArray(saved); break;
        case Current: DragTabWindowContentView::loadAllWindowSnapArray(DragTabWindowContentView::createAllWindowSnapArray()); break;
        case Empty: DragTabWindowContentView::loadAllWindowSnapArray(QVariantList{}); break;
        // A string in place of the list must leave the windows alone: b stays at the 900, 500
        // where disturb() put it, unlike the empty list, which closes both.
        case NotAList: DragTabWindowContentView::loadAllWindowSnapArray(QStringLiteral("x")); break;
        }
        flushDeletes();
        EXPECT_EQ(frames(), c.after) << c.name;
        // A window that still exists but is closing counts as gone.
        EXPECT_EQ(a && b && !a->closing() && !b->closing(), c.sameWindows) << c.name;
        if (c.load == Empty) {
            EXPECT_FALSE(ta->dragTabWindow()) << c.name;
            EXPECT_FALSE(ta->lastWinFrameSnap().isEmpty()) << c.name;   // remembers where it was
        }
        // A closed window's tab finds the window made in its place by its "wind" snapshot.
        if (!ta->dragTabWindow() && c.load == Saved) {
            // Entry 0 is taken as A's snapshot. In the "closed" case tab A has lost its window,
            // and must end up in the new one at kA.
            ta->loadSnapshot({{"RestWin", true}, {"wind", saved.at(0)}});
            ASSERT_TRUE(ta->dragTabWindow()) << c.name;
            EXPECT_EQ(ta->dragTabWindow()->geometry(), kA) << c.name;
        }
        closeAll();
    }
}

TEST_F(WorkspaceLayoutTest, ACollapsedWindowStoresItsExpandedSizeAndComesBackCollapsed)
{
    // The four pairings of stored and current state, so that loading is seen to collapse, to
    // expand and to leave the state as it is.
    const struct {
        bool storedCollapsed;
        bool collapsedWhenLoading;
    } cases[] = {{true, false}, {true, true}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        auto t = std::make_shared<Tab>("T");
        DragTabWindow* w = windowWith(t, kA);
        ModularWindowContentView* v = w->contentView();
        v->setCollapsedFlag(c.storedCollapsed);
        const QVariantMap snap = w->createSnapshot();
        const WindowLayoutScreens screens = WorkspaceLayoutHost::currentScreens();
        EXPECT_EQ(snap.contains("clps"), c.storedCollapsed);
        EXPECT_EQ(snap.contains("exSz"), c.storedCollapsed);
        EXPECT_EQ(WindowLayout::collapsedFlag(snap), c.storedCollapsed);
        // A collapsed window is stored 15 high, with its full 400 x 200 kept apart under "exSz";
        // an expanded one is stored 200 high.
        EXPECT_EQ(WindowLayout::getTLWindowFrameFromSnapDict(snap, screens).height(), c.storedCollapsed ? 15 : 200);
        EXPECT_EQ(DragTabWindow::frameFromSnapshot(snap), kA);   // the expanded frame
        if (c.storedCollapsed) {
            EXPECT_EQ(WindowLayout::expandedSize(snap), QSizeF(400, 200));
        }
        EXPECT_EQ(t->contentView()->geometry(), w->selectedControllerRect());   // laid out by the expanded size

        // Puts the window into the state the case asks for and then moves it, so the load has both
        // flag and position to restore.
        v->setCollapsedFlag(c.collapsedWhenLoading);
        w->setGeometry(QRect(300, 400, w->width(), w->height()));
        DragTabWindowContentView::loadAllWindowSnapArray(QVariantList{snap});
        EXPECT_EQ(v->collapsedFlag(), c.storedCollapsed);
        EXPECT_EQ(w->geometry(), QRect(100, 100, 400, c.storedCollapsed ? 15 : 200));
        // Expanding must bring back the full kA: a window loaded 15 high grows to 200 again with
        // its top left still at 100, 100.
        v->setCollapsedFlag(false);
        EXPECT_EQ(w->geometry(), kA);
        // For 400 x 200 this is x 3, y 185, 379 wide and 12 high: the strip ends 18 short of the
        // right edge and 3 short of the bottom.
        EXPECT_EQ(w->tabView()->geometry(), QRect(3, 200 - 15, 400 - 21, 12));
        closeAll();
    }
}

TEST_F(WorkspaceLayoutTest, TheWindowLockRefusesTabDragsAndTheCloseButton)
{
    const struct {
        bool lock;
        bool dragStarts;
        int tabsAfterClose;
    } cases[] = {{false, true, 1}, {true, false, 2}};
    for (const auto& c : cases) {
        // The seam's function holds its own copy of the case's flag and stays set until closeAll()
        // resets it.
        WindowsSeams::windowLockFlag.set([lock = c.lock] { return lock; });
        auto t0 = std::make_shared<Tab>("T0"), t1 = std::make_shared<Tab>("T1");
        DragTabWindow* w = windowWith(t0, QRect(100, 100, 400, 200));
        w->addController(t1);
        int drags = 0;
        FunctionDrags runner;
        // Counts the drags that get this far and reports the drop as taken, so that t1 is expected
        // to stay in w.
        runner.run = [&](DragTabDestView*, DragTabMimeData*, QPoint* end) {
            ++drags;
            *end = QPoint(0, 0);
            return Qt::MoveAction;   // taken by a strip: nothing more happens
        };
        DragTabDestView::setDragRunner(&runner);
        DragTabDestView* strip = w->tabView();
        // Placeholder 1 belongs to the second tab, t1.
        const QRectF r = strip->placeholders().at(1).visibleRect;
        // A quarter of the way into the tab and at half its height, so the press lands on the tab
        // itself.
        const QPoint start(int(r.x() + r.width() / 4), int(r.center().y()));
        // sendEvent delivers at once, so a drag started by the move has already run when the call
        // returns. The buttons argument is the state after the event, hence NoButton for the
        // release.
        auto mouse = [strip](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(strip->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(strip, &e);
        };
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // 80 pixels up is well clear of a strip 12 pixels high, far enough to count as dragging
        // the tab out.
        mouse(QEvent::MouseMove, start + QPoint(0, -80), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, start + QPoint(0, -80), Qt::NoButton);
        EXPECT_EQ(drags > 0, c.dragStarts) << c.lock;
        EXPECT_EQ(t1->dragTabWindow(), w) << c.lock;
        w->closeSelectedTab();
        // The drag leaves both tabs in place, so this count depends on the close alone: 2 - 1 = 1
        // unlocked, still 2 when locked.
        EXPECT_EQ(w->controllers().size(), c.tabsAfterClose) << c.lock;
        closeAll();
    }
}

TEST_F(WorkspaceLayoutTest, ACollapsedWindowWithADamagedExpandedSizeComesBackAndFitsItsTab)
{
    // As a layer's or plugin's tab snapshot makes its window, and as a preset's layout does.
    enum Path { FromTab, FromLayout };
    const WindowLayoutScreens screens = WorkspaceLayoutHost::currentScreens();
    // The stored frame is that of the collapsed window: 400 wide and 15 high at kA's top left.
    const QRectF tl = WindowLayout::tlFrameForFrame(QRectF(kA.x(), kA.y(), 400, 15), screens.viableFrame);
    // A zero size, a negative one, and text that is no size at all.
    for (const char* exSz : {"{0, 0}", "{-400, -200}", "window"}) {
        for (Path path : {FromTab, FromLayout}) {
            SCOPED_TRACE(std::string(exSz) + (path == FromTab ? " from a tab" : " from a layout"));
            // Starts from a sound snapshot and spoils "exSz" alone, so frame and collapsed flag
            // remain usable.
            QVariantMap stored = WindowLayout::createSnapshot(tl, true, QSizeF(400, 200));
            stored.insert(QStringLiteral("exSz"), QString::fromLatin1(exSz));
            PLLogCapture log;
            if (path == FromTab)
                ASSERT_TRUE(DragTabWindow::createWithSnapshot(stored));
            else
                DragTabWindowContentView::loadAllWindowSnapArray(QVariantList{stored});
            ASSERT_EQ(DragTabWindow::allWindows().size(), 1);
            DragTabWindow* w = DragTabWindow::allWindows().first();
            // The damage is reported exactly once, and the second count shows that no other error
            // came with it.
            EXPECT_EQ(log.count("expanded size"), 1);
            EXPECT_EQ(log.count("err:"), 1);
            ModularWindowContentView* v = w->contentView();
            EXPECT_TRUE(v->collapsedFlag());
            // The collapsed frame does not depend on the expanded size, so it comes back exactly
            // as stored.
            EXPECT_EQ(w->geometry(), QRect(kA.x(), kA.y(), 400, 15));

            // Its tab finds it by the snapshot as stored, and the window grows to fit the tab.
            auto t = std::make_shared<Tab>("T");
            // Larger than the 400 x 200 window the snapshot was made from, so that size would not
            // be enough for the tab.
            t->setMinViewSize(QSizeF(420, 260));
            t->loadSnapshot({{"RestWin", true}, {"wind", stored}});
            EXPECT_EQ(t->dragTabWindow(), w);
            v->setCollapsedFlag(false);
            // Expanded, the window must hold the 420 x 260 view plus its borders: at least 430
            // wide and 260 + 34 = 294 high. The next check has it grow from a fixed top left
            // corner.
            EXPECT_GE(w->width(), 430);
            EXPECT_GE(w->height(), 260 + 34);
            EXPECT_EQ(w->geometry().topLeft(), kA.topLeft());
            closeAll();
        }
    }
}
