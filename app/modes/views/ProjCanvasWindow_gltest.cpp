/*
 * Drives the settings window with clicks and checks the result on the far side: in the model, the
 * stored defaults and the live outputs. The fixture gives each test a new model and a window from
 * ProjCanvasSetUp, with the relevant defaults removed first. The opposite direction is tested by
 * changing the model and reading the widgets.
 */
#include "app/modes/views/ProjCanvasWindow.h"
#include "app/modes/views/ProjCanvasSetUp.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasController.h"
#include "app/modes/ProjCanvasWindowController.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/tests/OutputsTestSupport.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// The smallest mode controller that can be created: recalculate only marks the work as done.
class PlainMode : public ProjCanvasController {
public:
    void recalculate() override { setNeedsRecalc(false); }
    void applicationWillTerminateNotification() override {}
};

class SettingsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Canvas::initialize(); }
    // The stored keys go before the model is created, so a tab or sizing mode saved by an earlier
    // test cannot become its starting state. The responder is also set first, so an alert raised
    // during set-up is answered at once instead of waiting for a person.
    void SetUp() override
    {
        for (const char* key : {"lastOutputModeTab", "selectedFullscreenTab", "outputWinFrame", "ProjWindowSizingMode"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        PLFoundationSeams::alertResponder.set([](const PLAlertRequest&) { return PLAlertAnswer{1000, false}; });
        model = ProjCanvas::create();
        // makeWindow's cast to ProjCanvasFullscreenController fails for a PlainMode, so it goes on
        // to hand the model a new controller for tab 1.
        model->setModeController(1, fullscreen);
        window = std::unique_ptr<ProjCanvasWindow>(ProjCanvasSetUp::makeWindow(*model));
    }
    void TearDown() override
    {
        // The window must go first: it holds the model by reference and its destructor asks the
        // model for its view.
        window.reset();
        model.reset();
        PLFoundationSeams::alertResponder.reset();
        outputstest::unloadOutputs();
    }
    // A press and release on the tab's title, as a click sends them.
    void clickTab(int index)
    {
        QTabBar* bar = window->tabView()->tabBar();
        const QPointF at = bar->tabRect(index).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The argument after the button is the set of buttons still held, so it is left on the
            // press and empty on the release.
            QMouseEvent e(type, at, bar->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // sendEvent delivers before it returns, so tests can check the model straight after
            // clickTab.
            QCoreApplication::sendEvent(bar, &e);
        }
    }
    // show() alone does not mean the window is on screen, so this waits until its native window
    // exists and is exposed.
    bool shown()
    {
        window->show();
        return PLWaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    }
    // Reads the mode from the output's own window, not from the controller, to show that it got
    // there. Without exactly one display holding one window it returns -100, which matches none of
    // the modes expected here.
    qint64 liveSizingMode() const
    {
        const auto displays = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
        if (displays.size() != 1 || displays[0]->windowArray().lockCount() != 1)
            return -100;
        return displays[0]->windowArray().lockObjectAtIndex(0)->canvasSizingMode();
    }

    std::shared_ptr<PlainMode> fullscreen = std::make_shared<PlainMode>();
    std::shared_ptr<ProjCanvas> model;
    std::unique_ptr<ProjCanvasWindow> window;
};

TEST_F(SettingsWindow, MatrixCellsChooseTheirSizingModesAndTheOutputFollows)
{
    ASSERT_TRUE(shown());
    struct Cell {
        int row, column;
        const char* title;
        qint64 mode;
    };
    // "Fit" comes last because its mode is 0: after "Copy" has set 3, a reading of 0 has to come
    // from the click and not from a value nobody set.
    for (const Cell& c : {Cell{1, 1, "Fill", 1}, Cell{0, 0, "Stretch", 2}, Cell{0, 1, "Copy", 3}, Cell{1, 0, "Fit", 0}}) {
        QRadioButton* cell = window->sizeModeCell(c.row, c.column);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text(), QString::fromLatin1(c.title));
        cell->click();
        EXPECT_EQ(model->windowController()->sizingMode(), c.mode) << c.title;
        EXPECT_EQ(liveSizingMode(), c.mode) << c.title;
    }
    // A stored mode is shown at the first recalculation; one outside 0..3 selects no cell.
    for (qint64 stored : {qint64(2), qint64(9)}) {
        defaults().setInteger(stored, "ProjWindowSizingMode");
        // Writing the default is not enough; this flag makes the recalculation started by
        // updateDisplayArrays read it again.
        model->windowController()->setNeedsToLoadDefaults(true);
        model->updateDisplayArrays();
        // The first pass leaves "Stretch" checked, so a count of 0 for mode 9 proves the matrix
        // was cleared and not just left alone.
        int checked = 0;
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                checked += window->sizeModeCell(r, col)->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, stored == 2 ? 1 : 0);
        if (stored == 2) {
            EXPECT_TRUE(window->sizeModeCell(0, 0)->isChecked());
        }
    }
}

// Follows a tab click to the model and back as a window level, then checks that the undo history
// changes with the mode.
TEST_F(SettingsWindow, TabsReachTheModelAndTheLevelKeepsTheWindowOnTop)
{
    ASSERT_TRUE(shown());
    EXPECT_EQ(window->tabView()->tabText(0), QStringLiteral("Window"));
    EXPECT_EQ(window->tabView()->tabText(1), QStringLiteral("Fullscreen"));
    EXPECT_EQ(window->tabView()->tabText(2), QStringLiteral("Advanced"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "level 3 floats too";

    clickTab(2);
    EXPECT_EQ(model->selectedTabIndex(), 2);
    EXPECT_EQ(window->windowLevel(), 1011);
    EXPECT_EQ(defaults().integerForKey("lastOutputModeTab"), 2);
    EXPECT_TRUE(window->isVisible()) << "changing the level keeps the window shown";
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The toggle from the model shows in the tab view without being reported back as a click.
    model->fullscreenToggle();
    EXPECT_EQ(window->tabView()->currentIndex(), 0);
    EXPECT_EQ(window->windowLevel(), 3);
    // Toggling back returns to tab 2, where the toggle began, and not to tab 1.
    model->fullscreenToggle();
    EXPECT_EQ(window->tabView()->currentIndex(), 2);

    // The Edit menu's history while the window is active: the selected mode's.
    ASSERT_TRUE(model->controllerForTab(2));
    EXPECT_EQ(window->windowWillReturnUndoManager(), model->controllerForTab(2)->undoManager().get());
    // Only the selection changes here; the window is told nothing about histories, since it asks
    // the model on each call.
    clickTab(1);
    ASSERT_TRUE(model->controllerForTab(1));
    EXPECT_EQ(window->windowWillReturnUndoManager(), model->controllerForTab(1)->undoManager().get());
}

TEST_F(SettingsWindow, LaunchBoxesAndModePages)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(window->useOnLaunchButton(i));
    // With "selectedFullscreenTab" removed, the window mode is the launch choice.
    EXPECT_TRUE(window->useOnLaunchButton(0)->isChecked());
    ASSERT_TRUE(shown());
    clickTab(1);
    window->useOnLaunchButton(1)->click();
    EXPECT_EQ(defaults().integerForKey("selectedFullscreenTab"), 1);
    EXPECT_FALSE(window->useOnLaunchButton(0)->isChecked());
    EXPECT_TRUE(window->useOnLaunchButton(1)->isChecked());
    // The click itself unticks the box, so the tick expected next has to be put back by the
    // model's answer.
    window->useOnLaunchButton(1)->click();
    EXPECT_TRUE(window->useOnLaunchButton(1)->isChecked()) << "one launch mode is always chosen";

    // A mode's page takes the placeholder's place; the checkbox stays. (A window of its own model:
    // a window is its model's one view.)
    {
        const auto bareModel = ProjCanvas::create();
        ProjCanvasWindow bare(*bareModel);
        EXPECT_TRUE(qobject_cast<QLabel*>(bare.modePage(2)));
        auto* page = new QWidget;
        bare.setModePage(2, page);
        EXPECT_EQ(bare.modePage(2), page);
        EXPECT_TRUE(bare.tabView()->widget(2)->isAncestorOf(page));
        EXPECT_TRUE(bare.tabView()->widget(2)->isAncestorOf(bare.useOnLaunchButton(2)));
        // A refused page is not adopted, so it gets the window as parent to be deleted with it.
        bare.setModePage(0, new QWidget(&bare));   // refused: tab 0 is the matrix
        EXPECT_TRUE(bare.modePage(0)->isAncestorOf(bare.sizeModeCell(0, 0)));
    }

    // Open and close through the model.
    model->closeWindow();
    EXPECT_FALSE(window->isVisible());
    // This answer travels through the window's ModelView, so it checks the forwarding as well as
    // the widget.
    EXPECT_FALSE(model->isWindowVisible());
    model->openWindow();
    EXPECT_TRUE(window->isVisible());
}

} // namespace
