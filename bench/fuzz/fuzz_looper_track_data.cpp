// Feeds arbitrary bytes to the data looper's packed track data (what snapshots and the
// "DataLooperTrack" clipboard hold) and runs what the looper and its editor do with a track read
// that way: the search and interpolation, a section move and copy between two warp points, the
// loop resized at either end, a time warp and the three pastes. The first byte picks the times
// the edits use; the rest is the packed data.
// Properties: a read track holds at most floor(length / 16) finite samples, sorted, no more than
// the cap, and packs back to what reads the same; the search answers the last sample at or before
// the time; every edit of a sorted track gives a list no longer than it may be.
#include "bench/fuzz/FuzzSupport.h"
#include "plugins/sequencing/models/DataLooperTrackEdits.h"
#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <algorithm>
#include <cmath>

namespace {

using Vals = DataLooperTrackValues;
namespace E = DataLooperTrackEdits;

bool sortedFinite(const Vals& v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(v[i].time) || !std::isfinite(v[i].value))
            return false;
        if (i > 0 && v[i].time < v[i - 1].time)
            return false;
    }
    return true;
}

void checkSearch(const Vals& v, double x)
{
    const std::ptrdiff_t i = IndexOfTimedValueAtOrBeforeTime(v, x);
    if (i == PLTimedValueNotFound) {
        fuzz::check(v.empty() || std::isnan(x) || v.front().time > x);
        return;
    }
    fuzz::check(i >= 0 && std::size_t(i) < v.size());
    fuzz::check(v[std::size_t(i)].time <= x);
    fuzz::check(std::size_t(i) + 1 == v.size() || v[std::size_t(i) + 1].time > x);
    (void)InterpolatedTimedValueAtTime(v, x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    const QByteArray in = fuzz::bytes(data + 1, size - 1);

    const Vals vals = DataLooperTrackValue::trackValuesFromData(in);
    fuzz::check(vals.size() <= std::size_t(in.size()) / 16);
    fuzz::check(vals.size() <= DataLooperTrackValue::kMaxSamples);
    fuzz::check(sortedFinite(vals));
    const QByteArray packed = DataLooperTrackValue::dataFromTrackValues(vals);
    fuzz::check(packed.size() == qsizetype(vals.size() * 16));
    fuzz::check(DataLooperTrackValue::trackValuesFromData(packed) == vals);
    if (vals.empty() || vals.size() > 4096)
        return 0;   // the edits are linear in the track; long inputs add nothing but time

    const double L = vals.back().time;
    const double D = E::roundedDuration(vals);
    const double f = double(pick & 0x0f) / 16.0, g = double(pick >> 4) / 16.0;
    for (double x : {vals.front().time, L, vals[vals.size() / 2].time, vals.front().time + (L - vals.front().time) * f, -1.0})
        checkSearch(vals, x);

    Vals copy = vals;
    InsertTimedValueAtTime(copy, L * g);
    fuzz::check(copy.size() <= vals.size() + 1);
    fuzz::check(sortedFinite(copy) || !std::isfinite(L * g));

    // A section between two warp points inside the take, moved and copied.
    if (D > 0 && D < 1e6) {
        const double S = std::floor(D * std::min(f, g)), End = std::floor(D * std::max(f, g)) + 1;
        if (End <= D && S < End) {
            const Vals warps{{S, 0}, {End, 0}};
            const double delta = E::limitSectionDelta(S, End, (g - f) * D, D);
            fuzz::check(S + delta >= 0 && End + delta <= D + 1e-9);
            Vals working = vals;
            E::insertSectionEdges(working, S, End, L);
            for (bool c : {false, true}) {
                const DataLooperEdit moved = E::MoveTrackSection(working, warps, c, S, End, delta, L);
                fuzz::check(moved.vals.size() <= 2 * working.size() + 4);
                fuzz::check(moved.warps.size() == 2);
            }
            (void)E::WarpTimedValues(vals, S, (S + End) / 2, S + (End - S) * f, End);
            (void)E::SnapTimeToCurveFeature(vals, (S + End) / 2, S, End);
        }
        const double N = std::max(1.0, std::round(D * (0.5 + g)));
        fuzz::check(E::ResizeTrackAtEnd(vals, L, N).size() <= vals.size() + 1);
        fuzz::check(E::ResizeTrackAtStart(vals, L, N).size() <= vals.size() + 1);
    }

    // The bytes pasted onto a small take, each way.
    const Vals base{{0, 0.1}, {1, 0.5}, {2, 0.9}, {3, 0.2}, {4, 0.4}};
    if (const auto e = E::pasteByInserting(base, {{1, 0}, {2, 0}}, vals))
        fuzz::check(e->vals.size() <= base.size() + vals.size() + 1 && e->warps.size() <= 4);
    if (const auto e = E::pasteByReplacingSection(base, {}, vals, std::make_pair(1.0, 3.0)))
        fuzz::check(e->vals.size() <= base.size() + vals.size() + 2);
    if (const auto e = E::pasteByReplacingTrack(vals)) {
        fuzz::check(e->vals.size() <= vals.size() + 1);
        fuzz::check(e->vals.front().time == 0);
    }
    (void)E::copySection(vals, vals.front().time + (L - vals.front().time) * f, L * g);
    return 0;
}
