/*
 * Runs ProjCanvas against a scripted screen source, two recording modes and a recording view, so
 * that a test can read back what the model asked of them. Tests steer the model by replacing the
 * screen list, selecting tabs, posting notifications or writing stored defaults. They then compare
 * the modes' own display lists with what reached CanvasOutputs::mainOutputs, which is shared by
 * the process. Tab 0 belongs to the model's own window mode, while tabs 1 and 2 take the recording
 * modes. The source, the alert responder and the outputs are global state, so the fixture sets
 * them up before a test and clears them after it.
 */
#include "app/outputs/tests/OutputsTestSupport.h"
#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasController.h"
#include "app/modes/ProjCanvasWindowController.h"
#include "app/modes/ProjScreens.h"

#include "app/canvas/Canvas.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// The frames share the edge x = 1920 without overlapping and differ in size, so a display given
// the other screen's frame fails the comparison.
const QRectF kLeft(0, 0, 1920, 1080);
const QRectF kRight(1920, 0, 1280, 720);

// Tests replace `list` between updates. ProjScreens holds a pointer to this object, so the next
// query sees the new list without another setSource.
struct Screens : ProjScreens::Source {
    QList<ProjScreens::Screen> list;
    QList<QRectF> screenFrames() const override
    {
        QList<QRectF> out;
        for (const auto& s : list)
            out.append(s.frame);
        return out;
    }
    // The base version would return the frames without IDs, and the reconciliation matches
    // displays by ID.
    QList<ProjScreens::Screen> screens() const override { return list; }
};

// A mode that records what the settings ask of it; its list is whatever the reconciliation left.
class RecordingMode : public ProjCanvasController {
public:
    using ProjCanvasController::ProjCanvasController;
    // Counts instead of computing. Clearing the flag marks the request as served, so a later
    // update recalculates only if a test sets it again.
    void recalculate() override
    {
        ++recalcs;
        recalcThread = std::this_thread::get_id();
        setNeedsRecalc(false);
    }
    void applicationWillTerminateNotification() override {}
    // Both events go into one list, so a test can check their order as well as their number.
    void justSelectedInTabView() override { calls.append(QStringLiteral("selected")); }
    void justDeselectedInTabView() override { calls.append(QStringLiteral("deselected")); }
    void killFullscreenOnMainScreen() override { ++kills; }
    void reloadData() override { ++reloads; }
    void updateDisplayView() override { ++redraws; }

    std::atomic<int> recalcs{0};
    std::thread::id recalcThread;
    QStringList calls;
    int kills = 0, reloads = 0, redraws = 0;
};

// What a view is told.
class RecordingView : public ProjCanvasView {
public:
    // Tabs and levels are kept as histories, of which the tests read the last entry. The launch
    // boxes and the visibility hold the latest state only.
    void selectTab(int index) override { tabs.append(index); }
    void windowLevelChanged(int level) override { levels.append(level); }
    void launchButtonsChanged(const std::array<bool, 3>& checked) override { launch = checked; }
    void showWindow() override { visible = true; }
    void hideWindow() override { visible = false; }
    bool isWindowVisible() const override { return visible; }
    QList<int> tabs, levels;
    std::array<bool, 3> launch{false, false, false};
    bool visible = false;
};

class ProjCanvasTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture object and so before any model of this suite exists.
    static void SetUpTestSuite() { Canvas::initialize(); }
    void SetUp() override
    {
        // Values left by an earlier test or run would change the tab that a new model remembers or
        // starts in.
        for (const char* key : {"lastOutputModeTab", "selectedFullscreenTab", "outputWinFrame", "ProjWindowSizingMode",
                                "fullscreenAlertString"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        // No covering mode here, but a stray warning must not wait for a click.
        PLFoundationSeams::alertResponder.set([](const PLAlertRequest&) { return PLAlertAnswer{1000, false}; });
        // Throughout the tests ID 11 goes with the left frame and 22 with the right one. The
        // position in the list gives the screen number, so left is 0 and right is 1 here.
        screens.list = {{kLeft, 11}, {kRight, 22}};
        ProjScreens::setSource(&screens);
    }
    void TearDown() override
    {
        // The model goes while the screen source is still set. The source is cleared next, before
        // the fixture's `screens` is destroyed, since ProjScreens would keep a dangling pointer
        // otherwise.
        model.reset();
        ProjScreens::setSource(nullptr);
        PLFoundationSeams::alertResponder.reset();
        // Displays that one test pushed would otherwise be counted in the next.
        outputstest::unloadOutputs();
    }
    // A model with recording modes on tabs 1 and 2.
    void make()
    {
        // The modes are fixture members and survive model.reset(), so a second make() hands the
        // same modes, with their counts and calls, to the new model. The view is a new one each
        // time.
        model = ProjCanvas::create();
        model->setModeController(1, fullscreen);
        model->setModeController(2, advanced);
        view = std::make_shared<RecordingView>();
        model->setView(view);
    }
    // Keeps the list's order, so comparing the result checks the sorting together with the
    // membership.
    static QList<qint32> ids(const ProjCanvasController& mode)
    {
        QList<qint32> out;
        for (const auto& d : mode.displayArray().lockCreateArrayCopy())
            out.append(d->directDisplayID());
        return out;
    }

    Screens screens;
    std::shared_ptr<RecordingMode> fullscreen = std::make_shared<RecordingMode>();
    std::shared_ptr<RecordingMode> advanced = std::make_shared<RecordingMode>();
    std::shared_ptr<RecordingView> view;
    std::shared_ptr<ProjCanvas> model;
};

// A display as an earlier update might have left it, with the given number of windows.
std::shared_ptr<CanvasDisplayPtr> displayOn(qint32 id, int windows)
{
    auto d = CanvasDisplayPtr::create();
    d->setDirectDisplayID(id);
    // No case expects number 7, so a matching number proves that the reconciliation wrote it.
    d->setScreenNumber(7);
    for (int i = 0; i < windows; ++i)
        d->addWindow(CanvasWindowPtr::create());
    return d;
}

TEST_F(ProjCanvasTest, ReconciliationFollowsTheScreensByDirectDisplayID)
{
    struct Expect {
        qint32 id;
        qint32 number;
        QRectF frame;
        int windows;
        bool kept;   // the display that was there before
    };
    // One screen change and the displays that must be left, starting from display 11 with two
    // windows and display 22 with one.
    struct Case {
        const char* name;
        QList<ProjScreens::Screen> screens;
        QList<Expect> expect;
        // When set, an update against these screens runs first, so a case can unplug a screen and
        // then plug it in again.
        std::optional<QList<ProjScreens::Screen>> before = std::nullopt;   // an update before
    };
    // In the rearranged case the right screen comes first, so 22 becomes number 0 and 11 number 1,
    // yet 11 keeps its two windows and 22 its one. In the replugged case the first update drops
    // 22, so its return makes a new display with no windows.
    const QList<Case> cases = {
        {"rearranged: each display kept with its windows, new number and frame",
         {{kRight, 22}, {kLeft, 11}},
         {{11, 1, kLeft, 2, true}, {22, 0, kRight, 1, true}}},
        {"unplugged: its display goes with its windows", {{kLeft, 11}}, {{11, 0, kLeft, 2, true}}},
        {"plugged again: a new display without windows at its position",
         {{kLeft, 11}, {kRight, 22}},
         {{11, 0, kLeft, 2, true}, {22, 1, kRight, 0, false}},
         QList<ProjScreens::Screen>{{kLeft, 11}}},
        {"a screen without an ID counts as number 0", {{kLeft, std::nullopt}}, {{0, 0, kLeft, 0, false}}},
        {"no screens: empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasDisplayArray list;
        const auto first = displayOn(11, 2);
        const auto second = displayOn(22, 1);
        list.lockAddObject(first);
        list.lockAddObject(second);
        if (c.before) {
            screens.list = *c.before;
            ProjCanvas::updateCountOfArrayOfDisplayPtrs(&list);
        }
        screens.list = c.screens;
        ProjCanvas::updateCountOfArrayOfDisplayPtrs(&list);
        const auto displays = list.lockCreateArrayCopy();
        // The lookups by ID below would miss a display left over for a vanished screen, so the
        // count is checked first.
        ASSERT_EQ(displays.size(), c.expect.size());
        // Displays are found by ID because this test makes no demand on the list's order; the
        // sorting is checked with updateDisplayArrays.
        for (const Expect& e : c.expect) {
            std::shared_ptr<CanvasDisplayPtr> found;
            for (const auto& d : displays)
                if (d->directDisplayID() == e.id)
                    found = d;
            ASSERT_TRUE(found) << e.id;
            EXPECT_EQ(found->screenNumber(), e.number) << e.id;
            EXPECT_EQ(found->displayFrame(), e.frame) << e.id;
            EXPECT_EQ(found->windowArray().lockCount(), e.windows) << e.id;
            // Compares pointers, not contents. `first` and `second` are still held here, so a new
            // display cannot reuse their address and pass as kept.
            EXPECT_EQ(found == first || found == second, e.kept) << e.id;
        }
    }
    ProjCanvas::updateCountOfArrayOfDisplayPtrs(nullptr);   // logged, nothing else
}

TEST_F(ProjCanvasTest, DisplayUpdateSortsBothListsAndOnlyTheSelectedModePushes)
{
    // With the right screen first, the order by number (22, 11) differs from the order by ID, so a
    // sort by ID would be noticed.
    screens.list = {{kRight, 22}, {kLeft, 11}};
    make();
    // Modes handed in after creation follow the screens from the next update on.
    EXPECT_TRUE(ids(*fullscreen).isEmpty());
    model->updateDisplayArrays();
    // On tab 0 the window mode's one window is what the canvas shows.
    EXPECT_EQ(ids(*fullscreen), (QList<qint32>{22, 11}));
    EXPECT_EQ(ids(*advanced), (QList<qint32>{22, 11}));
    auto live = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0]->windowArray().lockCount(), 1);

    // Screen numbers follow the new order, and the lists are sorted by them.
    screens.list = {{kLeft, 11}, {kRight, 22}};
    // Taken as a baseline, because make() and the first update may already have caused reloads.
    const int reloads = fullscreen->reloads;
    fullscreen->setNeedsRecalc(true);
    // Only the other mode asks for a recalculation, and that request must not spill over to this
    // one.
    advanced->setNeedsRecalc(false);
    const int advancedRecalcs = advanced->recalcs;
    model->updateDisplayArrays();
    EXPECT_EQ(ids(*fullscreen), (QList<qint32>{11, 22}));
    EXPECT_EQ(ids(*advanced), (QList<qint32>{11, 22}));
    EXPECT_EQ(fullscreen->reloads, reloads + 1);
    EXPECT_EQ(advanced->recalcs, advancedRecalcs) << "no recalculation unless asked for";
    EXPECT_EQ(fullscreen->redraws, 0) << "its view is not shown while tab 0 is selected";

    model->selectTabViewItemAtIndex(2);
    // The number of redraws is left open; what counts is that the selected mode gets them.
    EXPECT_GT(advanced->redraws, 0);
    live = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live[0]->directDisplayID(), 11);
    EXPECT_NE(live[0], advanced->displayArray().lockObjectAtIndex(0)) << "the canvas gets copies";

    // From another thread the update runs on the main thread.
    advanced->setNeedsRecalc(true);
    const int before = advanced->recalcs;
    // This thread is blocked in join, so a call that waited for the main thread would hang here.
    // The request has to return first, and its effect is awaited below.
    std::thread([m = model] { m->updateDisplayArraysShowingFullscreenWarning(false); }).join();
    EXPECT_TRUE(PLWaitFor([&] { return advanced->recalcs > before; }));
    EXPECT_EQ(advanced->recalcThread, std::this_thread::get_id());

    // A canvas size change refreshes every mode.
    fullscreen->setNeedsRecalc(false);
    // The flag was cleared just before, so the next recalculation can only come from the
    // notification. It is counted straight after the post, so the refresh may not be put off.
    const int fullBefore = fullscreen->recalcs;
    NotificationCenter::defaultCenter().post(QStringLiteral("CanvasSizeChangedNotification"));
    EXPECT_EQ(fullscreen->recalcs, fullBefore + 1);
}

TEST_F(ProjCanvasTest, TabChangesSetTheLevelWriteTheLastOutputModeOnceAndToggle)
{
    make();
    EXPECT_EQ(model->windowLevel(), 3);
    EXPECT_EQ(model->lastOutputModeTabIndex(), 1) << "fresh installation";

    model->selectTabViewItemAtIndex(1);
    EXPECT_EQ(model->windowLevel(), 1011);
    EXPECT_EQ(view->levels.last(), 1011);
    EXPECT_FALSE(defaults().hasKey("lastOutputModeTab")) << "tab 1 is already the last one";
    EXPECT_EQ(fullscreen->calls, (QStringList{"selected"}));

    model->selectTabViewItemAtIndex(2);
    EXPECT_EQ(defaults().objectForKey("lastOutputModeTab").toLongLong(), 2);
    EXPECT_EQ(fullscreen->calls, (QStringList{"selected", "deselected"}));
    defaults().setInteger(5, "lastOutputModeTab");   // not written again for the same tab
    // The stored 5 acts as a marker: a second write for tab 2 would put 2 back.
    model->tabViewDidSelectTabViewItem(2);
    EXPECT_EQ(defaults().integerForKey("lastOutputModeTab"), 5);

    model->fullscreenToggle();
    EXPECT_EQ(model->selectedTabIndex(), 0);
    EXPECT_EQ(view->tabs.last(), 0);
    EXPECT_EQ(model->windowLevel(), 3);
    model->fullscreenToggle();
    // The default was set to 5 above, so landing on 2 shows that the toggle uses the tab the model
    // remembers and does not read the default again.
    EXPECT_EQ(model->selectedTabIndex(), 2) << "back to the last fullscreen-type tab";

    model->exitFullscreen();
    EXPECT_EQ(model->selectedTabIndex(), 2) << "only tab 1 is left by exitFullscreen";
    model->selectTabViewItemAtIndex(1);
    model->exitFullscreen();
    EXPECT_EQ(model->selectedTabIndex(), 0);

    // Per-tab forwards reach the selected mode only; the window mode kills nothing.
    model->killFullscreenOnMainScreen();
    model->selectTabViewItemAtIndex(1);
    model->killFullscreenOnMainScreen();
    // Two kills were asked for, one on tab 0 and one on tab 1, and only the second may arrive
    // here.
    EXPECT_EQ(fullscreen->kills, 1);
    EXPECT_EQ(advanced->kills, 0);
    // The undo manager follows the selected tab, so the same call gives the window mode's manager
    // after the switch to tab 0.
    EXPECT_EQ(model->undoManager(), fullscreen->undoManager().get());
    model->selectTabViewItemAtIndex(0);
    EXPECT_EQ(model->undoManager(), model->windowController()->undoManager().get());

    model->closeWindow();
    EXPECT_FALSE(view->visible);
    EXPECT_EQ(model->selectedTabIndex(), 0) << "closing keeps the mode";
}

TEST_F(ProjCanvasTest, StoredLastOutputModeTabIsTakenOnlyWhenItIsOneOrTwo)
{
    struct Case {
        // A QVariant, so that a stored value can be wrong in type as well as in range.
        QVariant stored;
        int expected;
    };
    // Only an integer of 1 or 2 counts and nothing is converted: the string "2" and 2.5 fall back
    // to 1, just like the out-of-range 3 and 0.
    for (const Case& c : {Case{qint64(2), 2}, Case{qint64(1), 1}, Case{qint64(3), 1}, Case{qint64(0), 1},
                          Case{QStringLiteral("2"), 1}, Case{2.5, 1}}) {
        defaults().setObject(c.stored, "lastOutputModeTab");
        const auto m = ProjCanvas::create(nullptr, false);
        EXPECT_EQ(m->lastOutputModeTabIndex(), c.expected) << c.stored.toString().toStdString();
        // A new model is on tab 0, so the toggle leads to the remembered tab and shows that the
        // accepted value is really used.
        m->fullscreenToggle();
        EXPECT_EQ(m->selectedTabIndex(), c.expected);
    }
}

TEST_F(ProjCanvasTest, TabsWithoutAControllerForwardNothing)
{
    model = ProjCanvas::create();
    EXPECT_FALSE(model->fullscreenController());
    model->setModeController(0, fullscreen);   // refused: tab 0 keeps the window mode
    // The tabs run from 0 to 2, so a mode offered for tab 3 is not stored.
    model->setModeController(3, fullscreen);
    EXPECT_EQ(model->controllerForTab(0), model->windowController());
    EXPECT_FALSE(model->controllerForTab(3));
    model->selectTabViewItemAtIndex(1);
    // The tab changes even with no mode behind it; only the forwards have nowhere to go.
    EXPECT_EQ(model->selectedTabIndex(), 1);
    EXPECT_EQ(model->undoManager(), nullptr);
    model->killFullscreenOnMainScreen();
    // This mode was offered to tabs 0 and 3 only, so a kill arriving here would mean that a
    // refusal had failed.
    EXPECT_EQ(fullscreen->kills, 0);
    // The window mode's own requests still reach the model.
    model->selectTabViewItemAtIndex(0);
    EXPECT_EQ(CanvasOutputs::mainOutputs().displayArray().lockCount(), 1);
}

TEST_F(ProjCanvasTest, LaunchCheckboxesKeepExactlyOneModeChosen)
{
    make();
    EXPECT_EQ(view->launch, (std::array<bool, 3>{true, false, false})) << "tab 0 when nothing is stored";

    model->selectTabViewItemAtIndex(1);
    model->useOnLaunchButtonUsed(true);
    EXPECT_EQ(defaults().integerForKey("selectedFullscreenTab"), 1);
    EXPECT_EQ(view->launch, (std::array<bool, 3>{false, true, false}));

    // Unchecking the checked box checks it again.
    view->launch = {false, false, false};
    // A click changes the box in the view before the model hears of it, which the cleared boxes
    // above imitate. The model therefore has to send the boxes again although the stored tab stays
    // the same.
    model->useOnLaunchButtonUsed(false);
    EXPECT_EQ(defaults().integerForKey("selectedFullscreenTab"), 1);
    EXPECT_EQ(view->launch, (std::array<bool, 3>{false, true, false}));

    // The next launch starts in tab 1 and pushes its configuration.
    fullscreen->calls.clear();
    // The old model goes before the next is made, as between two launches. The stored launch tab
    // remains, since SetUp does not run again within a test.
    model.reset();
    make();
    // Making a model does not apply the stored launch tab; that waits for restoreFullscreenState.
    EXPECT_EQ(model->selectedTabIndex(), 0);
    model->restoreFullscreenState();
    EXPECT_EQ(model->selectedTabIndex(), 1);
    EXPECT_EQ(fullscreen->calls.last(), QStringLiteral("selected"));
    // Tab 1 puts out a display for each of the two screens, where the window mode has a single
    // one.
    EXPECT_EQ(CanvasOutputs::mainOutputs().displayArray().lockCount(), 2);

    // A hand-edited launch tab selects nothing and leaves the boxes as they are.
    defaults().setInteger(7, "selectedFullscreenTab");
    view->launch = {true, true, false};
    // Two checked boxes are a pattern that no valid launch tab produces, so any update sent to the
    // view would show.
    model->_updateLaunchButtons();
    EXPECT_EQ(view->launch, (std::array<bool, 3>{true, true, false}));
    model->selectTabViewItemAtIndex(0);
    model->restoreFullscreenState();
    EXPECT_EQ(model->selectedTabIndex(), 0);
}

TEST_F(ProjCanvasTest, MadeForTheLaunchItPushesFirstWhenTheLaunchModeIsRestored)
{
    struct Case {
        QVariant stored;
        int tab;
        // Displays in the main outputs after the restore: 1 for the window mode, 2 for tab 1 with
        // its two screens.
        int liveDisplays;
    };
    // The invalid QVariant means nothing stored. 9 is no tab, so that launch stays on tab 0 and
    // still pushes the window mode's one display.
    for (const Case& c : {Case{QVariant(), 0, 1}, Case{qint64(1), 1, 2}, Case{qint64(9), 0, 1}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // The outputs of the previous case have to go, or the count of 0 expected before the push
        // would not hold.
        outputstest::unloadOutputs();
        defaults().setObject(c.stored, "selectedFullscreenTab");
        if (!c.stored.isValid())
            defaults().removeObjectForKey("selectedFullscreenTab");
        // Made with false, the model holds its output back: updateDisplayArrays may run, but
        // nothing reaches the main outputs until restoreFullscreenState.
        model = ProjCanvas::create(nullptr, false);
        model->setModeController(1, fullscreen);
        model->updateDisplayArrays();
        EXPECT_FALSE(model->hasPushed());
        EXPECT_EQ(CanvasOutputs::mainOutputs().displayArray().lockCount(), 0) << "nothing before the launch's push";
        model->restoreFullscreenState();
        EXPECT_TRUE(model->hasPushed());
        EXPECT_EQ(model->selectedTabIndex(), c.tab);
        EXPECT_EQ(CanvasOutputs::mainOutputs().displayArray().lockCount(), c.liveDisplays);
        model.reset();
    }
}

TEST_F(ProjCanvasTest, SkipFlagChangesRefreshAndPostOnlyWhenTheValueChanges)
{
    // The flag's setter is static and takes no model, so the mode has to sit on the shared
    // instance to see the refresh.
    ProjCanvas* main = ProjCanvas::mainInstance();
    main->setModeController(1, fullscreen);
    int posts = 0;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("SkipCanvasRenderFlagChanged"), nullptr, [&](const PLNotification&) { ++posts; }));
    const bool was = ProjCanvas::skipCanvasRenderFlag();

    // With no request pending, a recalculation counted below can only come from the flag's change.
    fullscreen->setNeedsRecalc(false);
    const int before = fullscreen->recalcs;
    ProjCanvas::setSkipCanvasRenderFlag(was);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(fullscreen->recalcs, before) << "nothing refreshed";

    ProjCanvas::setSkipCanvasRenderFlag(!was);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(ProjCanvas::skipCanvasRenderFlag(), !was);
    EXPECT_EQ(Canvas::skipCanvasRenderFlag(), !was) << "the one flag the canvas pass reads";
    EXPECT_EQ(fullscreen->recalcs, before + 1);

    // The flag and the shared instance outlive this test, so the flag gets its old value and the
    // instance lets go of the fixture's mode. The checks above are all EXPECTs, so a failed one
    // still gets here.
    ProjCanvas::setSkipCanvasRenderFlag(was);
    main->setModeController(1, nullptr);
}

} // namespace
