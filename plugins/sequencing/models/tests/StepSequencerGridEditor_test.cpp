// Editing the grid with the mouse: values by height, Ctrl and Alt drags over steps, locked and
// boolean steps, gestures that never leave their track, drags past the last step, the info
// column's double click, colour well and data-source drag.
#include "plugins/sequencing/models/StepSequencerGridEditor.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

namespace {

namespace T = StepSequencerTypes;
using M = StepSequencerMouse;

// Two tracks on a controller with an address space of its own. Track 0 is drawn at the top, where
// y is larger, because y grows upward here.
class GridEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StepSequencerControllerSettings s;
        s.randomSeed = 9;
        s.addressSpace = OSCAddressSpace::createWithName();
        controller = StepSequencerController::create(s);
        controller->setBaseNodeName(QStringLiteral("Seq"));
        controller->setNumberOfSteps(8);
        top = controller->addTrackOfType(T::Number);      // rows 12
        bottom = controller->addTrackOfType(T::Index);    // rows 5
        // All steps start at 1.0, a value the gestures below do not set, so each edited step
        // stands out.
        for (const auto& t : {top, bottom})
            for (const auto& st : t->stepsCopy())
                st->setValue(1.0);
        // This is the list a view would hold from its last layout. It is not refreshed when tracks
        // are removed later.
        tracks = controller->tracksCopy();
        editor = std::make_unique<StepSequencerGridEditor>(controller);
        // Both tracks must be shown for the row heights used by act() to be right.
        controller->setViewedTrack(-1);
    }
    void TearDown() override { controller->prepareToBeDeleted(); }

    // The grid is 800 × 200: steps 100 px wide; the top track's row is y 100..200.
    void act(M action, double x, double y, StepSequencerModifiers mods = {})
    {
        editor->gridAction(action, QRectF(0, 0, 800, 200), QPointF(x, y), mods, tracks);
    }
    QList<double> values(const StepSequencerTrack::Ptr& t) const
    {
        QList<double> v;
        for (const auto& st : t->stepsCopy())
            v.append(st->value());
        return v;
    }
    QList<bool> active(const StepSequencerTrack::Ptr& t) const
    {
        QList<bool> v;
        for (const auto& st : t->stepsCopy())
            v.append(st->active());
        return v;
    }

    StepSequencerController::Ptr controller;
    StepSequencerTrack::Ptr top, bottom;
    QList<StepSequencerTrack::Ptr> tracks;
    std::unique_ptr<StepSequencerGridEditor> editor;
};

TEST_F(GridEditorTest, APlainDragSetsEachStepItPassesToThePointersHeight)
{
    // y 150 is 50 px into the row: 50 / 100 × 12 rows = 6.
    act(M::Down, 250, 150);   // step 2, half way up the top row: 6 of 12
    EXPECT_EQ(controller->lastClickedTrack(), 0);
    act(M::Drag, 350, 125);   // step 3 at a quarter
    // The drag jumps from step 3 to step 5, and step 4 in between is set too. Both get the
    // pointer's height, 9, with no slope from the 3 before them.
    act(M::Drag, 590, 175);   // steps 4 and 5 at three quarters
    act(M::Up, 590, 175);
    EXPECT_EQ(values(top), (QList<double>{1, 1, 6, 3, 9, 9, 1, 1}));
    EXPECT_EQ(values(bottom), QList<double>(8, 1.0));
    // Releasing the button forgets the clicked track, which ends the gesture.
    EXPECT_EQ(controller->lastClickedTrack(), -1);
    EXPECT_TRUE(top->vertexArrayNeedsUpdate());
}

TEST_F(GridEditorTest, AGestureNeverLeavesItsTrack)
{
    act(M::Down, 50, 150);
    // The track is fixed at the mouse down. A pointer outside its row is held to the row's edge
    // and does not reach the neighbour.
    act(M::Drag, 150, 50);    // over the track below: 0
    act(M::Drag, 250, 500);   // above the grid: the top of the row, 12
    act(M::Up, 250, 500);
    EXPECT_EQ(values(top).mid(0, 3), (QList<double>{6, 0, 12}));
    EXPECT_EQ(values(bottom), QList<double>(8, 1.0));

    // The bottom row is y 0 to 100 with 5 rows: y 50 gives 2.5 and y 190 is held to 5. An index
    // track keeps the fraction.
    act(M::Down, 50, 50);     // the bottom track: upward over the top track gives its rows, 5
    act(M::Drag, 150, 190);
    act(M::Up, 150, 190);
    EXPECT_EQ(values(bottom).mid(0, 2), (QList<double>{2.5, 5}));
}

TEST_F(GridEditorTest, DrawModeKeepsEditingTheStepWhereTheMouseWentDown)
{
    controller->setDrawMode(true);
    act(M::Down, 250, 150);
    act(M::Drag, 350, 125);
    act(M::Drag, 550, 175);
    // Step 2 takes each new height and ends at 75 / 100 × 12 = 9, although the pointer went on
    // over steps 3 and 5.
    EXPECT_EQ(values(top), (QList<double>{1, 1, 9, 1, 1, 1, 1, 1}));
}

TEST_F(GridEditorTest, CtrlAndAltDragsToggleEachStepOnce)
{
    const StepSequencerModifiers ctrl{true, false}, alt{false, true};
    act(M::Down, 250, 150, ctrl);
    act(M::Drag, 280, 150, ctrl);   // the same step: nothing more
    // From step 2 straight to step 4: step 3 is toggled as well, so a fast drag leaves no gaps.
    // Each step is toggled at most once on the way.
    act(M::Drag, 450, 150, ctrl);
    act(M::Drag, 550, 150, ctrl);
    act(M::Up, 550, 150, ctrl);
    EXPECT_EQ(active(top), (QList<bool>{true, true, false, false, false, false, true, true}));
    EXPECT_EQ(values(top), QList<double>(8, 1.0));

    controller->setDrawMode(true);
    act(M::Down, 250, 150, ctrl);
    // In draw mode the drag stays with step 2, so only that one turns active again, and it does
    // not flip back during the drag.
    act(M::Drag, 550, 150, ctrl);
    act(M::Up, 550, 150, ctrl);
    EXPECT_EQ(active(top), (QList<bool>{true, true, true, false, false, false, true, true}));
    controller->setDrawMode(false);

    // Backwards with Alt: steps 5, 4, 3 lock.
    act(M::Down, 550, 150, alt);
    // The drag runs from step 5 to step 3 in one move and also reaches step 4, so the filling in
    // works in both directions.
    act(M::Drag, 350, 150, alt);
    act(M::Up, 350, 150, alt);
    const auto steps = top->stepsCopy();
    EXPECT_TRUE(steps[3]->locked() && steps[4]->locked() && steps[5]->locked());
    EXPECT_FALSE(steps[2]->locked() || steps[6]->locked());
}

TEST_F(GridEditorTest, LockedStepsIgnoreValuesButNotCtrlOrAlt)
{
    const auto steps = top->stepsCopy();
    steps[1]->setLocked(true);
    act(M::Down, 50, 150);
    // The drag passes steps 0, 1 and 2, and only the locked one keeps its 1.
    act(M::Drag, 250, 150);
    act(M::Up, 250, 150);
    EXPECT_EQ(values(top).mid(0, 3), (QList<double>{6, 1, 6}));
    act(M::Down, 150, 150, {true, false});
    act(M::Up, 150, 150);
    EXPECT_FALSE(steps[1]->active());
    // Alt has to work on a locked step, as it is the gesture that unlocks it.
    act(M::Down, 150, 150, {false, true});
    act(M::Up, 150, 150);
    EXPECT_FALSE(steps[1]->locked());
}

TEST_F(GridEditorTest, BooleanStepsToggleOnMouseDownsOnly)
{
    top->switchToTrackType(T::Boolean);
    const auto steps = top->stepsCopy();
    steps[2]->setLocked(true);
    act(M::Down, 50, 150);
    // Moving on to step 1 does not toggle it: on a boolean track only the press counts. Step 2 is
    // pressed but locked, so it keeps its value too.
    act(M::Drag, 150, 150);
    act(M::Up, 150, 150);
    act(M::Down, 250, 150);
    act(M::Up, 250, 150);
    EXPECT_EQ(values(top).mid(0, 3), (QList<double>{0, 1, 1}));
}

TEST_F(GridEditorTest, DragsPastTheLastStepEditUpToItAndNoFurther)
{
    act(M::Down, 650, 150);
    // x 5000 would be step 50. The drag is held to the last step, 7, and edits nothing beyond it.
    act(M::Drag, 5000, 150);
    act(M::Up, 5000, 150);
    EXPECT_EQ(values(top).mid(6), (QList<double>{6, 6}));
    // A press outside the steps starts no gesture, so the drag that then enters step 0 has no
    // effect.
    act(M::Down, -40, 150);   // left of the steps: nothing
    act(M::Drag, 50, 125);
    act(M::Up, 50, 125);
    EXPECT_EQ(values(top)[0], 1.0);
    // A track removed since the layout: nothing.
    controller->removeTracksAtIndexes({0});
    // The stale list still has the removed track in the top row. The edit must reach neither it
    // nor the bottom track, which now has index 0.
    act(M::Down, 50, 150);
    act(M::Drag, 250, 150);
    act(M::Up, 250, 150);
    EXPECT_TRUE(values(top).isEmpty());
    EXPECT_EQ(values(bottom), QList<double>(8, 1.0));
}

TEST_F(GridEditorTest, TheInfoColumn)
{
    using R = StepSequencerGridEditor::Reply;
    EXPECT_EQ(editor->infoAction(M::Down, 1, tracks, false, false), R::None);   // all tracks: no colour well
    // The last argument tells whether a data-source drag is under way; if so, releasing the right
    // button ends that drag and opens no menu.
    EXPECT_EQ(editor->infoAction(M::RightUp, 1, tracks, true, false), R::ShowContextMenu);
    EXPECT_EQ(editor->infoAction(M::RightUp, 1, tracks, true, true), R::None);
    // With all tracks shown the index names a track, and the double click shows that one alone.
    // The view has to lay out again because the cells now stand for rows.
    EXPECT_EQ(editor->infoAction(M::DoubleClick, 1, tracks, false, false), R::Relayout);
    EXPECT_EQ(controller->viewedTrack(), 1);
    EXPECT_EQ(editor->infoAction(M::DoubleClick, 0, tracks, false, false), R::None);   // one track shown
    EXPECT_EQ(controller->viewedTrack(), 1);
    EXPECT_EQ(editor->infoAction(M::Down, 2, tracks, false, false), R::None);   // not a colour track

    bottom->switchToTrackType(T::Color);
    // The press also remembers row 2. clickedRowColor() and colorWellUsed() act on that row, so
    // they make sense only after it.
    EXPECT_EQ(editor->infoAction(M::Down, 2, tracks, false, false), R::OpenColorWell);
    EXPECT_EQ(editor->clickedRowColor(tracks), QColor::fromRgbF(1, 0, 0, 1));
    editor->colorWellUsed(QColor(Qt::cyan), tracks);
    // QColor compares the colour model as well as the components, hence the conversion to RGB.
    EXPECT_EQ(bottom->rowValueAtIndex(2).value<QColor>(), QColor(Qt::cyan).toRgb());

    // A right drag starts one data-source drag; a colour track offers a colour receiver.
    EXPECT_EQ(editor->infoAction(M::Drag, 0, tracks, true, false), R::BeginDataSourceDrag);
    EXPECT_EQ(editor->infoAction(M::Drag, 0, tracks, true, true), R::None);
    EXPECT_EQ(editor->infoAction(M::Drag, 0, tracks, false, false), R::None);
    const QVariantMap colour = editor->dataSourceDragContent(tracks);
    EXPECT_EQ(colour.keys(), QStringList{"ColorNodeReceiver"});
    // Index 0 was a row of the one track shown, so the source is that track, "/Seq/Track 2", and
    // not track 0.
    EXPECT_EQ(colour.value("ColorNodeReceiver").toMap().value("src"), QStringLiteral("/Seq/Track 2"));
    EXPECT_EQ(colour.value("ColorNodeReceiver").toMap().value("wantsEnbl"), true);

    controller->setViewedTrack(-1);
    // The press is made for its effect and its reply is not needed: it records track 0 as the
    // clicked one, which the drag content is then built from.
    editor->infoAction(M::Down, 0, tracks, true, false);
    const QVariantMap number = editor->dataSourceDragContent(tracks);
    // The keys of a QVariantMap come sorted, so the order here does not depend on the order of
    // insertion.
    EXPECT_EQ(number.keys(), (QStringList{"BoolNodeReceiver", "FloatNodeReceiver"}));
    EXPECT_EQ(number.value("BoolNodeReceiver").toMap().value("tog"), false);
    EXPECT_EQ(number.value("FloatNodeReceiver").toMap().value("src"), QStringLiteral("/Seq/Track 1"));
    EXPECT_EQ(editor->backgroundAction(M::RightUp), R::ShowContextMenu);
    // A click on the background belongs to no track, so the clicked track is cleared.
    EXPECT_EQ(controller->lastClickedTrack(), -1);
}

} // namespace
