// The tab controller inspector and its panel: the content view moving into the panel, the panel's
// sizes, one controller at a time, the header's buttons and the new-window action.
#include "ui/workspace/DragTabViewControllerInsp.h"

#include "platform/foundation/PLSeam.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabViewInspView.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/windows/WindowsSeams.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {
// A controller around a plain label. It has to be a subclass because setContentView and
// setPreviewPopoverVisibility are protected.
class TestTab : public DragTabViewController {
public:
    TestTab(const QString& title, QSize size, bool preview = false)
    {
        auto* view = new QLabel(title);
        // Sized before setContentView, because the tests expect the controller's minimum size to
        // equal this size.
        view->resize(size);
        setContentView(view);
        setControllerTabTitle(title);
        setPreviewPopoverVisibility(preview);
    }
};

std::shared_ptr<TestTab> makeTab(const QString& title, QSize size = {100, 60}, bool preview = false)
{
    return std::make_shared<TestTab>(title, size, preview);
}

// Gives each test a fresh chain manager with two host widgets and one registered inspector. The
// chain manager, windows and seams are shared by the whole process, so they are reset around each
// test.
class TabInspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InspectorChainManager::_resetForTests();
        floating.setGeometry(100, 100, 10, 10);
        workspace.setGeometry(600, 100, 10, 10);
        m.awakeFromNib(&floating, &workspace);
        inspector = std::make_shared<DragTabViewControllerInspector>(QStringLiteral("Tabs"));
        InspectorChainManager::registerInspectorObject(inspector);
        // A fatal failure here keeps the test body from running, so the tests can use panel
        // without checking it.
        ASSERT_TRUE(inspector->panelView());
        panel = inspector->panelView();
        panel->resize(300, 200);   // container (2, 18, 296, 167)
        panel->updateSprites();    // hidden: no resize event yet
    }
    void TearDown() override
    {
        // A window left open would be counted by a later test that expects allWindows() to be
        // empty.
        for (DragTabWindow* w : DragTabWindow::allWindows())
            delete w;
        inspector->prepareToBeDeleted();
        InspectorChainManager::_resetForTests();
        PLSeams::resetAll();
    }
    void refresh() { InspectorChainManager::refreshInspectorsNow(); }
    bool inPanel(const DragTabViewController& c) const
    {
        return c.contentView() && c.contentView()->parentWidget() == inspector->containerView();
    }

    InspectorChainManager& m = InspectorChainManager::mainManager();
    QWidget floating, workspace;
    std::shared_ptr<DragTabViewControllerInspector> inspector;
    // Borrowed: the inspector deletes its panel in its destructor.
    DragTabViewInspView* panel = nullptr;
};
} // namespace

// Runs each size through a whole cycle of inspect, refresh and uninspect, checking that the view
// both arrives and leaves.
TEST_F(TabInspTest, RefreshMovesTheContentInAndSizesThePanel)
{
    EXPECT_TRUE(inspector->workspaceInspector());
    struct Row {
        const char* what;
        QSize minSize;
        QSize panelSize, contentSize, panelMinimum;
    };
    // Panel sizes start from 300 x 200 with a 296 x 167 container. A 420 x 300 minimum adds 124
    // and 133, giving 424 x 333. The panel minimum is the controller's minimum plus 4 across and
    // 33 down, so 100 x 60 gives 104 x 93 although the panel itself keeps its size.
    const Row rows[] = {
        {"smaller than the container: fills it", {100, 60}, {300, 200}, {296, 167}, {104, 93}},
        {"wider: the panel grows by the difference", {400, 60}, {404, 200}, {400, 167}, {404, 93}},
        {"larger both ways", {420, 300}, {424, 333}, {420, 300}, {424, 333}},
    };
    for (const auto& r : rows) {
        // The minimum from the row before would otherwise limit the resize: after the 400 wide row
        // it is 404, and the panel could not return to 300.
        panel->setMinimumSize(0, 0);
        panel->resize(300, 200);
        panel->updateSprites();
        auto tab = makeTab(r.what, r.minSize);
        inspector->inspectThisObject(tab);
        refresh();
        EXPECT_TRUE(inPanel(*tab)) << r.what;
        EXPECT_EQ(panel->size(), r.panelSize) << r.what;
        EXPECT_EQ(tab->contentView()->geometry(), QRect(QPoint(0, 0), r.contentSize)) << r.what;
        EXPECT_EQ(panel->minimumSize(), r.panelMinimum) << r.what;
        inspector->uninspectAll();
        EXPECT_FALSE(inPanel(*tab)) << r.what << ": given up with the inspection";
    }
}

TEST_F(TabInspTest, OneControllerAtATimeWithAPanelInTheWorkspaceChain)
{
    auto a = makeTab("A"), b = makeTab("B", {100, 60}, true);
    struct Row {
        const char* what;
        std::shared_ptr<TestTab> add;
        std::shared_ptr<TestTab> shown;
        bool previewShown;
    };
    // Going back to the first controller shows that a view once given up can be taken in again,
    // and that the preview button hides again after it was shown.
    const Row rows[] = {
        {"first", a, a, false},
        {"a further one replaces it", b, b, true},
        {"the first again", a, a, false},
    };
    for (const auto& r : rows) {
        inspector->inspectThisObjectToo(r.add);
        refresh();
        EXPECT_EQ(inspector->inspectedObjects().size(), 1) << r.what;
        EXPECT_EQ(inspector->firstInspectedController(), r.shown) << r.what;
        EXPECT_TRUE(inPanel(*r.shown)) << r.what;
        // Counts all child objects of the container, so a view left behind by the replaced
        // controller would make it two.
        EXPECT_EQ(inspector->containerView()->children().size(), 1) << r.what;
        EXPECT_EQ(!panel->previewPopoverSpriteHidden(), r.previewShown) << r.what;
    }
    EXPECT_TRUE(m.chainView(m.workspaceChain().get())->panels().contains(panel));
}

TEST_F(TabInspTest, HeaderButtonsSitAtTheRightOfTheHeader)
{
    // Header (0, 0, 300, 15) inset by 1: c = 13.
    EXPECT_EQ(panel->newWindowSpriteRect(), QRectF(286, 1, 13, 13));
    // The right edge of the inset header is 299, so the new-window button starts at 286. The
    // preview button is 22.75 wide and ends 1 before it, which puts its left edge at 262.25.
    EXPECT_EQ(panel->previewPopoverSpriteRect(), QRectF(286 - 1 - 1.75 * 13, 1, 1.75 * 13, 13));
    EXPECT_EQ(panel->openInNewWindowPath().boundingRect(), QRectF(286, 2, 7 + 3, 7 + 3));
}

// Both rows press the button with the view in the panel; they differ only in whether the
// controller carries a window snapshot.
TEST_F(TabInspTest, TheNewWindowButtonMovesTheControllerIntoAWindow)
{
    const QRect last(200, 150, 320, 260);
    DragTabWindow* existing = DragTabWindow::createWithFrame(last);
    // The window stays open after its snapshot is taken, so the second row finds a window already
    // at the stored frame and must join it rather than open another.
    const QVariantMap lastSnap = existing->createSnapshot();
    struct Row {
        const char* what;
        bool hadWindow;
        bool expectExisting;
    };
    const Row rows[] = {
        {"never in a window: a window from the button", false, false},
        {"was in a window: reopened at its frame, a further tab of that window", true, true},
    };
    for (const auto& r : rows) {
        // A short title: a window widens for titles its frame cannot show.
        auto tab = makeTab(r.hadWindow ? "Reopened" : "New");
        if (r.hadWindow)
            tab->setLastWinFrameSnap(lastSnap);
        inspector->inspectThisObject(tab);
        refresh();
        ASSERT_TRUE(inPanel(*tab)) << r.what;
        panel->newWindowSpriteAction();
        DragTabWindow* w = tab->dragTabWindow();
        ASSERT_TRUE(w) << r.what;
        EXPECT_EQ(w == existing, r.expectExisting) << r.what;
        if (r.hadWindow) {
            EXPECT_EQ(w->geometry(), last) << r.what;
        }
        EXPECT_EQ(w->selectedController(), tab) << r.what;
        EXPECT_TRUE(inspector->isInspecting(tab.get())) << r.what << ": inspected again";
        // The controller is inspected again by now, so this refresh would pull the view back if it
        // ignored that the controller is in a window.
        refresh();
        EXPECT_FALSE(inPanel(*tab)) << r.what << ": the window keeps the view";
        inspector->uninspectAll();
    }
}

TEST_F(TabInspTest, TheNewWindowButtonDoesNothingWhenItMayNot)
{
    struct Row {
        const char* what;
        std::function<void()> arrange;
        bool inspect;
    };
    // Each row sets up one cause on its own: no controller to move, the lock reported as set, or
    // the button switched off.
    const Row rows[] = {
        {"nothing inspected", [] {}, false},
        {"window lock set", [] { WindowsSeams::windowLockFlag.set([] { return true; }); }, true},
        {"switched off", [&] { panel->setDrawNewWindowSprite(false); }, true},
    };
    for (const auto& r : rows) {
        auto tab = makeTab(r.what);
        r.arrange();
        if (r.inspect)
            inspector->inspectThisObject(tab);
        refresh();
        panel->newWindowSpriteAction();
        EXPECT_FALSE(tab->dragTabWindow()) << r.what;
        // Also catches a window that was opened without receiving the tab.
        EXPECT_TRUE(DragTabWindow::allWindows().isEmpty()) << r.what;
        inspector->uninspectAll();
        // Both switches are put back after every row, whichever one it changed, so that no row
        // passes because of an earlier one.
        WindowsSeams::windowLockFlag.set({});
        panel->setDrawNewWindowSprite(true);
    }
}
