#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/InspWorkspace.h"

#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/PLNSTabView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
struct Thing : MirxObject {};

struct FakeList : WorkspaceTabList {
    QWidget* listView() override { return view; }   // the tab page takes it
    void refreshForTab() override { ++refreshes; }
    void setUIItemDescription(const QString& d) override { description = d; }
    void showAndInspectNamed(const QString& kind, const QString& name) override { shown.append(kind + ":" + name); }
    QWidget* view = new QWidget();
    int refreshes = 0;
    QString description;
    QStringList shown;
};

// An inspector with a panel of a given size.
std::shared_ptr<InspectorObject> panelInspector(const QString& name, QSize size, bool workspace = false)
{
    auto i = std::make_shared<InspectorObject>(name);
    auto* view = new InspObjectView();
    view->resize(size);
    i->setObjectView(view);
    i->setWorkspaceInspector(workspace);
    InspectorChainManager::registerInspectorObject(i);
    return i;
}

class InspChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InspectorChainManager::_resetForTests();
        floating.setGeometry(100, 100, 10, 10);
        workspace.setGeometry(600, 100, 10, 10);
    }
    void TearDown() override { InspectorChainManager::_resetForTests(); }
    InspectorChainManager& m = InspectorChainManager::mainManager();
    QWidget floating, workspace;
    std::shared_ptr<Thing> thing = std::make_shared<Thing>();
};
} // namespace

TEST_F(InspChainTest, WindowsFitTheirChainsAndTheFloatingOneOpensByItself)
{
    m.awakeFromNib(&floating, &workspace);
    auto a = panelInspector("A", {300, 120}), b = panelInspector("B", {260, 80});
    struct Case {
        const char* what;
        std::function<void()> act;
        QRect floatingFrame;
        bool floatingVisible;
    };
    const QList<Case> cases = {
        {"empty chain", [] {}, {100, 100, 0, 0}, false},
        {"A joins: opens, top edge kept", [&] { a->inspectThisObject(thing); }, {100, 100, 300, 120}, true},
        {"B joins below A", [&] { b->inspectThisObject(thing); }, {100, 100, 300, 200}, true},
        {"A leaves: B moves up", [&] { a->uninspectAll(); }, {100, 100, 260, 80}, true},
        {"empty again: stays open", [&] { b->uninspectAll(); }, {100, 100, 0, 0}, true},
        {"hidden by the user: stays hidden", [&] {
             floating.hide();
             m.setInspectorChainWindowClosedAutomatically(false);
             a->inspectThisObject(thing);
         }, {100, 100, 300, 120}, false},
    };
    for (const auto& c : cases) {
        c.act();
        InspectorChainManager::refreshInspectorsNow();
        EXPECT_EQ(floating.geometry(), c.floatingFrame) << c.what;
        EXPECT_EQ(floating.isVisible(), c.floatingVisible) << c.what;
    }
    EXPECT_EQ(a->inspectorView()->geometry(), QRect(0, 0, 300, 120));
    // The workspace window holds the workspace inspector only.
    EXPECT_EQ(m.workspaceChain()->count(), 1);
    EXPECT_EQ(workspace.size(), WorkspaceInspector::mainInstance()->inspectorView()->size());
}

TEST_F(InspChainTest, NoFittingWhileAWindowIsMissing)
{
    m.awakeFromNib(&floating, nullptr);
    auto a = panelInspector("A", {300, 120});
    a->inspectThisObject(thing);
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_EQ(m.inspectorChain()->count(), 1);
    EXPECT_EQ(floating.geometry(), QRect(100, 100, 10, 10));
    EXPECT_FALSE(floating.isVisible());
}

TEST_F(InspChainTest, PanelsFlashForCopyAndPasteAndTintForHardwareLearn)
{
    auto inspector = std::make_shared<InspectorObject>("Flash");
    auto* view = new InspObjectViewHLAware();
    view->resize(40, 20);
    inspector->setObjectView(view);
    struct Case {
        bool copy, paste, learn;
        QColor flash;
        bool tinted;
    };
    const QList<Case> cases = {
        {false, false, false, Qt::transparent, false},
        {true, false, false, QColor::fromRgbF(1, 1, 1, 0.5), false},
        {false, true, false, QColor::fromRgbF(0, 0, 0, 0.5), false},
        {true, true, true, QColor::fromRgbF(1, 1, 1, 0.5), true},   // the copy flash wins
    };
    for (const auto& c : cases) {
        view->setNeedsCopyFlashRedraw(c.copy);
        view->setNeedsPasteFlashRedraw(c.paste);
        PLHardwareLearn::setHardwareLearnFlag(c.learn);
        inspector->setNeedsRefresh(false);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        EXPECT_EQ(view->lastFlashColor(), c.flash);
        EXPECT_EQ(view->tinted(), c.tinted);
        EXPECT_EQ(inspector->needsRefresh(), c.copy || c.paste);   // the next refresh clears it
    }
    PLHardwareLearn::setHardwareLearnFlag(false);
    inspector->refresh();
    EXPECT_FALSE(view->needsCopyFlashRedraw());
    EXPECT_FALSE(view->needsPasteFlashRedraw());
    delete view;
}

TEST_F(InspChainTest, WorkspaceInspectorTabsKeepTheirHeightsAndTheTabViewState)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.plist"));
    m.awakeFromNib(&floating, &workspace);
    auto& wi = *WorkspaceInspector::mainInstance();
    ASSERT_TRUE(wi.tabView());
    EXPECT_EQ(wi.tabView()->numberOfTabViewItems(), int(WorkspaceInspector::TabCount));
    EXPECT_EQ(wi.objectView()->rightJustifiedTitle(), "<Unsaved Project>");
    auto layers = std::make_shared<FakeList>(), presets = std::make_shared<FakeList>();
    wi.setTabList(WorkspaceInspector::LayersTab, layers);
    wi.setTabList(WorkspaceInspector::PresetsTab, presets);
    EXPECT_EQ(layers->description, "Workspace Inspector -> 'Layers'");
    EXPECT_EQ(presets->description, "Workspace Inspector -> 'Presets'");
    const int initial = wi.objectView()->height();

    // The user resizes the layers tab; the presets tab keeps the original height.
    wi.tabView()->selectTabViewItemAtIndex(WorkspaceInspector::LayersTab);
    wi.objectView()->setExpandedSize({wi.objectView()->width(), 200});
    wi.userResizedObjectView();
    struct Case {
        WorkspaceInspector::Tab tab;
        int height;
    };
    for (const auto& c : QList<Case>{{WorkspaceInspector::PresetsTab, initial}, {WorkspaceInspector::LayersTab, 200}}) {
        wi.makeVisibleAndShowTab(c.tab);
        EXPECT_EQ(wi.objectView()->height(), c.height) << c.tab;
        EXPECT_TRUE(workspace.isVisible());
    }
    EXPECT_GE(presets->refreshes, 1);
    EXPECT_GE(layers->refreshes, 1);

    // A show operation brings the window forward on its tab and hands the name to the list.
    workspace.hide();
    wi.makeVisibleAndInspectLayerNamed("Layer 2");
    EXPECT_TRUE(workspace.isVisible());
    EXPECT_EQ(wi.tabView()->indexOfSelectedTabViewItem(), int(WorkspaceInspector::LayersTab));
    EXPECT_EQ(layers->shown, QStringList{"Layer:Layer 2"});

    // After a preset the current tab is applied again without opening the window.
    workspace.hide();
    wi.presetDone();
    EXPECT_FALSE(workspace.isVisible());
    EXPECT_EQ(wi.objectView()->height(), 200);

    // Saved at termination; a stored state starts on the layers tab.
    WorkspaceInspector saver(&defaults);
    saver.tabView()->selectTabViewItemAtIndex(WorkspaceInspector::PluginsTab);
    saver.applicationWillTerminate();
    EXPECT_TRUE(defaults.objectForKey("WITabView").isValid());
    WorkspaceInspector loader(&defaults);
    EXPECT_EQ(loader.tabView()->indexOfSelectedTabViewItem(), int(WorkspaceInspector::LayersTab));
}

// The launch wires the workspace tabs before the chains exist: the inspector made then must still
// become the workspace window's first panel, ahead of inspectors routed there later.
TEST_F(InspChainTest, WorkspaceInspectorMadeBeforeTheChainsBecomesTheWorkspaceWindowsFirstPanel)
{
    const auto early = WorkspaceInspector::mainInstance();
    EXPECT_FALSE(early->chain());
    m.awakeFromNib(&floating, &workspace);
    auto routed = panelInspector("Routed", {200, 60}, true);
    routed->inspectThisObject(thing);
    InspectorChainManager::refreshInspectorsNow();
    ASSERT_EQ(m.workspaceChain()->count(), 2);
    EXPECT_EQ(m.workspaceChain()->objects().first().get(), early.get());
    EXPECT_EQ(early->inspectorView()->window(), &workspace);
    EXPECT_EQ(early->inspectorView()->pos(), QPoint(0, 0));
    EXPECT_EQ(routed->inspectorView()->pos(), QPoint(0, early->inspectorView()->height()));
}

// The workspace window holds the menu bar: it is never narrower than the bar, and folding the
// chain away leaves the bar up rather than the window gone.
TEST_F(InspChainTest, WorkspaceWindowKeepsItsWholeMenuBarWhenFoldedOrNarrow)
{
    QMainWindow main;
    for (const char* title : {"File", "Edit", "Workspace", "Templates", "Window", "A Long Last Menu Title"})
        main.menuBar()->addMenu(QString::fromLatin1(title));
    m.awakeFromNib(&floating, &main);   // a flag change hides a shown window: shown after
    main.show();
    const auto ws = WorkspaceInspector::mainInstance();
    ws->inspectorView()->resize(120, 300);   // narrower than the bar
    InspectorChainManager::resizeChainViews();
    InspectorChainManager::refreshInspectorsNow();
    const QSize bar = main.menuBar()->sizeHint();
    EXPECT_GE(main.width(), bar.width());
    EXPECT_EQ(main.height(), bar.height() + 300);

    struct Case {
        bool shown;
        int height;
    };
    for (const auto& c : QList<Case>{{false, bar.height()}, {true, bar.height() + 300}, {false, bar.height()}}) {
        m.setWorkspaceChainShown(c.shown);
        EXPECT_EQ(m.workspaceChainShown(), c.shown);
        EXPECT_EQ(main.height(), c.height) << c.shown;
        EXPECT_TRUE(main.isVisible());
        EXPECT_GE(main.width(), bar.width());
    }
    // Showing a tab from elsewhere unfolds it.
    ws->makeVisibleAndShowTab(WorkspaceInspector::LayersTab);
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_TRUE(m.workspaceChainShown());
    EXPECT_EQ(main.height(), bar.height() + ws->inspectorView()->height());
}

namespace {
// Lets the window system's answers (moves, resizes) arrive until the test holds or 5 s passed.
bool settles(const std::function<bool()>& test)
{
    QElapsedTimer t;
    t.start();
    while (!test() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return test();
}

// Where a panel shows in its window's scrolled chain: its rect in the window's coordinates,
// cut by the scroll area's viewport.
QRect shownInWindow(QWidget* panel, QScrollArea* scroll)
{
    const QRect viewport(scroll->viewport()->mapTo(scroll->window(), QPoint(0, 0)), scroll->viewport()->size());
    return QRect(panel->mapTo(panel->window(), QPoint(0, 0)), panel->size()) & viewport;
}
} // namespace

// A chain window keeps its top edge and fits its chain while the screen has room below that edge;
// a taller chain makes it stop at the screen's bottom and scroll, with the last panel reachable.
TEST_F(InspChainTest, ChainWindowsStopAtTheScreensBottomAndScrollTheRest)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const int top = area.top() + 100;
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("File"));
    main.setGeometry(area.left() + 50, top, 10, 10);
    floating.setGeometry(area.left() + 700, top, 10, 10);
    m.awakeFromNib(&floating, &main);
    main.show();
    ASSERT_TRUE(settles([&] { return main.geometry().topLeft() == QPoint(area.left() + 50, top); }));
    const auto ws = WorkspaceInspector::mainInstance();
    auto last = panelInspector("Last", {200, 60}, true);
    last->inspectThisObject(thing);
    auto* scroll = m.chainScrollArea(m.workspaceChain().get());
    ASSERT_TRUE(scroll);
    const int bar = main.menuBar()->sizeHint().height();
    const int room = area.bottom() + 1 - top - (main.frameGeometry().bottom() - main.geometry().bottom());

    struct Case {
        const char* what;
        int firstHeight;   // of the workspace inspector's panel, above the last panel
        bool shown;
        int height;        // of the window
        bool scrolls;
    };
    const QList<Case> cases = {
        {"shorter than the screen: fits exactly", 400, true, bar + 460, false},
        {"as tall as the room: fits, no scroll bar", room - bar - 60, true, room, false},
        {"taller: stops at the screen's bottom", 2 * area.height(), true, room, true},
        {"folded: the menu bar only", 2 * area.height(), false, bar, false},
        {"unfolded: back at the screen's bottom", 2 * area.height(), true, room, true},
        {"shorter again: fits exactly", 300, true, bar + 360, false},
    };
    for (const auto& c : cases) {
        ws->inspectorView()->resize(300, c.firstHeight);
        m.setWorkspaceChainShown(c.shown);
        InspectorChainManager::resizeChainViews();
        InspectorChainManager::refreshInspectorsNow();
        ASSERT_TRUE(settles([&] { return main.height() == c.height; })) << c.what << ": " << main.height();
        EXPECT_EQ(main.geometry().top(), top) << c.what;
        EXPECT_LE(main.frameGeometry().bottom(), area.bottom()) << c.what;
        EXPECT_EQ(scroll->isVisible(), c.shown) << c.what;
        if (!c.shown)
            continue;
        EXPECT_TRUE(settles([&] { return scroll->verticalScrollBar()->isVisible() == c.scrolls; })) << c.what;
        // The chain is never cut across: nothing to scroll sideways, the menu bar above it.
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << c.what;
        EXPECT_EQ(scroll->geometry().top(), bar) << c.what;
        EXPECT_EQ(scroll->geometry().bottom(), main.height() - 1) << c.what;
        // Scrolled to the end, the last panel shows whole inside the window.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        EXPECT_EQ(shownInWindow(last->inspectorView(), scroll).size(), QSize(200, 60)) << c.what;
        scroll->verticalScrollBar()->setValue(0);
        EXPECT_EQ(shownInWindow(ws->inspectorView(), scroll).top(), bar) << c.what;
    }

    // Moved lower, the window stops at the screen's bottom again; moved back up, it fits once more.
    ws->inspectorView()->resize(300, area.height() / 2);
    InspectorChainManager::resizeChainViews();
    InspectorChainManager::refreshInspectorsNow();
    ASSERT_TRUE(settles([&] { return main.height() == bar + area.height() / 2 + 60; }));
    main.move(main.pos() + QPoint(0, area.height() / 2));
    EXPECT_TRUE(settles([&] { return main.frameGeometry().bottom() == area.bottom(); })) << main.frameGeometry().bottom();
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    main.move(main.pos() - QPoint(0, area.height() / 2));
    EXPECT_TRUE(settles([&] { return main.height() == bar + area.height() / 2 + 60; })) << main.height();

    // The floating window likewise: opened by itself at the screen's bottom, its chain scrolling.
    auto tall = panelInspector("Tall", {250, 2 * area.height()});
    tall->inspectThisObject(thing);
    InspectorChainManager::refreshInspectorsNow();
    ASSERT_TRUE(settles([&] { return floating.isVisible() && floating.frameGeometry().bottom() == area.bottom(); }))
        << floating.frameGeometry().bottom();
    EXPECT_EQ(floating.geometry().top(), top);
    EXPECT_TRUE(settles([&] { return m.chainScrollArea(m.inspectorChain().get())->verticalScrollBar()->isVisible(); }));
}

// The floating window grows where it covers no output window (a bare window, as the canvas's): one
// the app placed goes whole to a free spot; one the performer placed stops above the output window
// and scrolls the rest.
TEST_F(InspChainTest, TheFloatingWindowGrowsOffTheOutputWindow)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    for (const bool byApp : {false, true}) {
        SCOPED_TRACE(byApp ? "placed by the app" : "placed by the performer");
        InspectorChainManager::_resetForTests();
        QWidget inspector, main;
        const QPoint at = area.topLeft() + QPoint(100, 100);
        inspector.setGeometry(QRect(at, QSize(10, 10)));
        main.setGeometry(area.left() + 1500, area.top() + 100, 10, 10);
        m.awakeFromNib(&inspector, &main);
        QWindow output;
        output.setGeometry(QRect(at + QPoint(0, 400), QSize(320, 180)));
        output.show();
        ASSERT_TRUE(settles([&] { return output.isExposed(); }));
        m.noteInspectorWindowPlaced(byApp);
        auto tall = panelInspector("Tall", {250, 600});
        tall->inspectThisObject(thing);
        InspectorChainManager::refreshInspectorsNow();
        ASSERT_TRUE(settles([&] { return inspector.isVisible(); }));
        EXPECT_TRUE(settles([&] { return !inspector.frameGeometry().intersects(output.frameGeometry()); }))
            << inspector.frameGeometry().y() << " + " << inspector.frameGeometry().height();
        const bool scrolls = m.chainScrollArea(m.inspectorChain().get())->verticalScrollBar()->isVisible();
        if (byApp) {
            EXPECT_EQ(inspector.height(), 600);
            EXPECT_FALSE(scrolls);
        } else {
            EXPECT_EQ(inspector.geometry().topLeft(), at);
            EXPECT_TRUE(settles([&] { return m.chainScrollArea(m.inspectorChain().get())->verticalScrollBar()->isVisible(); }));
        }
        tall->uninspectAll();
        InspectorChainManager::refreshInspectorsNow();
    }
}
