// The track editor's edits: section moves and copies, time warps, loop length, snapping, copy
// and paste, and the commit's one-step undo.
#include "plugins/sequencing/models/DataLooperTrackEditorModel.h"
#include "plugins/sequencing/models/DataLooperTrackEdits.h"

#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Vals = DataLooperTrackValues;
namespace E = DataLooperTrackEdits;

// Samples every quarter measure over four measures whose value is their own time, so that
// where a value ends up tells where its sample went.
Vals tracer(double length = 4, double step = 0.25)
{
    // The margin of 1e-9 keeps the last sample when repeated adding overshoots the length
    // slightly. The defaults give 17 samples, from 0 to 4.
    Vals v;
    for (double t = 0; t <= length + 1e-9; t += step)
        v.push_back({t, t});
    return v;
}

// Equal times pass, since the comparison is strict; only a step backwards in time fails.
bool sorted(const Vals& v)
{
    return std::is_sorted(v.begin(), v.end(), [](const DataLooperTrackValue& a, const DataLooperTrackValue& b) { return a.time < b.time; });
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

} // namespace

TEST(DataLooperTrackEdits, SectionMoveSwapsWithWhatItPassesAndIsLimitedToTheLoop)
{
    const Vals warps{{1, 0}, {2, 0}};
    // The section 1 to 2 may move right until its end meets 4, so 5 is cut to 4 - 2 = 2, and left
    // until its start meets 0, so -3 is cut to -1. 1.25 fits and is unchanged.
    EXPECT_DOUBLE_EQ(E::limitSectionDelta(1, 2, 1.25, 4), 1.25);
    EXPECT_DOUBLE_EQ(E::limitSectionDelta(1, 2, 5, 4), 2);    // E + delta <= D
    EXPECT_DOUBLE_EQ(E::limitSectionDelta(1, 2, -3, 4), -1);  // S + delta >= 0
    const auto section = E::sectionBetweenWarps(warps, 1.5);
    ASSERT_TRUE(section);
    EXPECT_EQ(*section, std::make_pair(1.0, 2.0));
    // There is no warp point to the right of 2.5, and here the take's end does not serve as a
    // border.
    EXPECT_FALSE(E::sectionBetweenWarps(warps, 2.5));
    EXPECT_FALSE(E::sectionBetweenWarps({{1, 0}}, 1.5));

    Vals vals = tracer();
    // Comes before the move, which cuts the samples at the section's borders and so relies on
    // samples being there.
    E::insertSectionEdges(vals, 1, 2, 4);
    // The section goes right by 1.25, and the stretch it passes, 2 to 3.25, goes left by the
    // section's length of 1 to fill the hole. Total length and sample order are kept, and both
    // warp points travel with the section.
    const DataLooperEdit moved = E::MoveTrackSection(vals, warps, false, 1, 2, 1.25, 4);
    EXPECT_TRUE(sorted(moved.vals));
    EXPECT_EQ(moved.warps, (Vals{{2.25, 0}, {3.25, 0}}));
    for (const DataLooperTrackValue& s : moved.vals) {
        if (s.value >= 1 && s.value < 2)
            EXPECT_TRUE(near(s.time, s.value + 1.25)) << s.value << " at " << s.time;   // [1, 2) -> [2.25, 3.25)
        else if (s.value >= 2 && s.value < 3.25)
            EXPECT_TRUE(near(s.time, s.value - 1)) << s.value << " at " << s.time;      // [2, 3.25) -> [1, 2.25)
        else
            EXPECT_TRUE(near(s.time, s.value)) << s.value << " at " << s.time;
    }

    // As a copy, the original stays at 1 to 2 and the samples between 2.25 and 3.25 are
    // overwritten, so none of those old values may be left.
    const DataLooperEdit copied = E::MoveTrackSection(vals, warps, true, 1, 2, 1.25, 4);
    EXPECT_TRUE(sorted(copied.vals));
    EXPECT_EQ(copied.warps, (Vals{{2.25, 0}, {3.25, 0}}));
    int inPlace = 0, atCopy = 0;
    for (const DataLooperTrackValue& s : copied.vals) {
        EXPECT_FALSE(s.value > 2.25 && s.value < 3.25) << "overwritten " << s.value;
        if (s.value >= 1 && s.value < 2) {
            inPlace += near(s.time, s.value);
            atCopy += near(s.time, s.value + 1.25);
        }
    }
    // The section holds the samples 1, 1.25, 1.5 and 1.75, and each must turn up once in its old
    // place and once 1.25 later.
    EXPECT_EQ(inPlace, 4);
    EXPECT_EQ(atCopy, 4);

    const DataLooperEdit left = E::MoveTrackSection(vals, warps, false, 1, 2, E::limitSectionDelta(1, 2, -3, 4), 4);
    EXPECT_TRUE(sorted(left.vals));
    EXPECT_EQ(left.warps, (Vals{{0, 0}, {1, 0}}));
    for (const DataLooperTrackValue& s : left.vals) {
        if (s.value >= 1 && s.value < 2) {
            EXPECT_TRUE(near(s.time, s.value - 1)) << s.value;
        } else if (s.value > 0 && s.value < 1) {
            EXPECT_TRUE(near(s.time, s.value + 1)) << s.value;   // (0, 1) -> (1, 2)
        }
    }
}

TEST(DataLooperTrackEdits, TimeWarpStretchesOneSideAndCompressesTheOther)
{
    const Vals vals{{1, 0.1}, {1.5, 0.2}, {2, 0.3}, {2.5, 0.4}, {3, 0.5}};
    // The point at 2 is dragged to 2.5 between fixed neighbours 1 and 3. Each sample keeps its
    // relative place on its side: 1.5, halfway from 1 to 2, goes to 1.75, and 2.5 goes to 2.75.
    const Vals warped = E::WarpTimedValues(vals, 1, 2, 2.5, 3);
    EXPECT_EQ(warped, (Vals{{1, 0.1}, {1.75, 0.2}, {2.5, 0.3}, {2.75, 0.4}, {3, 0.5}}));
    // Onto the next warp point: the right side collapses.
    EXPECT_EQ(E::WarpTimedValues(vals, 1, 2, 3, 3), (Vals{{1, 0.1}, {2, 0.2}, {3, 0.5}}));
    // Dragged onto the left neighbour, the samples at 1, 1.5 and 2 all land on 1. One is kept, the
    // last of them with 0.3, so no time occurs twice.
    EXPECT_EQ(E::WarpTimedValues(vals, 1, 2, 1, 3), (Vals{{1, 0.3}, {2, 0.4}, {3, 0.5}}));
    EXPECT_EQ(E::WarpTimedValues(vals, 1, 2, 2, 3), vals);
}

TEST(DataLooperTrackEdits, LoopLength)
{
    const Vals vals{{0, 0.1}, {1, 0.2}, {2, 0.3}, {3, 0.4}, {4, 0.5}};
    EXPECT_EQ(E::ResizeTrackAtEnd(vals, 4, 5).back(), (DataLooperTrackValue{5, 0.5}));   // held last value
    // The cut at 2.5 falls between samples, and the new end takes the value of the next one, 0.4,
    // not the 0.35 halfway between.
    EXPECT_EQ(E::ResizeTrackAtEnd(vals, 4, 2.5), (Vals{{0, 0.1}, {1, 0.2}, {2, 0.3}, {2.5, 0.4}}));
    // Cuts 1.5 measures off the front and moves the rest back by as much. The new start takes 0.3
    // from the sample at 2, which itself ends up at 0.5.
    EXPECT_EQ(E::ResizeTrackAtStart(vals, 4, 2.5), (Vals{{0, 0.3}, {0.5, 0.3}, {1.5, 0.4}, {2.5, 0.5}}));
    // One measure is added in front: every sample moves 1 later and the first value is held from 0
    // to 1.
    EXPECT_EQ(E::ResizeTrackAtStart(vals, 4, 5), (Vals{{0, 0.1}, {1, 0.1}, {2, 0.2}, {3, 0.3}, {4, 0.4}, {5, 0.5}}));
    // Shifted by -1.5, the point at 1 would be at -0.5 and is dropped, while 3 becomes 1.5 and
    // stays.
    EXPECT_EQ(E::ShiftWarpPointsWithin({{1, 0}, {3, 0}}, -1.5, 0, 2.5), (Vals{{1.5, 0}}));

    // The end half of a 400-pixel band dragged to where the length reads 5.02: within 3 points
    // of 5, so it snaps while dragging, and on release in any case.
    const double x0 = 300, x1 = 3.0 / (5.02 / 400);
    EXPECT_DOUBLE_EQ(E::loopLengthForDrag(4, x0, x1, 400, 1, false), 5);
    EXPECT_DOUBLE_EQ(E::loopLengthForDrag(4, x0, x1, 400, 1, true), 5);
    // 5.2 is about 15 pixels away from 5, too far to snap while the drag is still going on.
    EXPECT_NEAR(E::loopLengthForDrag(4, x0, 3.0 / (5.2 / 400), 400, 1, false), 5.2, 1e-9);
    // Never shorter than a measure, never faster than 0.05 measures a point.
    EXPECT_DOUBLE_EQ(E::loopLengthForDrag(4, x0, 1e9, 400, 1, true), 1);
    // A pointer at 0 would ask for an endless loop; the limit gives 0.05 x 400 = 20 measures.
    EXPECT_DOUBLE_EQ(E::loopLengthForDrag(4, x0, 0, 400, 1, true), 20);
}

TEST(DataLooperTrackEdits, SnapFindsAPeakNearTheMiddle)
{
    Vals vals;
    for (int i = 0; i <= 10; ++i)
        vals.push_back({i * 0.1, i <= 6 ? i * 0.1 : 1.2 - i * 0.1});   // a peak at 0.6
    EXPECT_DOUBLE_EQ(E::SnapTimeToCurveFeature(vals, 0.55, 0.2, 0.9), 0.6);
    // The same peak lies inside this window, but with samples 0.1 apart it holds four at most, so
    // the time comes back unchanged.
    EXPECT_DOUBLE_EQ(E::SnapTimeToCurveFeature(vals, 0.55, 0.4, 0.7), 0.55);   // too few samples
}

TEST(DataLooperTrackEdits, CopyAndPaste)
{
    const Vals vals{{0, 0.1}, {1, 0.2}, {2, 0.3}, {3, 0.4}, {4, 0.5}};
    EXPECT_EQ(E::copySection(vals, 1, 3), (Vals{{1, 0.2}, {2, 0.3}, {3, 0.4}}));
    // Here the ends of the take count as borders too: 0.5 lies between 0 and the first warp point,
    // and 3.5 between the last one and 4.
    EXPECT_EQ(E::sectionUnderTime(vals, {{1, 0}, {2, 0}}, 0.5), std::make_optional(std::make_pair(0.0, 1.0)));
    EXPECT_EQ(E::sectionUnderTime(vals, {{1, 0}, {2, 0}}, 3.5), std::make_optional(std::make_pair(2.0, 4.0)));
    EXPECT_FALSE(E::sectionUnderTime({}, {}, 1));

    // The clip starts at 5 to show that pasting uses times relative to its first sample.
    const Vals clip{{5, 0.9}, {6, 0.8}, {7, 0.7}};   // 2 measures
    // The clip's two measures are squeezed into the section's one, so its middle sample lands at
    // 1.5. The old samples at both borders, 1 and 2, give way to the clip's.
    const auto replaced = E::pasteByReplacingSection(vals, {}, clip, std::make_pair(1.0, 2.0));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->vals, (Vals{{0, 0.1}, {1, 0.9}, {1.5, 0.8}, {2, 0.7}, {3, 0.4}, {4, 0.5}}));

    // The clip goes in at the front and the take moves 2 later: its end goes from 4 to 6 and its
    // warp point from 1 to 3. New warp points mark the clip's ends at 0 and 2.
    const auto inserted = E::pasteByInserting(vals, {{1, 0}}, clip);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->vals.front(), (DataLooperTrackValue{0, 0.9}));
    EXPECT_EQ(inserted->vals.back(), (DataLooperTrackValue{6, 0.5}));
    EXPECT_EQ(inserted->warps, (Vals{{0, 0}, {2, 0}, {3, 0}}));

    // The clip is 1.25 measures long, which is rounded up to 2 whole measures by holding its last
    // value.
    const auto track = E::pasteByReplacingTrack({{5.5, 0.9}, {6.75, 0.8}});
    ASSERT_TRUE(track);
    EXPECT_EQ(track->vals, (Vals{{0, 0.9}, {1.25, 0.8}, {2, 0.8}}));
    EXPECT_TRUE(track->warps.empty());

    // Clips and sections of no length do nothing.
    EXPECT_FALSE(E::pasteByInserting(vals, {}, {{1, 0.5}}));
    EXPECT_FALSE(E::pasteByReplacingSection(vals, {}, clip, std::make_pair(2.0, 2.0)));
    EXPECT_FALSE(E::pasteByReplacingTrack({}));
}

TEST(DataLooperTrackEdits, OneUndoRestoresTheSamplesAndWarpPoints)
{
    // Declared before the editor, which holds a plain pointer to it, so it is destroyed after the
    // editor.
    PLUndoManager undo;
    auto track = DataLooperTrack::create();
    track->model()->editCompleteLoadTrackVals(tracer());
    auto editor = DataLooperTrackEditorModel::create(&undo);
    editor->setTrack(track);
    // A commit of its own, and so an undo step of its own. The state saved next already has the
    // warp points, and one undo after the move must stop there.
    editor->editCompleteLoadTrackVals(editor->trackVals(), {{1, 0}, {2, 0}});   // two warp points
    const Vals before = editor->trackVals();

    // Edits are worked out on a copy; the model changes only when the finished result is
    // committed.
    Vals working = editor->trackVals();
    E::insertSectionEdges(working, 1, 2, 4);
    const DataLooperEdit moved = E::MoveTrackSection(working, editor->warpLineVals(), false, 1, 2, 1.25, 4);
    editor->editCompleteLoadTrackVals(moved.vals, moved.warps);
    EXPECT_EQ(track->model()->trackVals().lockCopy(), moved.vals);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("track edit"));

    ASSERT_TRUE(undo.undo());
    // A single undo has to restore samples and warp points together, as a take with the other
    // state's warp points would be cut in the wrong places.
    EXPECT_EQ(editor->trackVals(), before);
    EXPECT_EQ(editor->warpLineVals(), (Vals{{1, 0}, {2, 0}}));
    EXPECT_EQ(track->model()->trackVals().lockCopy(), before);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(editor->warpLineVals(), moved.warps);

    // Warp points outside the take are dropped by the commit.
    editor->editCompleteLoadTrackVals(before, {{-1, 0}, {5, 0}, {3, 0}});
    EXPECT_EQ(editor->warpLineVals(), (Vals{{3, 0}}));
    editor->setTrack(nullptr);
    EXPECT_FALSE(undo.canUndo());   // a new track drops this editor's steps
    track->prepareToBeDeleted();
}
