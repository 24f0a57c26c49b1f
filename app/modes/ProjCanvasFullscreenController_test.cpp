/*
 * Exercises the fullscreen mode without real screens: a fake screen source supplies the frames,
 * and displays are built by hand from the same kind of list. Models enter as snapshots written to
 * the user defaults, because the controller reads them in its constructor, and results are mostly
 * compared as snapshots again. An update handler stands between the mode and the live outputs; it
 * counts updates and recalculates when flagged. The Esc test puts copies into the main outputs by
 * itself, since that is where the mode looks to see whether the main screen is covered.
 */
#include "app/modes/ProjCanvasFullscreenController.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The two frames share an edge at x = 1920, so their union is 0,0 3840x1080 without a gap.
const QRectF kLeft(0, 0, 1920, 1080);
const QRectF kRight(1920, 0, 1920, 1080);

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Compared as a whole with what createSnapshot() returns, so the map needs all four keys even when
// a flip is off.
QVariantMap displaySnap(qint64 index, bool enabled, bool flipH = false, bool flipV = false)
{
    return {{"idx", index}, {"enbl", enabled}, {"flipH", flipH}, {"flipV", flipV}};
}

// Mode 0 fits the canvas and centres it; the stretch case below uses 2.
QVariantMap winSnap(const QVariantList& displays, qint64 mode = 0)
{
    return {{"displays", displays}, {"sizingMode", mode}};
}

class FullscreenMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The constructor reads these three keys, so values left by another test would change the
        // models it starts with.
        for (const char* key : {"ProjFullscreenModelSnaps", "ProjFullscreenSizingMode", "ProjFullscreenFullscreenFlags"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        setScreens({kLeft, kRight});
        canvas = Canvas::create();
        // As wide as both screens together, so by default one canvas pixel meets one screen pixel.
        canvas->setCanvasSize(QSizeF(3840, 1080));
    }
    void TearDown() override
    {
        // The main outputs are shared by the whole process, and the screen source is a pointer
        // into this fixture; both must be let go before the fixture is destroyed.
        CanvasOutputs::mainOutputs().displayArray().lockRemoveAllObjects();
        ProjScreens::setSource(nullptr);
        canvas->prepareToBeDeleted();
    }
    // Returns whatever frames the test set last, so a test can change the number of screens
    // between two controllers.
    struct Screens : ProjScreens::Source {
        QList<QRectF> frames;
        QList<QRectF> screenFrames() const override { return frames; }
    } screens_;
    void setScreens(const QList<QRectF>& screens)
    {
        screens_.frames = screens;
        ProjScreens::setSource(&screens_);
    }
    // The displays as the settings window's reconciliation leaves them: one per screen, in order.
    static void giveDisplays(ProjCanvasFullscreenController& mode, const QList<QRectF>& frames)
    {
        QList<std::shared_ptr<CanvasDisplayPtr>> displays;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            auto d = CanvasDisplayPtr::create();
            // The frame is what recalculation measures with. The position in the list is what
            // display models refer to.
            d->setDisplayFrame(frames.at(i));
            d->setScreenNumber(qint32(i));
            d->setDirectDisplayID(qint32(100 + i));
            displays.append(d);
        }
        mode.displayArray().lockReplaceWithObjectsFromArray(displays);
    }
    std::unique_ptr<ProjCanvasFullscreenController> modeWithModels(const QVariantList& snaps)
    {
        // Must be stored before the controller is made, since the models are loaded only in its
        // constructor.
        defaults().setObject(snaps, "ProjFullscreenModelSnaps");
        auto mode = std::make_unique<ProjCanvasFullscreenController>(canvas);
        // Updates are counted rather than pushed to the live outputs.
        mode->setUpdateDisplayArraysHandler([this](ProjCanvasController* m, bool) {
            ++updates;
            // Recalculates only when the mode was flagged, so an edit reaches the displays here
            // only if its push raised the flag first.
            if (m->needsRecalc())
                m->recalculate();
        });
        return mode;
    }
    // Turns the models into plain values, so that lists from two controllers, or from before and
    // after a step, can be compared without regard to object identity.
    static QVariantList storedSnaps(const ProjCanvasFullscreenController& mode)
    {
        QVariantList snaps;
        for (const auto& m : mode.modelWindows().lockCreateArrayCopy())
            snaps.append(m->createSnapshot());
        return snaps;
    }
    // Needs a display at that index; the window is null when the display has none.
    static std::shared_ptr<CanvasWindowPtr> windowOf(const ProjCanvasFullscreenController& mode, int display)
    {
        return mode.displayArray().lockObjectAtIndex(display)->windowArray().lockObjectAtIndex(0);
    }

    std::shared_ptr<Canvas> canvas;
    int updates = 0;
};

// Each case gives a canvas size, the displays and the models, and expects for each display the
// canvas part it shows and where on the screen that part goes.
TEST_F(FullscreenMode, RecalculationFitsOneCanvasIntoTheUnionOfAModelsScreens)
{
    struct Expect {
        bool fullscreen;
        QRectF source, destination;
        bool flipH = false, flipV = false;
    };
    struct Case {
        const char* name;
        QSizeF canvasSize;
        QList<QRectF> displays;
        QVariantList models;
        QList<Expect> expect;
    };
    // Fills the rectangle fields of displays that are not fullscreen; the loop leaves before
    // comparing them.
    const QRectF none;
    // Three cases worked out. Stretch: 1920 canvas pixels over 3840 screen pixels double in width,
    // so each screen shows 960 of them over its full 1920. Unplugged screen: a 3840x1080 canvas in
    // 1920x1080 is scaled by 0.5 to 1920x540, and its top is at (1080 - 540) / 2 = 270. Claimed
    // screen: the first model takes screen 1, so the second fits into screen 0 alone and both show
    // the full canvas.
    const Case cases[] = {
        {"two screens side by side, each shows its half", {3840, 1080}, {kLeft, kRight},
         {winSnap({displaySnap(0, true), displaySnap(1, true)})},
         {{true, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
          {true, QRectF(1920, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}}},
        {"a narrower canvas is centred across both, fit", {1920, 1080}, {kLeft, kRight},
         {winSnap({displaySnap(0, true), displaySnap(1, true)})},
         {{true, QRectF(0, 0, 960, 1080), QRectF(960, 0, 960, 1080)},
          {true, QRectF(960, 0, 960, 1080), QRectF(0, 0, 960, 1080)}}},
        {"stretch fills both", {1920, 1080}, {kLeft, kRight},
         {winSnap({displaySnap(0, true), displaySnap(1, true)}, 2)},
         {{true, QRectF(0, 0, 960, 1080), QRectF(0, 0, 1920, 1080)},
          {true, QRectF(960, 0, 960, 1080), QRectF(0, 0, 1920, 1080)}}},
        {"per-screen flips", {1920, 1080}, {kLeft, kRight},
         {winSnap({displaySnap(0, false), displaySnap(1, true, true, false)}),
          winSnap({displaySnap(0, true, false, true)})},
         {{true, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), false, true},
          {true, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), true, false}}},
        {"a screen claimed by an earlier model is skipped by later ones", {1920, 1080}, {kLeft, kRight},
         {winSnap({displaySnap(0, false), displaySnap(1, true)}), winSnap({displaySnap(0, true), displaySnap(1, true)})},
         {{true, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
          {true, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}}},
        {"a model naming an unplugged screen uses what is left", {3840, 1080}, {kLeft},
         {winSnap({displaySnap(0, true), displaySnap(1, true)})},
         {{true, QRectF(0, 0, 3840, 1080), QRectF(0, 540 - 1080.0 / 4, 1920, 540)}}},
        {"only unplugged or disabled screens: nothing is fullscreen", {1920, 1080}, {kLeft, kRight},
         {winSnap({displaySnap(0, false), displaySnap(1, false), displaySnap(2, true), displaySnap(-1, true)})},
         {{false, none, none}, {false, none, none}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas is shared by all cases and its size is read during recalculation, so it has
        // to be set before that.
        canvas->setCanvasSize(c.canvasSize);
        auto mode = modeWithModels(c.models);
        giveDisplays(*mode, c.displays);
        // Taken before recalculating, to show at the end that fitting only reads the models.
        const QVariantList before = storedSnaps(*mode);
        mode->recalculate();
        EXPECT_FALSE(mode->needsRecalc());
        // Stops here on a wrong count, because the loop below uses the expectation's index on the
        // display array.
        ASSERT_EQ(mode->displayArray().lockCount(), c.expect.size());
        for (qsizetype i = 0; i < c.expect.size(); ++i) {
            SCOPED_TRACE(i);
            const Expect& e = c.expect.at(i);
            const auto display = mode->displayArray().lockObjectAtIndex(i);
            EXPECT_EQ(display->fullscreenFlag(), e.fullscreen);
            EXPECT_EQ(display->windowArray().lockCount(), e.fullscreen ? 1 : 0)
                << "a fullscreen display has exactly one window, any other none";
            // There is no window to look at on such a display.
            if (!e.fullscreen)
                continue;
            const auto w = windowOf(*mode, int(i));
            EXPECT_EQ(w->displayFrame(), display->displayFrame());
            EXPECT_EQ(w->sourceRect(), e.source);
            EXPECT_EQ(w->windowDstRect(), e.destination);
            EXPECT_EQ(w->canvasSizingMode(), -1);
            EXPECT_EQ(w->flipH(), e.flipH);
            EXPECT_EQ(w->flipV(), e.flipV);
            ASSERT_TRUE(w->displayToCanvasTransform());
        }
        EXPECT_EQ(storedSnaps(*mode), before) << "models naming absent screens keep their settings";
    }
}

TEST_F(FullscreenMode, RecalculationKeepsOneWindowPerScreenAndChoosesTheRenderDriver)
{
    // Only screen 1 is enabled, so the left display must lose its window and the right one must
    // keep exactly one.
    auto mode = modeWithModels({winSnap({displaySnap(0, false), displaySnap(1, true)})});
    giveDisplays(*mode, {kLeft, kRight});
    // Leftovers of an earlier configuration: two windows on screen 1, one on screen 0.
    auto left = mode->displayArray().lockObjectAtIndex(0);
    auto right = mode->displayArray().lockObjectAtIndex(1);
    left->addWindow(CanvasWindowPtr::create());
    // Added first, so it sits at index 0, the only position recalculation reuses.
    auto kept = CanvasWindowPtr::create();
    right->addWindow(kept);
    right->addWindow(CanvasWindowPtr::create());
    mode->recalculate();
    EXPECT_EQ(left->windowArray().lockCount(), 0);
    ASSERT_EQ(right->windowArray().lockCount(), 1);
    EXPECT_EQ(windowOf(*mode, 1), kept) << "the first window is reused";
    // Read from the canvas and not assumed, so the checks hold with display-driven rendering on or
    // off.
    const bool driven = canvas->displayDrivenRenderer();
    EXPECT_FALSE(left->drivesCanvasRender());
    // The left display comes first but has no window any more, so the search passes on to the
    // right one.
    EXPECT_EQ(right->drivesCanvasRender(), driven);

    // No fullscreen display at all: the first display drives.
    mode->currentlySelectedFullscreenWindowModel()->displayModelForDisplayIndex(1)->setEnabled(false);
    // Neither display has a window now, so the choice falls back to the first in the list.
    mode->recalculate();
    EXPECT_EQ(left->drivesCanvasRender(), driven);
    EXPECT_FALSE(right->drivesCanvasRender());
}

TEST_F(FullscreenMode, StoredModelsRoundTripAndBadEntriesAreSkipped)
{
    {
        // Different sizing modes and flips in the two models show that each value survives being
        // stored, and that the order does too.
        auto mode = modeWithModels({winSnap({displaySnap(0, false), displaySnap(1, true, true, false)}, 1),
                                    winSnap({displaySnap(0, true, false, true)}, 3)});
        const QVariantList first = storedSnaps(*mode);
        mode->newClicked();
        // Two models were loaded, so the new one lands on row 2 and becomes the selection.
        EXPECT_EQ(mode->lastSelectedRow(), 2);
        mode->pushToPrefs();
        // A second controller reads what the first just wrote, so both directions of the snapshot
        // are covered.
        ProjCanvasFullscreenController again(canvas);
        EXPECT_EQ(storedSnaps(again), storedSnaps(*mode));
        EXPECT_EQ(storedSnaps(again).mid(0, 2), first);
        // The text repeats the stored values: display 0, enabled 1, then the flips 0 and 1.
        EXPECT_EQ(again.modelWindows().lockObjectAtIndex(1)->description(),
                  "<PCFWinModel [<PCFDisplayModel 0 (1, 0-1)>]>");
    }

    // NaN has the type of a number but cannot be an index or a sizing mode; the case below expects
    // 0 for both.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QVariant stored;
        QVariantList expected;
    };
    // What the default model looks like on the fixture's two screens: the last one enabled, the
    // lower one present but disabled.
    const QVariantList fresh{winSnap({displaySnap(0, false), displaySnap(1, true)})};
    // Entries that cannot be read at all are dropped, while readable maps with bad values stay and
    // take defaults. So a text index becomes 0 beside another 0, and both displays are kept; flipH
    // given as 1 counts as true. Loading does not pad either: a stored model that names only
    // screen 1 comes back with that single display.
    const Case cases[] = {
        {"not a list: the default model", QStringLiteral("junk"), fresh},
        {"no readable entry: the default model", QVariantList{1, QStringLiteral("x"), QVariantList{}}, fresh},
        {"wrong-typed entries are skipped, the rest kept",
         QVariantList{7, winSnap({displaySnap(1, true)}, 2), QStringLiteral("x")}, {winSnap({displaySnap(1, true)}, 2)}},
        {"wrong-typed values take their defaults",
         QVariantList{QVariantMap{{"displays", QVariantList{QVariantMap{{"idx", nan}, {"enbl", QStringLiteral("YES")}},
                                                             QStringLiteral("x"),
                                                             QVariantMap{{"idx", QStringLiteral("1")}, {"flipH", 1}}}},
                                  {"sizingMode", nan}}},
         {winSnap({displaySnap(0, false), displaySnap(0, false, true)})}},
        {"a model without displays stays", QVariantList{QVariantMap{{"displays", QStringLiteral("x")}}}, {winSnap({})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's helper takes only lists, so the value is stored directly to allow other
        // types.
        defaults().setObject(c.stored, "ProjFullscreenModelSnaps");
        ProjCanvasFullscreenController mode(canvas);
        EXPECT_EQ(storedSnaps(mode), c.expected);
    }
}

TEST_F(FullscreenMode, FirstModelsOfAFreshOrOlderInstallation)
{
    // The default model is built from the screens present at construction, so the frames are set
    // before each controller is made.
    setScreens({kLeft});
    EXPECT_EQ(storedSnaps(ProjCanvasFullscreenController(canvas)), QVariantList{winSnap({displaySnap(0, true)})})
        << "one screen: the default covers the main screen";
    setScreens({kLeft, kRight});
    EXPECT_EQ(storedSnaps(ProjCanvasFullscreenController(canvas)),
              QVariantList{winSnap({displaySnap(0, false), displaySnap(1, true)})});

    // The controllers above stored nothing of their defaults, so the snapshot key is still absent
    // and the older keys are consulted.
    defaults().setObject(QVariantList{false, true, QStringLiteral("YES"), true}, "ProjFullscreenFullscreenFlags");
    defaults().setInteger(2, "ProjFullscreenSizingMode");
    EXPECT_EQ(storedSnaps(ProjCanvasFullscreenController(canvas)),
              QVariantList{winSnap({displaySnap(0, false), displaySnap(1, true), displaySnap(2, false), displaySnap(3, true)}, 2)})
        << "positions count every element, only true numbers enable";
    EXPECT_TRUE(defaults().hasKey("ProjFullscreenFullscreenFlags")) << "the older keys stay";
}

TEST_F(FullscreenMode, EscOnTheMainScreenIsUndoable)
{
    // The first and third models use the main screen and the second has it disabled, which lets
    // the test tell "enable what was disabled" from "enable everything".
    auto mode = modeWithModels({winSnap({displaySnap(0, true)}), winSnap({displaySnap(0, false), displaySnap(1, true)}),
                                winSnap({displaySnap(0, true), displaySnap(1, true)})});
    giveDisplays(*mode, {kLeft, kRight});
    mode->recalculate();
    const auto undo = mode->undoManager();
    auto& live = CanvasOutputs::mainOutputs().displayArray();

    // Not covering the main screen: nothing happens.
    auto liveCopy = [&] {
        // Copies, as in a real push, so a later change to the mode's displays does not show in the
        // live outputs.
        QList<std::shared_ptr<CanvasDisplayPtr>> copies;
        for (const auto& d : mode->displayArray().lockCreateArrayCopy())
            copies.append(d->copy());
        live.lockReplaceWithObjectsFromArray(copies);
    };
    const QVariantList original = storedSnaps(*mode);
    // The models do enable screen 0, but the live outputs are still empty, so there is nothing to
    // hide and no undo step may appear.
    mode->killFullscreenOnMainScreen();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(storedSnaps(*mode), original);

    liveCopy();
    ASSERT_TRUE(mode->isFullscreenOnMainScreen());
    mode->killFullscreenOnMainScreen();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Hide Output on Main Screen");
    // The middle model already had screen 0 off and looks the same as before.
    const QVariantList off{winSnap({displaySnap(0, false)}), winSnap({displaySnap(0, false), displaySnap(1, true)}),
                           winSnap({displaySnap(0, false), displaySnap(1, true)})};
    EXPECT_EQ(storedSnaps(*mode), off);
    // The models change at once, but the displays and the stored settings follow only when the
    // throttled block has run, so the test waits for the first counted update.
    ASSERT_TRUE(PLWaitFor([&] { return updates > 0; }, std::chrono::seconds(5))) << "applied through the throttle";
    EXPECT_FALSE(mode->displayArray().lockObjectAtIndex(0)->fullscreenFlag());
    EXPECT_EQ(defaults().arrayForKey("ProjFullscreenModelSnaps"), off) << "stored after the edit";

    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(storedSnaps(*mode), original) << "exactly the models it disabled are enabled again";
    EXPECT_EQ(undo->redoActionName(), "Hide Output on Main Screen");
    ASSERT_TRUE(undo->redo());
    // Redo is the step registered while undoing, run with the flag turned round again.
    EXPECT_EQ(storedSnaps(*mode), off);

    // A model deleted meanwhile is not brought back by the undo.
    mode->setLastSelectedRow(0);
    // No panel is attached, so the row set just before decides which model goes.
    mode->deleteClicked();
    ASSERT_TRUE(undo->undo());
    // The undo step can no longer reach the deleted first model and restores only the third; the
    // second keeps its disabled main screen.
    EXPECT_EQ(storedSnaps(*mode), (QVariantList{original.at(1), original.at(2)}));
}

TEST_F(FullscreenMode, AddAndDeleteModels)
{
    auto mode = modeWithModels({winSnap({displaySnap(0, true)})});
    // With a single model the call returns before removing anything.
    mode->deleteClicked();
    EXPECT_EQ(mode->modelWindows().lockCount(), 1) << "the last model is never deleted";
    mode->newClicked();
    mode->newClicked();
    EXPECT_EQ(mode->lastSelectedRow(), 2);
    EXPECT_EQ(mode->currentlySelectedFullscreenWindowModel()->createSnapshot(),
              winSnap({displaySnap(0, false), displaySnap(1, true)}));
    // Row 2 of three goes; two remain, and the selection moves to the new last row, 1.
    mode->deleteClicked();
    EXPECT_EQ(mode->modelWindows().lockCount(), 2);
    EXPECT_EQ(mode->lastSelectedRow(), 1);
    // The setter takes any row, so deletion and lookup have to cope with one outside the list.
    mode->setLastSelectedRow(5);
    mode->deleteClicked();
    EXPECT_EQ(mode->modelWindows().lockCount(), 2) << "a row outside the list deletes nothing";
    EXPECT_FALSE(mode->currentlySelectedFullscreenWindowModel());
    EXPECT_EQ(mode->displayModelForRow(3)->createSnapshot(), displaySnap(3, false)) << "placeholder without a selection";
}

TEST_F(FullscreenMode, EditingAScreenPadsTheSelectedModel)
{
    auto mode = modeWithModels({winSnap({displaySnap(0, true)})});
    PLLogCapture log;
    // The model has no entry for screen 2, so this is a placeholder that does not belong to it
    // yet.
    auto edited = mode->displayModelForRow(2);
    edited->setEnabled(true);
    // Hands the placeholder to the selected model. It had only index 0, so a disabled entry for 1
    // is put in between.
    mode->currentlySelectedDisplayModelUpdated(edited);
    EXPECT_EQ(storedSnaps(*mode), QVariantList{winSnap({displaySnap(0, true), displaySnap(1, false), displaySnap(2, true)})});
    // A cell still holding the object therefore goes on editing the model itself and not a copy.
    EXPECT_EQ(mode->displayModelForRow(2), edited) << "the very object is kept";

    auto stray = PCFDisplayModel::create();
    stray->setDisplayIndex(-1);
    // Updating, unlike adding, needs an entry with the same index. There is none for -1, and the
    // attempt shows up in the log.
    mode->currentlySelectedFullscreenWindowModel()->updateDisplayModel(stray);
    EXPECT_TRUE(log.has("******* ERR: unable to find display model to update in"));
}

TEST(FullscreenSplit, DividerStaysWithinItsLimits)
{
    EXPECT_EQ(ProjCanvasFullscreenController::constrainSplitPosition(50, 400), 73);
    // 400 - 9 - 180 = 211 is the upper limit at this height. 50 is raised to 73, and 150 lies
    // between the limits and is returned as it is.
    EXPECT_EQ(ProjCanvasFullscreenController::constrainSplitPosition(300, 400), 211);
    EXPECT_EQ(ProjCanvasFullscreenController::constrainSplitPosition(150, 400), 150);
}

} // namespace
