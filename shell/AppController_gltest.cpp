/*
 * Launches the application's controller with real windows on a display and checks what a user
 * would meet: restored window positions, menus, undo, the output window, the lock screen and the
 * order of shutdown. A test writes the settings it depends on, builds a TestLaunch, drives the
 * controller through its menus or windows, and reads the outcome from widgets, managers or
 * settings. Settings must be written before the TestLaunch is built, because the launch reads
 * them. The settings, canvas, inspector chain and lock screen are reached through static
 * accessors, so they are shared between tests, and several tests put back what they changed. Work
 * that needs the event loop is awaited with PLWaitFor instead of being checked at once.
 */
#include "app/outputs/tests/OutputsTestSupport.h"
#include "shell/AppController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/EasterEggGammaWave.h"
#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasWindowController.h"
#include "app/modes/views/ProjCanvasWindow.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/OutputSeams.h"
#include "app/outputs/PLRectString.h"
#include "analysis/HWUsagePairView.h"
#include "app/services/LockScreenController.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/oscquery/OSCQueryBrowserController.h"
#include "prefs/models/PrefsMediaFiles.h"
#include "shell/AppMenus.h"
#include "shell/AppWindows.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/WindowPositions.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/windows/ModWinGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// One settings object serves the whole process, so a key written in one test is still there for
// the next unless it is overwritten or removed.
UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }
// The controller's launch, each test anew; the subsystems' own set-up is not made twice.
constexpr auto kFromController = shelltest::TestLaunch::From::ControllerClassSetUp;

using outputstest::unloadOutputs;

// The TestLaunch is a local of the test body, not a member, so it is already destroyed when
// TearDown runs. The folder is a member and outlives both.
class AppControllerLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no launch runs with folders
        // that could not be made.
        ASSERT_TRUE(dir_.isValid());
        // Both folders point into the temporary directory, which keeps what the launch and the
        // capture write out of the user's own folders.
        standard().setObject(dir_.path() + QStringLiteral("/user/"), QStringLiteral("UserPath"));
        standard().setObject(dir_.path() + QStringLiteral("/rec/"), QStringLiteral("PLCaptureDefaultDestination"));
        // No modal starting point: the launch goes on to a new project.
        standard().setInteger(0, QStringLiteral("showStartingPointWindow"));
    }
    void TearDown() override
    {
        // The outputs are reached through static accessors and would carry over into the next
        // test, so they are unloaded here.
        unloadOutputs();
        // Responders set by the tests capture locals by reference. They must not stay installed
        // once the test body has returned.
        PLFoundationSeams::alertResponder.reset();
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(AppControllerLaunch, WindowPositionsComeBackAndTheUIItemLoopRuns)
{
    // The text reads {{x, y}, {width, height}}, with y counted upwards from the bottom of the
    // screen to the frame's lower edge.
    standard().setObject(QStringLiteral("{{120, 300}, {10, 10}}"), QStringLiteral("workspaceInspectorWindow"));
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    AppController& controller = launch.controller();
    QWidget* window = controller.windows().workspaceWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(PLWaitFor([&] { return window->isVisible(); }));
    // The flag is cleared first, so that finding it set further down proves a tick of the loop and
    // not a leftover of the launch.
    Canvas::mainCanvas()->setRenderLayerThumbsNextPass(false);

    ASSERT_TRUE(launch.finishLaunching());
    ASSERT_TRUE(controller.uiItemRenderLoop());
    // The interval is in seconds: 0.05 gives 20 ticks a second.
    EXPECT_DOUBLE_EQ(controller.uiItemRenderLoop()->interval(), 0.05);
    const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // The stored frame's top edge, whatever height the window has by now.
    const QPoint expected(120, int(screenHeight - 300 - 10));
    EXPECT_TRUE(PLWaitFor([&] { return window->geometry().topLeft() == expected; }))
        << window->geometry().x() << "," << window->geometry().y();
    // Every tick asks the canvas for new layer thumbnails: the loop ticks again and again.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(PLWaitFor([] { return Canvas::mainCanvas()->renderLayerThumbsNextPass(); })) << tick;
        // Taking the flag back after each sighting makes the next round wait for a new tick. A
        // loop that fired once would fail at tick 1.
        Canvas::mainCanvas()->setRenderLayerThumbsNextPass(false);
    }
    EXPECT_TRUE(PLWaitFor([&] { return controller.finishedLaunching(); }));

    window->move(200, 100);
    window->resize(300, 200);
    // The move has to be seen before the quit, because the quit stores the geometry the window has
    // at that moment.
    ASSERT_TRUE(PLWaitFor([&] { return window->frameGeometry().topLeft() == QPoint(200, 100); }));
    // The quit writes the window positions to the settings. The controller stays alive, so the
    // window can still be asked for its geometry afterwards.
    launch.quitButKeepTheController();
    const std::optional<QRectF> saved =
        PLRectString::toRect(standard().stringForKey(QStringLiteral("workspaceInspectorWindow")));
    ASSERT_TRUE(saved);
    // Compared with the geometry the window really has, not with 300 by 200, so a size the layout
    // did not grant cannot fail the test. With the requested size on a 1080 high screen, y would
    // be 1080 - 100 - 200 = 780.
    EXPECT_EQ(*saved, WindowPositions::storedFrame(window->geometry(), screenHeight));
}

TEST_F(AppControllerLaunch, WithoutAStartingPointTheLaunchShowsTheOutputWindow)
{
    // The main output settings are made once a process, and their first push opens the window;
    // after an earlier test has made and unloaded them, no launch of this process can show it.
    if (ProjCanvas::hasMainInstance())
        GTEST_SKIP() << "the output settings were made by an earlier test in this process";
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("main interface"), kFromController);
    AppController& controller = launch.controller();
    controller.delayedLaunch();
    ASSERT_TRUE(controller.windowOutputController());
    // The window's display joins the outputs once the launch's push has run.
    EXPECT_TRUE(PLWaitFor([] { return CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy().size() == 1; }));
    const auto displays = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
    ASSERT_EQ(displays.size(), 1);
    const auto windows = displays[0]->windowArray().lockCreateArrayCopy();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->windowIsOpen());
    EXPECT_TRUE(windows[0]->source().isEmpty()) << "no source: Main Output";
    // The same identifier on both sides shows that the controller's window is the one in the
    // outputs, not a second window.
    EXPECT_EQ(windows[0]->uuid(), controller.windowOutputController()->window()->uuid());

    // Placed by the launch, it moves off a window that comes nearer than the windows' margin
    // (one grown after the output was placed), as off one that comes over it.
    const auto live = windows[0];
    ASSERT_TRUE(PLWaitFor([&] { return live->window() && live->window()->isExposed(); }));
    // This is the reference position for both steps below, so it is taken after the window is
    // exposed.
    const QRect out = live->window()->frameGeometry();
    QWidget beside;
    // QRect::right() is the last column inside the rectangle, so the +1 reaches the first free one
    // and the gap is exactly 40 pixels. With a left edge of 0 and a width of 400, right() is 399
    // and the neighbour starts at 440.
    beside.setGeometry(out.right() + 1 + 40, out.top(), 200, 100);
    beside.show();
    ASSERT_TRUE(PLWaitFor([&] { return beside.windowHandle() && beside.windowHandle()->isExposed(); }));
    // The condition never holds, so this just lets 200 milliseconds pass. A wrong move would have
    // time to happen before the position is compared.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(live->window()->frameGeometry(), out) << "40 pixels apart: its place is its own";
    // The gap shrinks from 40 to 10 pixels, which is inside the margin although the two windows
    // still do not overlap.
    beside.move(out.right() + 1 + 10, out.top());
    EXPECT_TRUE(PLWaitFor([&] {
        const QRect now = live->window()->frameGeometry();
        // Having moved is not enough: the new place must also keep the full margin from the
        // neighbour's frame, title bar included.
        return now != out && ModWinGeometry::keepsApart(now, {beside.frameGeometry()}, DragTabViewController::kWindowMargin);
    })) << "still at " << live->window()->frameGeometry().x() << "," << live->window()->frameGeometry().y();
}

// QWidget::close() returns false when the close event is refused. The refusal here comes from the
// quit question being answered with the first button, so the window has to stay visible after
// exactly one alert.
TEST_F(AppControllerLaunch, ClosingTheMainWindowAsksBeforeQuitting)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    AppController& controller = launch.controller();
    QWidget* window = controller.windows().workspaceWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(PLWaitFor([&] { return window->isVisible(); }));
    int alerts = 0;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest&) {
        ++alerts;
        return PLAlertAnswer{1000, false};   // "Nope"
    });
    EXPECT_FALSE(window->close());
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(window->isVisible());
}

namespace {
// A minimal object to inspect: copying takes the snapshot given at construction, and pasting
// records what arrived in a separate map. The two maps are kept apart so that a paste can be told
// from the object's own data. All instances give the same class name, which is also the pasteboard
// key, so a copy from one can be pasted into another.
struct Inspected : MirxObject, InspectableObjectProtocol {
    explicit Inspected(QVariantMap snap) : snap(std::move(snap)) {}
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return nullptr; }
    void setInspected(bool) override {}
    bool inspected() const override { return false; }
    QString inspClassName() const override { return QStringLiteral("EditMenuThing"); }
    QVariantMap createInspSnapshot() const override { return snap; }
    bool loadInspSnapshot(const QVariantMap& s, PasteKind) override
    {
        loaded = s;
        return true;
    }
    QVariantMap snap, loaded;
};
} // namespace

TEST_F(AppControllerLaunch, EditCopyAndPasteGoToTheFirstInspectorOfTheChain)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    AppController& controller = launch.controller();
    controller.menus().copyUsed();   // nothing inspected: nothing happens
    auto inspector = std::make_shared<InspectorObject>(QStringLiteral("Edit menu"));
    auto source = std::make_shared<Inspected>(QVariantMap{{QStringLiteral("value"), 0.75}});
    inspector->inspectThisObject(source);
    inspector->refresh();   // joins the inspector chain
    // With an empty chain the copy below would do nothing, as it did above, and the failure would
    // point to the wrong place.
    ASSERT_FALSE(InspectorChainManager::mainManager().inspectorChain()->objects().isEmpty());
    controller.menus().copyUsed();
    EXPECT_TRUE(PLPasteboard::objectForKey(QStringLiteral("EditMenuThing"), QStringLiteral("copypasta")).isValid());

    auto target = std::make_shared<Inspected>(QVariantMap{});
    // The inspector now shows the target instead of the source, so the paste reaches a different
    // object from the one copied. The 0.75 can have come only through the pasteboard, since the
    // target's own snapshot is empty.
    inspector->inspectThisObject(target);
    controller.menus().pasteUsed();
    EXPECT_EQ(target->loaded.value(QStringLiteral("value")).toDouble(), 0.75);
    // The chain belongs to a shared manager and not to this test, so the inspector is emptied,
    // refreshed and prepared for deletion before the local pointer goes.
    inspector->uninspectAll();
    inspector->refresh();
    inspector->prepareToBeDeleted();
}

TEST_F(AppControllerLaunch, EditUndoAndRedoFollowTheHistoryAndLeaveTextFieldsTheirOwn)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    AppController& controller = launch.controller();
    auto* main = qobject_cast<QMainWindow*>(controller.windows().workspaceWindow());
    ASSERT_TRUE(main);
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    // The two items are found by shortcut because their texts change with the history, from "Undo"
    // to "Undo Cut && Fade" for instance.
    for (QAction* top : main->menuBar()->actions())
        if (top->menu() && top->text() == QLatin1String("Edit"))
            for (QAction* a : top->menu()->actions()) {
                if (a->shortcut() == QKeySequence::Undo)
                    undo = a;
                else if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z))
                    redo = a;
            }
    ASSERT_TRUE(undo && redo);
    PLUndoManager* history = WorkspaceInspector::mainInstance()->undoManager();
    ASSERT_TRUE(history);
    // The launch may have left entries in the workspace's history. Emptying it gives the texts
    // below a known start.
    history->removeAllActions();
    // Puts text and enabled state of both items into one string, so a single comparison covers all
    // four. "Undo 0|Redo 0" means that both items are disabled and name no action.
    const auto shown = [&] {
        return QStringLiteral("%1 %2|%3 %4").arg(undo->text()).arg(int(undo->isEnabled())).arg(redo->text()).arg(int(redo->isEnabled()));
    };
    EXPECT_EQ(shown(), QStringLiteral("Undo 0|Redo 0"));

    int value = 0;
    // Each call registers its own inverse, so undoing runs set again and that registration becomes
    // the redo. After set(1) the entry holds old = 0; undoing it calls set(0), which registers a
    // way back to 1. It is a std::function because the lambda has to refer to itself.
    std::function<void(int)> set = [&](int v) {
        const int old = value;
        value = v;
        history->registerUndoWithTarget(&value, [&set, old] { set(old); });
        history->setActionName(QStringLiteral("Cut & Fade"));
    };
    set(1);
    // The ampersand is doubled in the menu text, since Qt reads a single one as the mark of a
    // mnemonic.
    EXPECT_EQ(shown(), QStringLiteral("Undo Cut && Fade 1|Redo 0"));

    // A focused text field undoes its own typing; the history stays.
    // Made active in this program alone: the X server's focus is shared with the other tests' windows.
    QLineEdit field;
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    ASSERT_TRUE(PLWaitFor([&] { return QApplication::focusWidget() == &field; }));
    field.insert(QStringLiteral("typed"));
    // The same menu handler serves both cases and picks by focus. The field loses its text while
    // value stays 1, so the history was not touched.
    controller.menus().undoUsed();
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(value, 1);
    field.hide();
    // The focus must really have left the field, or the next undo would go to the field again and
    // value would stay 1.
    ASSERT_TRUE(PLWaitFor([&] { return QApplication::focusWidget() != &field; }));

    controller.menus().undoUsed();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(shown(), QStringLiteral("Undo 0|Redo Cut && Fade 1"));
    controller.menus().redoUsed();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(shown(), QStringLiteral("Undo Cut && Fade 1|Redo 0"));
    // The entries refer to the locals value and set, while the history belongs to the workspace
    // and lives on. They are removed before those locals go.
    history->removeAllActionsWithTarget(&value);
    EXPECT_EQ(shown(), QStringLiteral("Undo 0|Redo 0"));
}

TEST_F(AppControllerLaunch, TheOutputSetupWindowUndoesInTheSelectedModesHistory)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    AppController& controller = launch.controller();
    auto* main = qobject_cast<QMainWindow*>(controller.windows().workspaceWindow());
    ASSERT_TRUE(main);
    QAction* setup = nullptr;
    QAction* toggle = nullptr;
    for (QAction* top : main->menuBar()->actions())
        if (top->menu() && top->text() == QLatin1String("Window"))
            for (QAction* a : top->menu()->actions()) {
                if (a->text() == QStringLiteral("Output Setup…"))
                    setup = a;
                else if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F))
                    toggle = a;
            }
    ASSERT_TRUE(setup && toggle);

    PLUndoManager* workspace = WorkspaceInspector::mainInstance()->undoManager();
    // The workspace's history starts empty, so an undo sent there by mistake would change nothing
    // and value would stay 1.
    workspace->removeAllActions();
    ProjCanvas& settings = controller.projCanvas();
    PLUndoManager* mode = settings.undoManager();
    ASSERT_TRUE(mode);
    int value = 1;
    // This undo registers no inverse. It simply marks that the mode's history, and not the
    // workspace's, was the one used.
    mode->registerUndoWithTarget(&value, [&] { value = 0; });

    setup->trigger();
    ProjCanvasWindow* window = controller.canvasSettingsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(settings.isWindowVisible());
    // Without a window manager the focus request of a window not yet mapped is lost (a busy X
    // server maps late), so it is asked again until the window holds the focus.
    ASSERT_TRUE(PLWaitFor([&] {
        if (QApplication::activeWindow() == window)
            return true;
        window->activateWindow();
        return false;
    }));
    controller.menus().undoUsed();
    EXPECT_EQ(value, 0) << "the window mode's own history";

    // The same menu item opens the window and, when it is showing, hides it again.
    setup->trigger();
    EXPECT_FALSE(window->isVisible());
    mode->removeAllActionsWithTarget(&value);
}

// The output window decides that Escape leaves fullscreen (the main screen covered); the shell
// takes that to the output settings' toggle.
TEST_F(AppControllerLaunch, EscapeOnAFullscreenMainScreenTogglesTheOutputSettings)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    ProjCanvas& settings = launch.controller().projCanvas();
    // Brings the selection to tab 0, the start from which both toggles below are counted.
    settings.restoreFullscreenState();
    ASSERT_EQ(settings.selectedTabIndex(), 0);
    // The fullscreen mode covers the main screen: its warning is answered.
    int warnings = 0;
    PLFoundationSeams::alertResponder.set([&warnings](const PLAlertRequest&) {
        ++warnings;
        return PLAlertAnswer{1000, false};
    });
    OutputSeams::fullscreenToggle();
    EXPECT_EQ(settings.selectedTabIndex(), 1) << "toggled to the last fullscreen-type tab";
    OutputSeams::fullscreenToggle();
    EXPECT_EQ(settings.selectedTabIndex(), 0) << "and back";
    // Counted over both toggles. None is accepted as well as one, but leaving fullscreen must not
    // warn a second time.
    EXPECT_LE(warnings, 1);
    // The responder writes to the local counter, which is destroyed before the launch is. It is
    // taken off first, so that no alert during the launch's end can reach it.
    PLFoundationSeams::alertResponder.reset();
    outputstest::unloadOutputs();
}

TEST_F(AppControllerLaunch, TheRestoredWorkspaceWindowStaysOnAScreenAndCarriesTheMenus)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On a screen 1080 high the first frame has its top at 1080 - 300 - 700 = 80, where a taller
    // window may reach past the lower edge. The second lands far to the right and below, at 1080 +
    // 4000 - 10 = 5070. Both have to be brought back onto the screen.
    for (const char* stored : {"{{200, 300}, {10, 700}}", "{{6000, -4000}, {10, 10}}"}) {
        SCOPED_TRACE(stored);
        standard().setObject(QString::fromLatin1(stored), QStringLiteral("workspaceInspectorWindow"));
        // A fresh launch for each frame, since the position is restored during the launch. The
        // setting above must therefore come first.
        shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
        AppController& controller = launch.controller();
        // The workspace window is the main window: the one window with the application menu.
        QWidget* main = controller.windows().workspaceWindow();
        ASSERT_TRUE(main);
        EXPECT_EQ(main, controller.windows().workspaceInspectorChainWindow());
        auto* menus = qobject_cast<QMainWindow*>(main);
        ASSERT_TRUE(menus);
        QStringList titles;
        for (QAction* top : menus->menuBar()->actions())
            titles << top->text();
        EXPECT_TRUE(titles.contains(QStringLiteral("File")) && titles.contains(QStringLiteral("Templates"))) << titles.join(',').toStdString();
        EXPECT_EQ(main->windowTitle(), QStringLiteral("<Unsaved Project>"));
        ASSERT_TRUE(PLWaitFor([&] { return main->isVisible(); }));
        ASSERT_TRUE(launch.finishLaunching());
        // The frame geometry includes the title bar, and the available geometry leaves out panels
        // and docks, so the whole window has to be within reach.
        ASSERT_TRUE(PLWaitFor([&] { return screen.contains(main->frameGeometry()); }))
            << main->frameGeometry().x() << "," << main->frameGeometry().y();
        launch.quitButKeepTheController();
    }
}

TEST_F(AppControllerLaunch, AHiddenWindowStoresThePositionItWasRestoredTo)
{
    const QString key = QStringLiteral("inspectorWindow");
    const QString stored = QStringLiteral("{{300, 400}, {340, 330}}");
    standard().setObject(stored, key);
    // Each quit stores the position that the next launch restores, so an error of even one pixel
    // would show as a different text. The first two runs are ordinary launches; the third covers
    // installation mode.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // The last launch is an installation's: both windows hidden, never placed.
        standard().setBool(run == 2, QStringLiteral("installationMode"));
        shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
        AppController& controller = launch.controller();
        ASSERT_TRUE(controller.windows().inspectorWindow());
        ASSERT_TRUE(launch.finishLaunching());
        ASSERT_FALSE(controller.windows().inspectorWindow()->isVisible());
        launch.quitButKeepTheController();
        // The text itself is compared, so both position and size have to come back unchanged
        // although the window was never shown.
        EXPECT_EQ(standard().stringForKey(key), stored);
    }
    // The settings are shared by the process, and a flag left set would put the launches of later
    // tests into installation mode.
    standard().removeObjectForKey(QStringLiteral("installationMode"));
}

TEST_F(AppControllerLaunch, TerminationStopsDMXAndOSCQueryWhileOSCAndMIDIRunUntilExit)
{
    // With both keys absent the launch falls back on its first-launch defaults, which the counts
    // below rely on.
    standard().removeObjectForKey(QStringLiteral("dmxManager"));
    standard().removeObjectForKey(QStringLiteral("oscqEnabled"));
    ControlInputManagers managers = shelltest::testManagers();
    // The managers are moved into the launch, so this copy is what lets the test look at them
    // during the quit and after the launch is gone.
    const ControlInputManagers kept = managers;
    {
        shelltest::TestLaunch launch(std::move(managers), QStringLiteral("canvas audio mixes"), kFromController);
        EXPECT_TRUE(M5OSCManager::oscQueryServerEnabled()) << "on when unset";
        EXPECT_EQ(kept.dmx->dedicatedInputs().lockCount(), ControlInputLaunch::kFirstLaunchDMXInputs);
        EXPECT_EQ(kept.dmx->status(), PLLightingManager::StatusRunning);
        ASSERT_EQ(kept.osc->inPortArray().lockCount(), 1) << "one default input";
        ASSERT_TRUE(launch.finishLaunching());

        launch.quitButKeepTheController();
        EXPECT_FALSE(M5OSCManager::oscQueryServerEnabled());
        EXPECT_EQ(kept.dmx->ports().lockCount(), 0);
        EXPECT_EQ(kept.dmx->status(), PLLightingManager::StatusStopped);
        EXPECT_TRUE(kept.osc->inPortArray().lockCreateArrayCopy().first()->isRunning()) << "OSC runs until the exit";
        EXPECT_FALSE(kept.midi->deleted());
        EXPECT_TRUE(standard().objectForKey(QStringLiteral("PLPasteboard")).isValid());
    }
    EXPECT_EQ(kept.osc->inPortArray().lockCount(), 0) << "closed with the process";
    EXPECT_TRUE(kept.midi->deleted());
}

TEST_F(AppControllerLaunch, TheWindowMenuTakesTheLockItemOnceAndTheHelpMenusAltItemTogglesTheGammaWave)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    AppMenus& menus = launch.controller().menus();
    ASSERT_NE(menus.windowMenu(), nullptr);
    // Separators are listed as "-", so the comparison also catches one that is left behind or
    // added twice.
    auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    const QStringList own = titles(menus.windowMenu());
    LockScreenController::setLockScreenEnabled(true);
    // Switching on twice must add the separator and the item once, and switching off must leave
    // the menu's own list exactly as it was.
    LockScreenController::setLockScreenEnabled(true);
    EXPECT_EQ(titles(menus.windowMenu()), own + QStringList({"-", "Lock Main Screen"}));
    LockScreenController::setLockScreenEnabled(false);
    EXPECT_EQ(titles(menus.windowMenu()), own);

    // Opened with Alt the Help menu ends with the item once; without, the item goes.
    ASSERT_NE(menus.helpMenu(), nullptr);
    const QString shrug = QStringLiteral("¯\\_(ツ)_/¯");
    menus.helpMenuWillOpen(true);
    menus.helpMenuWillOpen(true);
    ASSERT_EQ(titles(menus.helpMenu()).count(shrug), 1);
    // Taken as the last action because the item is appended at the end of the menu. The pointer
    // must not be used after the menu is opened without Alt, which removes the item.
    QAction* item = menus.helpMenu()->actions().last();
    ASSERT_NE(Canvas::mainCanvas(), nullptr);
    EasterEggGammaWave& wave = Canvas::mainCanvas()->gammaWave();
    item->trigger();
    EXPECT_TRUE(wave.isOn()) << "needs an X server with RandR gamma";
    item->trigger();
    EXPECT_FALSE(wave.isOn());
    menus.helpMenuWillOpen(false);
    EXPECT_EQ(titles(menus.helpMenu()).count(shrug), 0);
}

TEST_F(AppControllerLaunch, TheWorkspaceMenusBrowserItemOpensAndClosesTheBrowserButNotUnderTheLock)
{
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    auto* main = qobject_cast<QMainWindow*>(launch.controller().windows().workspaceWindow());
    ASSERT_TRUE(main);
    QAction* item = nullptr;
    for (QAction* top : main->menuBar()->actions())
        if (top->menu() && top->text() == QLatin1String("Workspace"))
            for (QAction* a : top->menu()->actions())
                if (a->text() == QLatin1String("OSCQuery Browser"))
                    item = a;
    ASSERT_NE(item, nullptr);
    OSCQueryBrowserController* browser = OSCQueryBrowserController::mainController();
    item->trigger();
    EXPECT_TRUE(browser->displaying());
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(browser->displaying());
    EXPECT_FALSE(item->isChecked());
    // Triggering a checkable action flips its check mark before any handler runs. When the lock
    // keeps the browser shut, the mark has to be taken back too, or the menu would claim an open
    // window.
    LockScreenController::activateLockScreen();
    item->trigger();
    EXPECT_FALSE(browser->displaying()) << "the lock screen keeps the window shut";
    EXPECT_FALSE(item->isChecked());
    // The lock is shared state, so it is lifted again for the tests that follow.
    LockScreenController::deactivateLockScreen();
}

// The quit's own stops end the plugins (the new project's clock among them) and a lock window
// still up, before the controller and its managers go.
TEST_F(AppControllerLaunch, TheQuitsStopsEndThePluginsAndALockWindowStillUp)
{
    // Unlike the other tests here, this one takes TestLaunch's default starting point instead of
    // the controller's set-up.
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"));
    ASSERT_TRUE(launch.finishLaunching());
    const auto plugins = ProjPlugins::mainInstance();
    ASSERT_TRUE(plugins);
    ASSERT_TRUE(PLWaitFor([&] { return !plugins->plugins().isEmpty(); })) << "the new project has its clock";
    // A shared pointer of the test's own keeps the clock alive after the list is emptied, so its
    // deleted state can still be read.
    const std::shared_ptr<PLPlugin> clock = plugins->plugins().first();
    LockScreenController::activateLockScreen();
    ASSERT_TRUE(LockScreenController::isLockScreenActive());

    launch.quitButKeepTheController();
    EXPECT_TRUE(plugins->plugins().isEmpty());
    EXPECT_TRUE(clock->deleted());
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
}

TEST_F(AppControllerLaunch, TheUsageItemShowsAtLaunchUntilThePaneSwitchesItOff)
{
    standard().removeObjectForKey(QStringLiteral("showHWUsageMenuBarItem"));
    shelltest::TestLaunch launch(shelltest::testManagers(), QStringLiteral("canvas audio mixes"), kFromController);
    AppController& controller = launch.controller();
    ASSERT_TRUE(launch.finishLaunching());
    // Absent: shown; without a tray on this display, in a window of its own.
    HWUsagePairStatusItem* item = controller.hwUsageStatusItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->window());
    EXPECT_TRUE(item->window()->isVisible());
    EXPECT_EQ(item->pairView()->defaultsKey(), "HWUsagePairStatusItem");
    EXPECT_TRUE(PLWaitFor([&] { return item->pairView()->isSampling(); }));

    // Switching off drops the item at once, so the pointer obtained above must not be used from
    // here on. Switching on again makes the controller's item available anew, and it is fetched
    // afresh.
    PrefsUsageGraph::setShowUsageItem(false);
    EXPECT_FALSE(controller.hwUsageStatusItem());
    EXPECT_FALSE(standard().boolForKey(QStringLiteral("showHWUsageMenuBarItem")));
    EXPECT_FALSE(HWUsageSampler::sharedSampler().isSampling()) << "no view left to observe";
    PrefsUsageGraph::setShowUsageItem(true);
    ASSERT_TRUE(controller.hwUsageStatusItem());
    EXPECT_TRUE(controller.hwUsageStatusItem()->window()->isVisible());
    launch.quitButKeepTheController();
    EXPECT_FALSE(controller.hwUsageStatusItem()) << "dropped at quit";
    // Leaves the key absent again, which is the state that counts as shown.
    standard().removeObjectForKey(QStringLiteral("showHWUsageMenuBarItem"));
}
