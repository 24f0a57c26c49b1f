/*
 * Exercises tab controllers together with the windows that hold them: saving and loading
 * snapshots, ordering by desired index, selecting through a tab's receiver, and finding a spot
 * beside windows already up. The fixture deletes leftover windows after each test, so one test's
 * windows can't be matched in the next. Tests hold their controllers by shared_ptr, because a
 * window keeps only weak references to its tabs. Results that may arrive later are waited for with
 * PLWaitFor instead of being checked at once.
 */
#include "ui/workspace/DragTabViewController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/DragTabWindow.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// A minimal controller whose content is a plain label. It counts the close callbacks, so a test
// can tell a removal that notifies the controller from one that doesn't.
class TestTab : public DragTabViewController {
public:
    explicit TestTab(const QString& title)
    {
        auto* view = new QLabel(title);
        // The first test expects this size back as both the minimum and the default view size.
        view->resize(300, 200);
        setContentView(view);
        setControllerTabTitle(title);
    }
    void postCloseWindowCallback() override { ++closes; }
    int closes = 0;
};

std::shared_ptr<TestTab> makeTab(const QString& title)
{
    return std::make_shared<TestTab>(title);
}

class DragTabViewControllerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // allWindows() returns a copy of the list, so the loop stays valid while each destructor
        // takes its window out of the registry.
        for (DragTabWindow* w : DragTabWindow::allWindows())
            delete w;
    }
};
} // namespace

TEST_F(DragTabViewControllerTest, ANewControllerAndItsSnapshotOutsideAWindow)
{
    DragTabViewController plain;
    EXPECT_EQ(plain.controllerTabTitle(), "nil title");
    EXPECT_EQ(plain.description(), "<DTViewCtrlr: nil title, -1>");
    EXPECT_TRUE(plain.restoreWin());
    EXPECT_TRUE(plain.restoreContent());
    EXPECT_FALSE(plain.inspectButtonVisibility());
    ASSERT_TRUE(plain.tabSpriteReceiver());
    EXPECT_FALSE(plain.tabSpriteReceiver()->enabled());
    plain.setTabSpriteReceiverDescription("Layer 'A' Comp. Controls");
    EXPECT_EQ(plain.tabSpriteReceiver()->receiverDescription(), "Layer 'A' Comp. Controls -> Window Tab");
    EXPECT_FALSE(plain.dragTabWindow());
    // Outside a window just the two restore flags are stored; the tab index, the selection and
    // "wind" are absent.
    EXPECT_EQ(plain.createSnapshot(), (QVariantMap{{"RestWin", true}, {"RestContent", true}}));

    auto tab = makeTab("Source");
    EXPECT_EQ(tab->minViewSize(), QSizeF(300, 200));
    EXPECT_EQ(tab->defaultViewSize(), QSizeF(300, 200));
}

TEST_F(DragTabViewControllerTest, LoadingSetsTheFlagsFromTheSnapshotOnly)
{
    auto tab = makeTab("Comp");
    tab->loadSnapshot({{"tbIndx", 4}});
    EXPECT_FALSE(tab->restoreWin());   // absent means NO
    EXPECT_FALSE(tab->restoreContent());
    EXPECT_EQ(tab->desiredIndex(), 4);
    // The number 1 counts as true for a flag, while "two" can't be read as an index and leaves the
    // earlier 4 in place.
    tab->loadSnapshot({{"RestWin", true}, {"RestContent", 1}, {"tbIndx", "two"}, {"lastWinFrameSnap", QVariantMap{{"tlFrm", "{{1, 2}, {3, 4}}"}}}});
    EXPECT_TRUE(tab->restoreWin());
    EXPECT_TRUE(tab->restoreContent());
    EXPECT_EQ(tab->desiredIndex(), 4);
    EXPECT_EQ(tab->lastWinFrameSnap().value("tlFrm"), QVariant("{{1, 2}, {3, 4}}"));
}

TEST_F(DragTabViewControllerTest, DesiredIndexOrdersControllers)
{
    // The result is the sign of the difference: -1 against 0 gives -1, 3 against 3 gives 0, and 5
    // against 2 gives 1.
    const struct {
        qint32 a, b;
        int order;
    } cases[] = {{-1, 0, -1}, {3, 3, 0}, {5, 2, 1}};
    for (const auto& c : cases) {
        auto a = makeTab("a"), b = makeTab("b");
        a->setDesiredIndex(c.a);
        b->setDesiredIndex(c.b);
        EXPECT_EQ(a->desiredIndexCompare(b.get()), c.order) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(makeTab("x")->desiredIndexCompare(nullptr), -1);
}

TEST_F(DragTabViewControllerTest, AWindowSnapshotPutsTheTabBackWhereItWas)
{
    auto src = makeTab("Source"), fx = makeTab("FX");
    src->openInNewWindowFromEventCoords(QPointF(100, 100));
    DragTabWindow* w = src->dragTabWindow();
    ASSERT_TRUE(w);
    // src took the first place when the window opened, so fx lands at index 1, which its snapshot
    // must then report.
    w->addController(fx);
    w->selectController(fx.get());
    const QVariantMap fxSnap = fx->createSnapshot();
    EXPECT_EQ(fxSnap.value("tbIndx"), QVariant(qint64(1)));
    EXPECT_EQ(fxSnap.value("tbSlctd"), QVariant(true));
    EXPECT_EQ(fxSnap.value("wind"), QVariant(w->createSnapshot()));
    EXPECT_FALSE(src->createSnapshot().contains("tbSlctd"));

    // Out of its window, then back by the snapshot; selected again.
    w->removeController(fx.get(), false);
    EXPECT_FALSE(fx->dragTabWindow());
    EXPECT_EQ(fx->lastWinFrameSnap(), w->createSnapshot());
    // Removing the selected fx already made the window fall back to src, so this call changes
    // nothing; it pins down that fx isn't selected before its snapshot is loaded.
    w->selectController(src.get());
    fx->loadSnapshot(fxSnap);
    EXPECT_EQ(fx->dragTabWindow(), w);
    EXPECT_EQ(w->selectedController(), fx);
    EXPECT_EQ(w->indexOfController(fx.get()), 1);

    // A snapshot without "wind" takes the tab out and tells the controller.
    fx->loadSnapshot({{"RestWin", true}});
    EXPECT_FALSE(fx->dragTabWindow());
    EXPECT_EQ(fx->closes, 1);
    EXPECT_EQ(w->controllers().size(), 1);

    // No window matches: logged, the tab stays where it is.
    PLLogCapture log;
    fx->loadSnapshot({{"RestWin", true}, {"wind", QVariantMap{{"tlFrm", "{{9999, 9999}, {1, 1}}"}}}});
    EXPECT_TRUE(PLWaitFor([&] { return log.has("couldn't find matching window"); }));
    // The previous step took fx out of its window, so staying where it is means having no window.
    EXPECT_FALSE(fx->dragTabWindow());
    // Without "RestWin" the placement is left alone.
    fx->loadSnapshot({{"wind", w->createSnapshot()}});
    EXPECT_FALSE(fx->dragTabWindow());
}

TEST_F(DragTabViewControllerTest, TheTabReceiverSelectsTheTabAndTeardownLeavesTheWindow)
{
    auto a = makeTab("A"), b = makeTab("B");
    a->openInNewWindow();
    DragTabWindow* w = a->dragTabWindow();
    ASSERT_TRUE(w);
    w->addController(b);
    w->selectController(b.get());

    auto* link = dynamic_cast<BoolReceiverDelegateProtocol*>(a->tabSpriteReceiver()->boolDelegate().get());
    ASSERT_TRUE(link);
    link->boolReceiverToggleReceived(a->tabSpriteReceiver().get());   // as from an input thread
    EXPECT_TRUE(PLWaitFor([&] { return w->selectedController() == a; }));

    // A QPointer turns null when its widget is destroyed, which lets the test see the view die
    // with its controller.
    QPointer<QWidget> view = b->contentView();
    b->prepareToBeDeleted();
    EXPECT_TRUE(b->tabSpriteReceiver()->deleted());
    // a is still in the list, so the window stays open after b leaves.
    EXPECT_EQ(w->controllers(), QList<std::shared_ptr<DragTabViewController>>{a});
    b.reset();
    EXPECT_TRUE(view.isNull());   // the controller owned its view
}

// The output windows are bare windows (no widget): a new window opens beside a shown one, and
// only the windows that pass for any widget (hidden, input-transparent, dialogs, covering the
// area) are passed over.
TEST_F(DragTabViewControllerTest, ANewWindowKeepsApartFromTheBareWindowsUp)
{
    // A fixed area keeps the expected spot independent of the real screen's size.
    const QRect area(0, 0, 1920, 1080);
    const QSize size(300, 200);
    // The baseline, found with no bare window up. A window that is passed over must give this same
    // answer again.
    const auto alone = DragTabViewController::freeSpotBesideOpenWindows(size, area, nullptr);
    ASSERT_TRUE(alone);
    struct Case {
        const char* what;
        Qt::WindowFlags flags;
        QRect frame;
        bool shown;
        bool keptApart;
    };
    const Qt::WindowFlags output = Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    // Starts exactly at the baseline spot, so a 300 by 200 window placed there would overlap it
    // unless the search takes it into account.
    const QRect there(*alone, QSize(320, 180));
    const Case cases[] = {
        {"an output window", output, there, true, true},
        {"a hidden one", output, there, false, false},
        {"one covering the area", output, area.adjusted(0, 0, 10, 10), true, false},
        {"an input-transparent one", output | Qt::WindowTransparentForInput, there, true, false},
        {"a dialog", Qt::Dialog, there, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so each case has a single bare window and starts from a
        // clear area.
        QWindow bare;
        bare.setFlags(c.flags);
        bare.setGeometry(c.frame);
        if (c.shown)
            bare.show();
        const auto at = DragTabViewController::freeSpotBesideOpenWindows(size, area, nullptr);
        ASSERT_TRUE(at);
        if (c.keptApart)
            EXPECT_FALSE(QRect(*at, size).intersects(bare.frameGeometry())) << at->x() << "," << at->y();
        else
            EXPECT_EQ(*at, *alone);
    }
}

// At launch the output window opens at its stored frame after the new windows took their free
// spots: a window it meets moves off it; one it leaves alone, or one the user moved, stays.
TEST_F(DragTabViewControllerTest, AWindowOnAFreeSpotMovesOffAnOutputWindowThatOpensOverIt)
{
    auto tab = makeTab("Bin");
    tab->openInNewWindow();
    DragTabWindow* w = tab->dragTabWindow();
    ASSERT_TRUE(w);
    const QRect placed = w->frameGeometry();
    QWindow output;
    output.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // Starts 30 pixels right of and below the tab window's last pixel, so the two don't touch and
    // nothing has to move.
    output.setGeometry(QRect(placed.bottomRight() + QPoint(30, 30), QSize(320, 180)));
    output.show();
    EXPECT_FALSE(tab->moveOffWindowsUp());
    EXPECT_EQ(w->frameGeometry(), placed);

    // Now it starts at the tab window's centre and covers the lower right quarter, which forces a
    // move.
    output.setGeometry(QRect(placed.center(), QSize(320, 180)));
    EXPECT_TRUE(tab->moveOffWindowsUp());
    EXPECT_FALSE(w->frameGeometry().intersects(output.frameGeometry()))
        << w->frameGeometry().x() << "," << w->frameGeometry().y();

    // After a shift of 5 pixels the window no longer stands where it was placed. That counts as
    // the user's move, so it stays put even when overlapped.
    w->move(w->pos() + QPoint(5, 5));
    output.setGeometry(QRect(w->frameGeometry().center(), QSize(320, 180)));
    EXPECT_FALSE(tab->moveOffWindowsUp());
}
