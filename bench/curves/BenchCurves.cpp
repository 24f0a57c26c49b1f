// Points a second of curve evaluation: PLWaveform::evaluateAtTime (live) over 1,000,000 distinct
// times, against hand-written loops doing the same work in the same run, alternating (and which
// side runs first alternates by round):
//     mixed       a curve of line, Bezier, hold, ramp, sine, cosine, square and triangle segments;
//                 the baseline walks a plain array of the same nodes the same way and computes the
//                 same formulas inline (in full: also the control-point variants it does not take)
//     expression  one expression segment; the baseline sets the same three values of the same
//                 compiled expression and evaluates it directly, as a caller of the engine would
//     batch       the mixed curve's points in one call (evaluateAtTimes, as drawing does), shown
//                 but not in the ratio
// The last line is the geometric mean of the mixed and expression ratios ours / hand-written; 1.2
// was asked. Each of our calls also takes the thread's reader record, reads the curve's revision,
// pins the published node list (a pointer comparison while it is unchanged) and stores the path's
// last time and value, so that any thread may evaluate while the curve is edited; only a random
// segment looks at the thread's cache, the one kind whose value a repeated time must hold.
// Measured with this build and the one before alternating in the same minutes (load 5-11, eight
// pairs, medians): 1.14 (1.10-1.17 in all eight; mixed 1.12, 8.6 ns a point; expression 1.15,
// 13.3 ns; the batch 0.95, 7.7 ns) against 1.21 (1.20-1.23; mixed 9.35 ns, expression 13.9 ns,
// the batch 8.15 ns) before, the hand-written side at the same 7.7 (mixed), 11.5-11.6
// (expression) and 8.1 ns (batch) in both. What went: the thread's record was read through the
// default thread-local model of position-independent code, a call (relaxed away when linking)
// around which the compiler had saved the time evaluated and read it back; it is read at a fixed
// offset now. The spare record's release and the registers it kept left the path a thread with a
// record of its own takes. The published segments follow their list in one allocation (no
// pointer to load before the first segment), and an expression segment keeps its expression's
// first engine beside it (one load less before the engine's own). A periodic segment's guard
// against no width was a select through an integer register between the node's x and the
// division; a branch now (a ramp alone: 10% faster). Each path's evaluation starts on a page of
// its own: a change before it in the library moved it by 64 bytes and that alone cost the mixed
// curve 0.9 ns a point (both builds measured so pinned: 1.20 against 1.14). Tried and left out:
// finding the segment by halving on a list whose x never falls (a select: 30% slower; a branch:
// no gain on nine nodes), and a one-node list taken without the walk (no gain).
// Before that (1.28 to 1.20): the Bezier segment compiled into the single evaluation (the batch
// keeps the call, which its loop runs faster with), and the list read through the pointer the
// caller loaded from the curve, not the same pointer read again through the thread's record.
// The hand-written side's functions start on pages of their own (see CMakeLists.txt): a change
// in the library once moved them by 16 bytes, and that alone slowed them by 0.7 ns a point,
// which read as a gain of ours. Earlier, every call also checked and filled the cache (1.40);
// without the stores of the last time and value (fields of the curve that callers read) the
// mixed curve gained about another 0.4 ns a point; with the evaluation moved into the header, so
// that the caller's loop inlined it as the hand-written loop is inlined, no gain.
//     build/bench/curves/bench_curves [points, default 1000000] [rounds, default 5] [--baseline]
// --baseline runs the hand-written loops alone.
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "control/routing/PLValExpression.h"
#include "libs/expression/ExprtkExpression.h"
#include "plugins/timing/models/PLWaveform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
const QString kExpression = QStringLiteral("$Y + 0.4 * sin(6.283185307179586 * ($TIME - $X)) * ($TIME - $X)");

// ---- the hand-written side

struct Node {
    qint64 kind;
    double x, y;
    bool use;
    double cpx, cpy;
};

double bezier(const Node& n, const Node* next, double t)
{
    const double p0x = n.x, p0y = n.y, p1x = n.x + n.cpx, p1y = n.y + n.cpy;
    const double p3x = next ? next->x : n.x + 1, p3y = next ? next->y : n.y;
    double p2x = p1x, p2y = p1y;
    if (next && next->use) {
        p2x = std::max(p1x, p3x - next->cpx);
        p2y = p3y - next->cpy;
    }
    const double cx = 3 * (p1x - p0x), bx = 3 * (p2x - p1x) - cx, ax = p3x - p0x - cx - bx;
    const double cy = 3 * (p1y - p0y), by = 3 * (p2y - p1y) - cy, ay = p3y - p0y - cy - by;
    double s = 0.5, step = 0.25;
    for (int i = 2; i <= 15; ++i, step *= 0.5) {
        const double xs = ((ax * s + bx) * s + cx) * s + p0x;
        if (xs > t)
            s -= step;
        else if (xs < t)
            s += step;
    }
    return ((ay * s + by) * s + cy) * s + p0y;
}

double segment(const Node& n, const Node* next, double t)
{
    const double nx = next ? next->x : n.x + 1, ny = next ? next->y : n.y;
    if (n.kind == 0) {
        if (n.use)
            return bezier(n, next, t);
        if (t < n.x)
            return n.y;
        const double m = (ny - n.y) / (nx - n.x);
        return t * m + n.y - m * n.x;
    }
    if (n.kind == 1)
        return n.y;
    // The periodic kinds' formulas in full: with a control point the period and swing come from
    // it (none of these nodes has one, but a curve cannot know that in advance).
    const double u = (t - n.x) / (nx - n.x);
    const bool thousand = n.use && !(n.cpx >= 0.0001);
    const double p = u * (!n.use ? 1.0 : (thousand ? 1000.0 : (nx - n.x) / n.cpx));
    const double angle = thousand ? u * kTwoPi * 1000 : kTwoPi * p;
    const double f = p - std::floor(p);
    const double a = n.use ? n.cpy : 1 - 2 * n.y;
    switch (n.kind) {
    case 2: return n.y + f * a;
    case 3: return n.y + 0.5 * (n.use ? 2 * n.cpy : 1 - 2 * std::abs(n.y - 0.5)) * std::sin(angle);
    case 4: return n.y + (std::cos(angle + M_PI) + 1) * (n.use ? -n.cpy : 2 * n.y - 1) * -0.5;
    case 5: return f > 0.5 ? n.y + a : n.y;
    default: return f > 0.5 ? n.y + a * (2 - 2 * f) : n.y + a * 2 * f;
    }
}

double handEvaluate(const std::vector<Node>& nodes, double t)
{
    if (nodes.front().x > t)
        return segment(nodes.front(), nodes.size() > 1 ? &nodes[1] : nullptr, t);
    if (t >= nodes.back().x)
        return segment(nodes.back(), nullptr, t);
    double bound = nodes.back().x;
    const Node* following = nullptr;
    for (std::size_t i = nodes.size(); i-- > 0;) {
        if (nodes[i].x > t || t > bound) {
            bound = nodes[i].x;
            following = &nodes[i];
            continue;
        }
        return segment(nodes[i], following, t);
    }
    return 0;
}

// ---- both sides' inputs

const std::vector<Node>& mixedNodes()
{
    static const std::vector<Node> nodes = {
        {0, 0.00, 0.10, false, 0, 0},     {0, 0.12, 0.60, true, 0.05, 0.3}, {1, 0.25, 0.40, false, 0, 0},
        {2, 0.37, 0.20, false, 0, 0},     {3, 0.50, 0.50, false, 0, 0},     {4, 0.62, 0.90, false, 0, 0},
        {5, 0.75, 0.30, false, 0, 0},     {6, 0.87, 0.10, false, 0, 0},     {0, 1.00, 0.80, false, 0, 0},
    };
    return nodes;
}

std::shared_ptr<PLWaveform> mixedCurve()
{
    auto curve = PLWaveform::create();
    for (const Node& n : mixedNodes()) {
        auto node = curve->addNodeAtPoint(QPointF(n.x, n.y), n.kind);
        if (n.use) {
            node->setUseControlPoint(true);
            node->setControlPoint(QPointF(n.cpx, n.cpy));
        }
    }
    curve->sortPointsArray();
    return curve;
}

std::vector<double> times(std::size_t points)
{
    std::vector<double> t(points);
    for (std::size_t i = 0; i < points; ++i)
        t[i] = (double(i) + 0.5) / double(points);
    return t;
}

template <class F> double timedRun(const std::vector<double>& t, F&& f, double& checksum)
{
    double sum = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (double x : t)
        sum += f(x);
    const double ms = benchMsSince(t0);
    checksum = sum;
    return ms;
}

struct Side {
    std::vector<double> ms;
    double checksum = 0;
};

void print(const char* what, const Side& ours, const Side& hand, std::size_t points, bool baselineOnly)
{
    const double h = benchMedian(hand.ms);
    std::printf("%-11s hand-written %8.2f ms  %7.1f ns/point", what, h, h * 1e6 / double(points));
    if (!baselineOnly) {
        const double o = benchMedian(ours.ms);
        std::printf("   ours %8.2f ms  %7.1f ns/point   ratio %.2f   (checksums %.6g / %.6g)", o,
                    o * 1e6 / double(points), o / h, ours.checksum, hand.checksum);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const auto points = std::size_t(std::max(1.0, args.number(0, 1e6)));
    const int rounds = std::max(1, int(args.number(1, 5)));
    if (args.baselineOnly)
        std::printf("hand-written loops alone: %s --baseline\n", argv[0]);
    std::printf("%zu points a run, %d rounds alternating, medians\n", points, rounds);
    const std::vector<double> t = times(points);

    // Mixed segment kinds.
    auto curve = mixedCurve();
    const std::vector<Node>& nodes = mixedNodes();
    // Expression segment: the curve's node and the same compiled expression used directly.
    auto exprCurve = PLWaveform::create();
    auto exprNode = exprCurve->addNodeAtPoint(QPointF(0.1, 0.3), PLWaveformNode::kExpression);
    exprNode->setExprString(kExpression);
    if (!exprNode->exprError().isNull()) {
        std::printf("expression refused: %s\n", qPrintable(exprNode->exprError()));
        return 1;
    }
    auto raw = ExprtkExpression::createWithString(PLValExpression::exprtkTextForString(kExpression));
    const QStringList names = raw->dependentVariables().value_or(QStringList());
    const qsizetype iTime = names.indexOf(QStringLiteral("TIME"));
    const qsizetype iX = names.indexOf(QStringLiteral("X"));
    const qsizetype iY = names.indexOf(QStringLiteral("Y"));
    const auto handExpr = [&](double x) {
        raw->setDependentVariable(iTime, x);
        raw->setDependentVariable(iX, 0.1);
        raw->setDependentVariable(iY, 0.3);
        double r = 0;
        return raw->ExprtkExpression::evaluateTo(&r) ? r : 0.5;
    };

    Side mixedOurs, mixedHand, exprOurs, exprHand, batchOurs, batchHand;
    std::vector<double> batchValues(points);
    // Many points in one call (what drawing uses): ours pins once; the sum is taken the same way.
    const auto batchRun = [&](Side& side) {
        const auto t0 = std::chrono::steady_clock::now();
        curve->evaluateAtTimes(t.data(), batchValues.data(), points, false);
        double sum = 0;
        for (double v : batchValues)
            sum += v;
        side.ms.push_back(benchMsSince(t0));
        side.checksum = sum;
    };
    const auto batchHandRun = [&](Side& side) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < points; ++i)
            batchValues[i] = handEvaluate(nodes, t[i]);
        double sum = 0;
        for (double v : batchValues)
            sum += v;
        side.ms.push_back(benchMsSince(t0));
        side.checksum = sum;
    };
    for (int r = 0; r < rounds; ++r) {
        // Which side goes first alternates by round, so that neither always finds the caches warm.
        const auto pair = [&](Side& hand, Side& ours, auto handSide, auto oursSide) {
            if (r % 2 == 0)
                hand.ms.push_back(timedRun(t, handSide, hand.checksum));
            if (!args.baselineOnly)
                ours.ms.push_back(timedRun(t, oursSide, ours.checksum));
            if (r % 2 != 0)
                hand.ms.push_back(timedRun(t, handSide, hand.checksum));
        };
        pair(mixedHand, mixedOurs, [&](double x) { return handEvaluate(nodes, x); },
             [&](double x) { return curve->evaluateAtTime(x); });
        pair(exprHand, exprOurs, handExpr, [&](double x) { return exprCurve->evaluateAtTime(x); });
        if (r % 2 == 0)
            batchHandRun(batchHand);
        if (!args.baselineOnly)
            batchRun(batchOurs);
        if (r % 2 != 0)
            batchHandRun(batchHand);
    }
    print("mixed", mixedOurs, mixedHand, points, args.baselineOnly);
    print("expression", exprOurs, exprHand, points, args.baselineOnly);
    print("batch", batchOurs, batchHand, points, args.baselineOnly);
    if (args.baselineOnly)
        return 0;
    const double r1 = benchMedian(mixedOurs.ms) / benchMedian(mixedHand.ms);
    const double r2 = benchMedian(exprOurs.ms) / benchMedian(exprHand.ms);
    benchPrintRatio(std::sqrt(r1 * r2), "ours / hand-written: geometric mean of mixed and expression");
    return 0;
}
