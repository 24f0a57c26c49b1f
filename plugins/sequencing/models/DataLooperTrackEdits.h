#pragma once
// The track editor's edits as pure functions over time-sorted sample lists: each takes the lists
// as they are and answers new ones, so the editor commits the result and keeps the old lists for
// its undo step. Warp points are samples whose time is all that matters (value 0). Times are in
// measures; L is the unrounded duration of a take (its last sample's time), D that rounded half
// away from zero. Any thread.
#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <optional>
#include <utility>

struct DataLooperEdit {
    DataLooperTrackValues vals;
    DataLooperTrackValues warps;
};

namespace DataLooperTrackEdits {

// D of a list: its last time rounded half away from zero (0 for an empty list).
double roundedDuration(const DataLooperTrackValues& vals);

// ---- sections between warp points
// The section [S, E) around t: between the warp point at or before t and the next one; none
// when t is before the first or after the last warp point, or with fewer than two.
std::optional<std::pair<double, double>> sectionBetweenWarps(const DataLooperTrackValues& warps, double t);
// The contextual menu's section under t, which also runs from the first sample to the first warp
// point and from the last warp point to the last sample; none without samples.
std::optional<std::pair<double, double>> sectionUnderTime(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps,
                                                          double t);
// A section drag of delta limited so that S + delta >= 0, then E + delta <= D.
double limitSectionDelta(double S, double E, double delta, double D);
// The section's edges get samples (the curve unchanged), as a press on a section does.
void insertSectionEdges(DataLooperTrackValues& vals, double S, double E, double L);
// The section [S, E) moved by delta (content passed over shifts the other way by E - S) or, with
// copy, written over the destination; its two warp points move with it.
DataLooperEdit MoveTrackSection(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps, bool copy, double S,
                                double E, double delta, double L);
// The elements at [from, to) shifted by +length when delta < 0, else by -length.
void ShiftTimedValuesBySectionLength(DataLooperTrackValues& vals, std::size_t from, std::size_t to, double length, double delta);

// ---- loop length
// The take stretched to N measures at its start (a lead-in holding the first value) or cut there.
DataLooperTrackValues ResizeTrackAtStart(const DataLooperTrackValues& vals, double L, double N);
// The take padded to N with its last value, or cut at N (a sample at N on the cut).
DataLooperTrackValues ResizeTrackAtEnd(const DataLooperTrackValues& vals, double L, double N);
// Every warp point shifted, kept only inside [low, high].
DataLooperTrackValues ShiftWarpPointsWithin(const DataLooperTrackValues& warps, double shift, double low, double high);
// The bottom band's drag: from a press at x0 to the pointer at x1 (both from the band's left
// edge, W wide) on a take L long, s the backing scale; the start side is left of the centre.
// Answers the new length N (snapped to whole measures on release, within 3 points while dragging).
double loopLengthForDrag(double L, double x0, double x1, double W, double s, bool release);

// ---- time warp: the warp point O between P and Q moved to N; values kept, times change
DataLooperTrackValues WarpTimedValues(const DataLooperTrackValues& vals, double P, double O, double N, double Q);
// A warp point dragged near t snaps to a flat stretch's end or a peak or trough in [low, high].
double SnapTimeToCurveFeature(const DataLooperTrackValues& vals, double t, double low, double high);

// ---- copy and paste (the clipboard holds packed track data)
// The samples from the one at or before start through the one at or before end.
DataLooperTrackValues copySection(const DataLooperTrackValues& vals, double start, double end);
// The pasted samples, moved so that the first lies at 0, in front of `vals` (already shifted).
void InsertPastedValuesAtStart(DataLooperTrackValues& vals, const DataLooperTrackValues& pasted);
// The samples of [start, end] replaced by the pasted ones stretched onto it.
void ReplaceRangeWithPastedValues(DataLooperTrackValues& vals, const DataLooperTrackValues& pasted, double start, double end);
// "Paste By Inserting": the clip becomes a section of its own at the start of the loop. None for
// a clip of no length.
std::optional<DataLooperEdit> pasteByInserting(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps,
                                               const DataLooperTrackValues& pasted);
// "Paste By Replacing Section" (the whole take without a section). None for a clip or section of
// no length.
std::optional<DataLooperEdit> pasteByReplacingSection(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps,
                                                      const DataLooperTrackValues& pasted,
                                                      std::optional<std::pair<double, double>> section);
// "Paste By Replacing Track": the clip from 0, padded to a whole measure, no warp points. None
// for an empty clip.
std::optional<DataLooperEdit> pasteByReplacingTrack(const DataLooperTrackValues& pasted);

} // namespace DataLooperTrackEdits
