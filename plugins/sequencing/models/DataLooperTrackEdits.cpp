/*
 * Computes the results of track editor gestures and pastes on lists of timed samples and warp
 * points. The gesture and paste functions leave their inputs untouched and return new lists, while
 * a few helpers change a list in place for them. Nearly all work by finding the index at or before
 * a time, so lists must be sorted by time; pasted lists are sorted on entry. Times and loop
 * lengths share one unit, the measure. A paste that cannot be carried out returns nullopt, leaving
 * the caller nothing to commit.
 */
#include "plugins/sequencing/models/DataLooperTrackEdits.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>

namespace DataLooperTrackEdits {

namespace {

constexpr double kGuard = 0.05;   // a guard sample this far inside a moved section's edges

std::ptrdiff_t idx(const DataLooperTrackValues& v, double t) { return IndexOfTimedValueAtOrBeforeTime(v, t); }
std::size_t idxOr0(const DataLooperTrackValues& v, double t)
{
    const std::ptrdiff_t i = idx(v, t);
    return i == PLTimedValueNotFound ? 0 : std::size_t(i);
}
// The position at which a sample of time t can be inserted with the order kept: behind those at or
// before t, or at the front when there are none.
std::size_t afterIdx(const DataLooperTrackValues& v, double t)
{
    const std::ptrdiff_t i = idx(v, t);
    return i == PLTimedValueNotFound ? 0 : std::size_t(i) + 1;
}

DataLooperTrackValues sortedCopy(const DataLooperTrackValues& v)
{
    DataLooperTrackValues out = v;
    SortTimedValuesByTime(out);
    return out;
}

} // namespace

double roundedDuration(const DataLooperTrackValues& vals) { return vals.empty() ? 0.0 : std::round(vals.back().time); }

// ---------------------------------------------------------------- sections

std::optional<std::pair<double, double>> sectionBetweenWarps(const DataLooperTrackValues& warps, double t)
{
    // Needs a warp point on both sides of t, so a time before the first point or from the last one
    // on has no section.
    const std::ptrdiff_t i = idx(warps, t);
    if (warps.size() < 2 || i == PLTimedValueNotFound || std::size_t(i) + 1 >= warps.size())
        return std::nullopt;
    return std::make_pair(warps[std::size_t(i)].time, warps[std::size_t(i) + 1].time);
}

std::optional<std::pair<double, double>> sectionUnderTime(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps,
                                                          double t)
{
    if (vals.empty())
        return std::nullopt;
    // Unlike sectionBetweenWarps, the track's own ends stand in for a missing warp point. With
    // samples from 0 to 8 and warps at 2 and 4, time 1 gives 0 to 2, time 3 gives 2 to 4 and time
    // 5 gives 4 to 8.
    const std::ptrdiff_t i = idx(warps, t);
    if (i != PLTimedValueNotFound) {
        const std::size_t k = std::size_t(i);
        return std::make_pair(warps[k].time, k + 1 < warps.size() ? warps[k + 1].time : vals.back().time);
    }
    return std::make_pair(vals.front().time, warps.empty() ? vals.back().time : warps.front().time);
}

double limitSectionDelta(double S, double E, double delta, double D)
{
    // Keeps the moved section inside 0 to D. For S 1, E 3 and D 8, a delta of 7 becomes 5 and a
    // delta of -2 becomes -1.
    delta = std::max(delta, -S);
    delta = std::min(delta, D - E);
    return delta;
}

void insertSectionEdges(DataLooperTrackValues& vals, double S, double E, double L)
{
    // An edge that coincides with the loop's own start or end gets no extra sample.
    if (E != L)
        InsertTimedValueAtTime(vals, E);
    if (S != 0)
        InsertTimedValueAtTime(vals, S);
}

void ShiftTimedValuesBySectionLength(DataLooperTrackValues& vals, std::size_t from, std::size_t to, double length, double delta)
{
    // The neighbours travel against the section: it moves later, they move earlier by its length,
    // and the reverse.
    const double by = delta < 0 ? length : -length;
    to = std::min(to, vals.size());
    for (std::size_t i = from; i < to; ++i)
        vals[i].time += by;
}

DataLooperEdit MoveTrackSection(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps, bool copy, double S,
                                double E, double delta, double L)
{
    DataLooperEdit out{vals, warps};
    DataLooperTrackValues& pv = out.vals;
    DataLooperTrackValues& pw = out.warps;
    const double S2 = S + delta, E2 = E + delta;
    insertSectionEdges(pv, S2, E2, L);
    if (idx(pv, E2) == idx(pv, E2 - kGuard))
        InsertTimedValueAtTime(pv, E2 - kGuard);
    // Equal indices mean that no sample lies within kGuard after S2, so one is added to hold the
    // curve's value close to the edge.
    if (idx(pv, S2) == idx(pv, S2 + kGuard))
        InsertTimedValueAtTime(pv, S2 + kGuard);

    // The section's samples: from the one at S up to the one before E.
    const std::size_t a = idxOr0(pv, S), b = idxOr0(pv, E);
    // The range is half open: the sample at E stays behind as the start of what follows the
    // section.
    const std::size_t lo = std::min(a, b), hi = std::max(a, b);
    DataLooperTrackValues section(pv.begin() + std::ptrdiff_t(lo), pv.begin() + std::ptrdiff_t(hi));
    if (!copy)
        pv.erase(pv.begin() + std::ptrdiff_t(lo), pv.begin() + std::ptrdiff_t(hi));
    for (DataLooperTrackValue& v : section)
        v.time += delta;

    // Its two warp points.
    DataLooperTrackValues sectionWarps;
    const std::size_t f = idxOr0(pw, S);
    std::size_t g = idxOr0(pw, E);
    if (g < pw.size() && pw[g].time != E)
        ++g;
    const std::size_t w = std::min(f, g);
    // The index stays at w because each erase slides the next point into that place.
    for (int k = 0; k < 2 && w < pw.size(); ++k) {
        DataLooperTrackValue p = pw[w];
        pw.erase(pw.begin() + std::ptrdiff_t(w));
        p.time += delta;
        sectionWarps.push_back(p);
    }

    if (!copy) {
        // A move closes the gap at the old place and opens one at the new. With S 1, E 2 and delta
        // 1, the samples from 2 up to 3 shift by -1 and fill 1 to 2, which frees 2 to 3 for the
        // section.
        const std::size_t o = lo;
        const std::size_t q = delta >= 0 ? idxOr0(pv, E2) : afterIdx(pv, S2);
        ShiftTimedValuesBySectionLength(pv, std::min(o, q), std::max(o, q), E - S, delta);
        const std::size_t r = afterIdx(pw, delta >= 0 ? E2 : S2);
        ShiftTimedValuesBySectionLength(pw, std::min(w, r), std::max(w, r), E - S, delta);
    } else {
        // A copy shifts nothing: it overwrites the samples from S2 up to E2, so the track keeps
        // its length.
        const std::size_t from = idxOr0(pv, S2), to = idxOr0(pv, E2);
        if (from < to)
            pv.erase(pv.begin() + std::ptrdiff_t(from), pv.begin() + std::ptrdiff_t(to));
    }
    if (!section.empty()) {
        // The position is looked up only now, since the erasing and shifting above have changed
        // both indices and times.
        const std::size_t at = afterIdx(pv, section.front().time);
        pv.insert(pv.begin() + std::ptrdiff_t(at), section.begin(), section.end());
    }
    if (!sectionWarps.empty()) {
        const std::size_t at = afterIdx(pw, sectionWarps.front().time);
        pw.insert(pw.begin() + std::ptrdiff_t(at), sectionWarps.begin(), sectionWarps.end());
    }
    return out;
}

// ---------------------------------------------------------------- loop length

DataLooperTrackValues ResizeTrackAtStart(const DataLooperTrackValues& vals, double L, double N)
{
    DataLooperTrackValues out;
    if (vals.empty())
        return out;
    if (N >= L) {
        // Growing at the start delays everything and holds the first value in the new space. From
        // L 4 to N 6, each sample moves 2 later and a sample at 0 is added.
        const double a = N - L;
        out.reserve(vals.size() + 1);
        if (a != 0)
            out.push_back({0, vals.front().value});
        for (const DataLooperTrackValue& v : vals)
            out.push_back({v.time + a, v.value});
        return out;
    }
    const double c = L - N;
    bool first = true;
    for (const DataLooperTrackValue& v : vals) {
        if (v.time < c)
            continue;
        // When no sample falls exactly on the cut, the first one kept also supplies the value at
        // 0. From L 4 to N 3 the cut is at 1, so a first kept sample at 1.5 yields samples at 0
        // and 0.5.
        if (first && v.time != c)
            out.push_back({0, v.value});
        first = false;
        out.push_back({v.time - c, v.value});
    }
    return out;
}

DataLooperTrackValues ResizeTrackAtEnd(const DataLooperTrackValues& vals, double L, double N)
{
    DataLooperTrackValues out;
    if (vals.empty())
        return out;
    if (N >= L) {
        out = vals;
        if (N > L)
            out.push_back({N, vals.back().value});
        return out;
    }
    for (const DataLooperTrackValue& v : vals) {
        if (v.time <= N) {
            out.push_back(v);
            if (v.time == N)
                break;
        } else {
            // The first sample beyond the new end is pulled back to N, and the rest are dropped.
            // With N 3, samples at 2 and 3.5 become 2 and 3.
            out.push_back({N, v.value});
            break;
        }
    }
    return out;
}

DataLooperTrackValues ShiftWarpPointsWithin(const DataLooperTrackValues& warps, double shift, double low, double high)
{
    DataLooperTrackValues out;
    for (const DataLooperTrackValue& w : warps) {
        const double t = w.time + shift;
        // Points pushed outside the range are dropped and not clamped, so they cannot pile up at
        // its ends; both limits are included.
        if (low <= t && t <= high)
            out.push_back({t, w.value});
    }
    return out;
}

// Finds the length at which the grabbed spot of the curve stays under the pointer, with the end
// farther from the grab held fixed. r is measures per point. For L 4, W 400 and a drag from x0 300
// to x1 200, the 3 measures left of the grab now fill 200 points, so r is 0.015 and the length 6.
double loopLengthForDrag(double L, double x0, double x1, double W, double s, bool release)
{
    if (!(W > 0) || !(s > 0))
        return std::max(1.0, std::round(L));
    const double maxRate = 0.05 / s;   // 0.05 measures a point
    double r;
    if (x0 < W / 2) {
        x1 = std::min(x1, W);
        r = (L - (x0 / W) * L) / (W - x1);
    } else {
        x1 = std::max(x1, 0.0);
        r = ((x0 / W) * L) / x1;
    }
    // Dragging right onto the fixed end divides by zero; the infinite rate is then caught here and
    // becomes the maximum.
    if (!std::isfinite(r) || r > maxRate)
        r = maxRate;
    double N = W * r, g = r;
    // The loop never gets shorter than one measure, and the rate is set to match so that the snap
    // distance below stays right.
    if (N < 1) {
        N = 1;
        g = 1 / W;
    }
    const double R = std::round(N);
    // During the drag, N snaps to a whole measure only when near it: at s 1 and a rate of 0.015
    // the reach is 0.045, so 5.96 becomes 6 and 5.9 stays. On release it is always rounded.
    if (release || std::fabs(R - N) <= 3 * s * g)
        N = R;
    return N;
}

// ---------------------------------------------------------------- time warp

DataLooperTrackValues WarpTimedValues(const DataLooperTrackValues& vals, double P, double O, double N, double Q)
{
    DataLooperTrackValues out;
    out.reserve(vals.size());
    // The point at O moves to N between its neighbours P and Q, and each side is stretched
    // linearly. With P 0, O 2, N 3 and Q 4, a sample at 1 goes to 1.5 and one at 3 to 3.5. The
    // time tests also keep the divisors from being zero, as a branch is entered only if its side
    // has width.
    if (O == N)
        return vals;
    for (const DataLooperTrackValue& v : vals) {
        const double t = v.time;
        // The point has reached its left neighbour, so that side has no width left. Its samples
        // are dropped, since they would all land on one time, and the other side fills P to Q. The
        // next case mirrors this at Q.
        if (N == P) {
            if (t < P || t >= Q)
                out.push_back(v);
            else if (t >= O)
                out.push_back({N + (t - O) * (Q - N) / (Q - O), v.value});
        } else if (N == Q) {
            if (t < P || t >= Q)
                out.push_back(v);
            else if (t < O)
                out.push_back({P + (t - P) * (N - P) / (O - P), v.value});
        } else {
            if (t <= P || t >= Q)
                out.push_back(v);
            else if (t < O)
                out.push_back({P + (t - P) * (N - P) / (O - P), v.value});
            else
                out.push_back({N + (t - O) * (Q - N) / (Q - O), v.value});
        }
    }
    return out;
}

double SnapTimeToCurveFeature(const DataLooperTrackValues& vals, double t, double low, double high)
{
    const std::ptrdiff_t i = idx(vals, low), j = idx(vals, high);
    // With fewer than five intervals there is too little curve to search, and the time is returned
    // unchanged.
    if (i == PLTimedValueNotFound || j == PLTimedValueNotFound || j - i < 5)
        return t;
    const std::size_t n = std::size_t(j - i);
    std::vector<double> markers;
    markers.reserve(n + 1);
    double prev = 0;
    for (std::size_t k = 0; k <= n; ++k) {
        double sigma = 0;
        if (k > 0) {
            const DataLooperTrackValue& A = vals[std::size_t(i) + k - 1];
            const DataLooperTrackValue& B = vals[std::size_t(i) + k];
            sigma = A.time == B.time ? 0.0 : (B.value - A.value) / (B.time - A.time);
            // A change of sign between two slopes is a peak or dip at the sample they share, which
            // is the previous one, so its marker is zeroed. Flat steps and repeated times already
            // have a zero marker. Values 0, 1, 2, 3, 2, 1 thus mark the 3.
            if (prev != 0 && sigma != 0 && (prev < 0) != (sigma < 0))
                markers.back() = 0;
        }
        markers.push_back(sigma);
        prev = sigma;
    }
    const std::ptrdiff_t c = std::ptrdiff_t(n / 2);
    const std::ptrdiff_t last = std::ptrdiff_t(n);
    const std::ptrdiff_t steps = std::ptrdiff_t((n + 1) / 2);
    // Searches outward from the middle sample, looking right before left at each distance. The
    // bounds leave out both end samples; the first needs this because its marker is always zero.
    for (std::ptrdiff_t e = 1; e <= steps; ++e) {
        const std::ptrdiff_t right = std::min(last, std::max<std::ptrdiff_t>(c + e - 1, 0));
        const std::ptrdiff_t left = std::min(last, std::max<std::ptrdiff_t>(c - e + 1, 1));
        if (markers[std::size_t(right)] == 0)
            return vals[std::size_t(i + right)].time;
        if (markers[std::size_t(left)] == 0)
            return vals[std::size_t(i + left)].time;
    }
    return t;
}

// ---------------------------------------------------------------- copy and paste

DataLooperTrackValues copySection(const DataLooperTrackValues& vals, double start, double end)
{
    if (vals.empty())
        return {};
    // Begins with the sample at or before start, so the value in force there comes along. Samples
    // at 0, 2 and 4 copied from 1 to 3 give those at 0 and 2, with their times unchanged.
    const std::size_t a = idxOr0(vals, start);
    const std::ptrdiff_t bi = idx(vals, end);
    const std::size_t b = bi == PLTimedValueNotFound ? vals.size() - 1 : std::size_t(bi);
    if (a > b)
        return {};
    return DataLooperTrackValues(vals.begin() + std::ptrdiff_t(a), vals.begin() + std::ptrdiff_t(b) + 1);
}

void InsertPastedValuesAtStart(DataLooperTrackValues& vals, const DataLooperTrackValues& pasted)
{
    if (pasted.empty())
        return;
    // The caller must already have moved vals later by the pasted span, or the list would lose its
    // order.
    DataLooperTrackValues head = pasted;
    DataLooperTrackValue::normalizeTimesToZero(head);
    vals.insert(vals.begin(), head.begin(), head.end());
}

void ReplaceRangeWithPastedValues(DataLooperTrackValues& vals, const DataLooperTrackValues& pasted, double start, double end)
{
    if (pasted.empty())
        return;
    const double first = pasted.front().time;
    const double lambda = pasted.back().time - first;
    // The span is the divisor of the scaling below, so a paste without length leaves vals as it
    // was.
    if (!(lambda > 0))
        return;
    const std::ptrdiff_t a = idx(vals, start), b = idx(vals, end);
    if (a == PLTimedValueNotFound || b == PLTimedValueNotFound || b < a)
        return;
    DataLooperTrackValues mapped;
    mapped.reserve(pasted.size());
    // The paste is scaled to fit the range exactly. Pasted times 3 to 5 put into 4 to 8 double in
    // length, so the sample at 4 lands on 6.
    for (const DataLooperTrackValue& p : pasted)
        mapped.push_back({start + (p.time - first) * (end - start) / lambda, p.value});
    // Both edge samples go too, because the first and last mapped samples take their places.
    vals.erase(vals.begin() + a, vals.begin() + b + 1);
    vals.insert(vals.begin() + a, mapped.begin(), mapped.end());
}

std::optional<DataLooperEdit> pasteByInserting(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps,
                                               const DataLooperTrackValues& pastedIn)
{
    // Sorted first, because front and back are read as the earliest and latest times.
    const DataLooperTrackValues pasted = sortedCopy(pastedIn);
    if (pasted.empty())
        return std::nullopt;
    const double lambda = pasted.back().time - pasted.front().time;
    if (!(lambda > 0))
        return std::nullopt;
    DataLooperEdit out;
    out.vals.reserve(vals.size() + pasted.size() + 1);
    // Makes room for the paste: with pasted times 2 to 4, everything moves 2 later, and the warp
    // points added at 0 and 2 enclose the pasted part.
    for (const DataLooperTrackValue& v : vals)
        out.vals.push_back({v.time + lambda, v.value});
    InsertPastedValuesAtStart(out.vals, pasted);
    for (const DataLooperTrackValue& w : warps)
        out.warps.push_back({w.time + lambda, w.value});
    InsertTimedValueAtTime(out.warps, 0);
    InsertTimedValueAtTime(out.warps, lambda);
    DataLooperTrackValue::extendLastValueToMeasure(out.vals);
    return out;
}

std::optional<DataLooperEdit> pasteByReplacingSection(const DataLooperTrackValues& vals, const DataLooperTrackValues& warps,
                                                      const DataLooperTrackValues& pastedIn,
                                                      std::optional<std::pair<double, double>> section)
{
    const DataLooperTrackValues pasted = sortedCopy(pastedIn);
    if (pasted.empty() || !(pasted.back().time - pasted.front().time > 0))
        return std::nullopt;
    DataLooperEdit out{vals, warps};
    // Without a section the whole track is the target; an empty track then has no length and the
    // paste is refused.
    const auto [start, end] = section ? *section : std::make_pair(0.0, vals.empty() ? 0.0 : vals.back().time);
    if (!(end - start > 0))
        return std::nullopt;
    // Samples are put on both edges first so that the replaced range begins and ends there and not
    // at an earlier neighbour.
    InsertTimedValueAtTime(out.vals, start);
    InsertTimedValueAtTime(out.vals, end);
    const std::ptrdiff_t a = idx(out.vals, start), b = idx(out.vals, end);
    if (a == PLTimedValueNotFound || b == PLTimedValueNotFound || std::size_t(b) >= out.vals.size()) {
        PLLog("\t\terr: index is NSNotFound, %ld/%ld", long(a), long(b));
        return std::nullopt;
    }
    ReplaceRangeWithPastedValues(out.vals, pasted, start, end);
    DataLooperTrackValue::extendLastValueToMeasure(out.vals);
    return out;
}

std::optional<DataLooperEdit> pasteByReplacingTrack(const DataLooperTrackValues& pastedIn)
{
    // No span is required here, so even a single sample can replace the track. The warp points
    // come back empty, as they belonged to the replaced curve.
    DataLooperTrackValues pasted = sortedCopy(pastedIn);
    if (pasted.empty())
        return std::nullopt;
    DataLooperTrackValue::normalizeTimesToZero(pasted);
    DataLooperTrackValue::extendLastValueToMeasure(pasted);
    return DataLooperEdit{std::move(pasted), {}};
}

} // namespace DataLooperTrackEdits
