/*
 * Checks a curve of typed nodes against values worked out inside the tests, covering evaluation,
 * editing, snapshots, conversion of older forms and use from several threads. A typical test
 * builds a curve with curveOf, changes its nodes through the pointers nodeAt returns, and compares
 * evaluateAtTime with a formula or constant. A curve remembers its last time and value, so tests
 * repeat a time to exercise that cache and vary the time to get past it. In the tests that edit
 * during reads, reader threads count bad values in atomics while the main thread edits, and the
 * counts are judged after the join.
 */
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformExpression.h"
#include "plugins/timing/models/PLWaveformReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <limits>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Adds the nodes in the order given and then sorts them, so an index passed to nodeAt later counts
// by rising x, not by position in the initializer list. Tests that need an unsorted curve build it
// by hand instead.
std::shared_ptr<PLWaveform> curveOf(std::initializer_list<std::pair<QPointF, qint64>> nodes)
{
    auto curve = PLWaveform::create();
    for (const auto& [p, kind] : nodes)
        curve->addNodeAtPoint(p, kind);
    curve->sortPointsArray();
    return curve;
}

// Returns the curve's own node rather than a copy: a setter called on the result changes what the
// curve evaluates next.
PLWaveform::NodePtr nodeAt(const std::shared_ptr<PLWaveform>& curve, qsizetype i)
{
    return curve->pointsArray().lockObjectAtIndex(i);
}

// The cubic Bezier of a segment from P0 to P3 with handles P1 and P2, solved for x = t by a fine
// search (independent of the node's own bisection).
double bezierReference(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t)
{
    // Bernstein form of the cubic for one coordinate; get picks x or y, so the search on x and the
    // final reading of y share the same weights.
    const auto at = [&](double s, auto get) {
        const double u = 1 - s;
        return u * u * u * get(p0) + 3 * u * u * s * get(p1) + 3 * u * s * s * get(p2) + s * s * s * get(p3);
    };
    const auto gx = [](QPointF p) { return p.x(); };
    const auto gy = [](QPointF p) { return p.y(); };
    // Halving works because x rises with s for the handles used here. Sixty halvings shrink the
    // interval below 1e-18, finer than a double can resolve near 1, so the reference adds
    // practically no error of its own.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (at(mid, gx) < t ? lo : hi) = mid;
    }
    return at(0.5 * (lo + hi), gy);
}

TEST(PLWaveformNode, SegmentKindsFollowTheirFormulas)
{
    struct Case {
        const char* what;
        qint64 kind;
        QPointF point;
        double t;
        double expected;
    };
    // A lone periodic node has a period of 1, whatever its x: the sine at x 0.5 read at t 0.25
    // gives u = -0.25 and the value 0, not the u = -0.5 that the 0.5 left up to x = 1 would give.
    // The swing follows y, so a sine at y 0.2 has amplitude 0.5 * (1 - 2 * 0.3) = 0.2 and runs
    // from 0 to 0.4.
    const Case cases[] = {
        {"sine at a quarter", PLWaveformNode::kSine, {0, 0.5}, 0.25, 1.0},
        {"sine at 0.1", PLWaveformNode::kSine, {0, 0.5}, 0.1, 0.5 + 0.5 * std::sin(kTwoPi * 0.1)},
        {"sine before its node runs backwards", PLWaveformNode::kSine, {0.5, 0.5}, 0.25, 0.5 + 0.5 * std::sin(kTwoPi * -0.25)},
        {"sine centred low stays inside 0..1", PLWaveformNode::kSine, {0, 0.2}, 0.25, 0.2 + 0.5 * 0.4},
        {"cosine starts at its node", PLWaveformNode::kCosine, {0, 1}, 0.0, 1.0},
        {"cosine is 0 half way", PLWaveformNode::kCosine, {0, 1}, 0.5, 0.0},
        {"ramp rises", PLWaveformNode::kRamp, {0, 0}, 0.3, 0.3},
        {"ramp wraps at the end", PLWaveformNode::kRamp, {0, 0}, 1.0, 0.0},
        {"square low to half way inclusive", PLWaveformNode::kSquare, {0, 0}, 0.5, 0.0},
        {"square high after", PLWaveformNode::kSquare, {0, 0}, 0.51, 1.0},
        {"square low again at 1", PLWaveformNode::kSquare, {0, 0}, 1.0, 0.0},
        {"triangle rises", PLWaveformNode::kTriangle, {0, 0}, 0.25, 0.5},
        {"triangle top", PLWaveformNode::kTriangle, {0, 0}, 0.5, 1.0},
        {"triangle falls", PLWaveformNode::kTriangle, {0, 0}, 0.75, 0.5},
        {"hold", PLWaveformNode::kHold, {0, 0.3}, 0.7, 0.3},
        {"line alone is flat", PLWaveformNode::kLine, {0.4, 0.6}, 0.9, 0.6},
        {"line alone holds before", PLWaveformNode::kLine, {0.4, 0.6}, 0.1, 0.6},
        {"expression default is t", PLWaveformNode::kExpression, {0, 0}, 0.37, 0.37},
        {"unknown kind", 42, {0, 0}, 0.37, 0.5},
    };
    for (const Case& c : cases) {
        auto curve = curveOf({{c.point, c.kind}});
        EXPECT_NEAR(curve->evaluateAtTime(c.t), c.expected, 1e-12) << c.what;
    }
}

TEST(PLWaveformNode, ControlPointSetsPeriodAndSwing)
{
    // The second node ends the ramp's segment at x = 1, which makes the segment one unit wide.
    // Only the first node's kind shapes the values read below.
    auto curve = curveOf({{{0, 0}, PLWaveformNode::kRamp}, {{1, 0}, PLWaveformNode::kLine}});
    auto node = nodeAt(curve, 0);
    node->setUseControlPoint(true);
    // Turning the control point on for the first time supplies the offset (0.1, 0.1). The last
    // check of this test shows that an offset set later is not overwritten by this default.
    EXPECT_EQ(node->controlPoint(), QPointF(0.1, 0.1));
    node->setControlPoint({0.25, 0.5});
    // Period 0.25 in curve time, swing 0.5.
    EXPECT_NEAR(curve->evaluateAtTime(0.125), 0.25, 1e-12);
    // 0.375 is one and a half periods of 0.25, so the ramp is half way up again: 0.5 * 0.5 = 0.25,
    // the same value as at 0.125.
    EXPECT_NEAR(curve->evaluateAtTime(0.375), 0.25, 1e-12);
    // An offset below 0.0001 (or negative) runs a thousand periods over the segment.
    node->setControlPoint({-1, 1});
    // With a thousand periods over a width of 1, one period is 0.001 and 0.0005 lies half way
    // through it, giving 0.5 of the swing of 1. Dividing by so short a period magnifies rounding,
    // hence the looser tolerance.
    EXPECT_NEAR(curve->evaluateAtTime(0.0005), 0.5, 1e-9);
    node->setUseControlPoint(true);
    EXPECT_EQ(node->controlPoint(), QPointF(-1, 1)) << "turning it on again keeps the offset";
}

TEST(PLWaveformNode, BezierMatchesTheCubicByBisection)
{
    // The offsets are relative to their own node. The first node's is added to its position, while
    // the second node's is mirrored, that is subtracted, to form the handle that leads into it.
    struct Case {
        const char* what;
        QPointF cp;        // first node's offset
        bool nextUses;
        QPointF nextCp;    // second node's offset
    };
    const Case cases[] = {
        {"next without control point uses the handle twice", {0.3, 0.4}, false, {}},
        {"next's handle mirrored", {0.2, 0.5}, true, {0.3, -0.2}},
        {"mirrored handle left of the first is raised", {0.7, 0.1}, true, {0.9, 0.1}},
    };
    for (const Case& c : cases) {
        // A new pair of nodes for each case keeps control points set by one case out of the next.
        auto curve = curveOf({{{0, 0}, PLWaveformNode::kLine}, {{1, 1}, PLWaveformNode::kLine}});
        auto a = nodeAt(curve, 0);
        auto b = nodeAt(curve, 1);
        a->setUseControlPoint(true);
        a->setControlPoint(c.cp);
        if (c.nextUses) {
            b->setUseControlPoint(true);
            b->setControlPoint(c.nextCp);
        }
        const QPointF p0(0, 0), p3(1, 1);
        const QPointF p1 = p0 + c.cp;
        // Second case: 1 - 0.3 and 1 + 0.2 give the handle (0.7, 1.2). Third case: 1 - 0.9 = 0.1
        // lies left of the first handle's 0.7, so x becomes 0.7 while y stays 0.9. Without this
        // limit x could run backwards along the segment and one t could match several points.
        const QPointF p2 = c.nextUses ? QPointF(std::max(p1.x(), p3.x() - c.nextCp.x()), p3.y() - c.nextCp.y()) : p1;
        // Both sides are results of a numeric search, so the tolerance is 2e-4 rather than the
        // 1e-12 used for kinds with a closed formula.
        for (double t : {0.1, 0.35, 0.5, 0.8, 0.95})
            EXPECT_NEAR(curve->evaluateAtTime(t), bezierReference(p0, p1, p2, p3, t), 2e-4) << c.what << " t " << t;
    }
}

TEST(PLWaveform, EvaluationPicksTheSegment)
{
    auto empty = PLWaveform::create();
    // With no nodes there is no segment to evaluate, and the result is exactly 0; a NaN time gives
    // the same answer even on a curve with nodes, as checked further down.
    EXPECT_EQ(empty->evaluateAtTime(0.5), 0.0);

    auto curve = curveOf({{{0.2, 0.2}, PLWaveformNode::kLine}, {{0.6, 0.6}, PLWaveformNode::kLine}});
    EXPECT_NEAR(curve->evaluateAtTime(0.1), 0.2, 1e-12) << "before the first node, a line holds";
    EXPECT_NEAR(curve->evaluateAtTime(0.4), 0.4, 1e-12);
    EXPECT_NEAR(curve->evaluateAtTime(0.9), 0.6, 1e-12) << "after the last node it runs flat";
    EXPECT_EQ(curve->evaluateAtTime(std::numeric_limits<double>::quiet_NaN()), 0.0);

    // Equal x: the later node in the list starts the segment.
    auto twins = curveOf({{{0, 0}, PLWaveformNode::kLine}, {{0.5, 0.2}, PLWaveformNode::kLine},
                          {{0.5, 0.8}, PLWaveformNode::kLine}, {{1, 0.8}, PLWaveformNode::kLine}});
    // At exactly 0.5 both twins qualify. The second one starts a flat segment at 0.8, whereas
    // choosing the first would give 0.2. Half way to the first twin the line from 0 to 0.2 still
    // applies, giving 0.1.
    EXPECT_NEAR(twins->evaluateAtTime(0.5), 0.8, 1e-12);
    EXPECT_NEAR(twins->evaluateAtTime(0.25), 0.1, 1e-12);
}

TEST(PLWaveform, ManyPointsAtOnceGiveWhatSinglePointsGive)
{
    // Every kind but random (fresh values per evaluation live), live and preview, before the
    // first node, between and after the last, and NaN; then an empty and a deleted curve.
    auto curve = curveOf({{{0.1, 0.2}, PLWaveformNode::kLine}, {{0.2, 0.6}, PLWaveformNode::kHold},
                          {{0.3, 0.4}, PLWaveformNode::kRamp}, {{0.4, 0.5}, PLWaveformNode::kSine},
                          {{0.5, 0.9}, PLWaveformNode::kCosine}, {{0.6, 0.3}, PLWaveformNode::kSquare},
                          {{0.7, 0.1}, PLWaveformNode::kTriangle}, {{0.8, 0.2}, PLWaveformNode::kExpression},
                          {{0.9, 0.7}, PLWaveformNode::kLine}});
    // With its control point on, the first line segment goes through the Bezier path, so the batch
    // comparison covers that path as well as the straight line at the end.
    nodeAt(curve, 0)->setUseControlPoint(true);
    std::vector<double> times;
    for (int i = 0; i <= 1000; ++i)
        times.push_back(i / 1000.0);
    // The NaN goes last so that the check of lastEvalTime below can leave it out by passing one
    // time fewer.
    times.push_back(std::numeric_limits<double>::quiet_NaN());
    const auto empty = PLWaveform::create();
    const auto deleted = curveOf({{{0, 0.5}, PLWaveformNode::kLine}});
    deleted->prepareToBeDeleted();
    for (const auto& c : {curve, empty, deleted})
        for (const bool preview : {false, true}) {
            // Prefilled with -1, a value outside what these nodes give, so an entry that the batch
            // call skips shows up as a mismatch.
            std::vector<double> values(times.size(), -1.0);
            c->evaluateAtTimes(times.data(), values.data(), times.size(), preview);
            // The comparison is exact: the batch and the single call must agree to the last bit. A
            // NaN from both would fail as well, since NaN does not equal itself.
            for (std::size_t i = 0; i < times.size(); ++i)
                ASSERT_EQ(values[i], c->evaluateAtTime(times[i], preview)) << "t " << times[i] << " preview " << preview;
        }
    auto fresh = curveOf({{{0, 0.25}, PLWaveformNode::kHold}});
    std::vector<double> values(times.size());
    // A batch leaves its last point as the curve's last evaluation, here time 1.0 with the held
    // value 0.25. A new curve is used because the comparisons above have already set these fields
    // on the others.
    fresh->evaluateAtTimes(times.data(), values.data(), times.size() - 1, false);
    EXPECT_EQ(fresh->lastEvalTime(), 1.0);
    EXPECT_EQ(fresh->lastEvalValue(), 0.25);
}

TEST(PLWaveform, APeriodicSegmentOfNoWidthRunsOverAThousandth)
{
    // Before a first node whose next one shares its x, the segment has no width: it is given
    // 0.001, so the value is the kind's formula at u = (t - x) / 0.001, never NaN.
    struct Case {
        const char* what;
        qint64 kind;
        double (*expected)(double u);
    };
    // Being constexpr, y can be read inside lambdas that capture nothing, and only such lambdas
    // convert to the plain function pointer stored in Case. A captured or run-time y would not
    // compile here.
    constexpr double y = 0.2;
    const Case cases[] = {
        {"ramp", PLWaveformNode::kRamp, [](double u) { return y + (u - std::floor(u)) * (1 - 2 * y); }},
        {"sine", PLWaveformNode::kSine, [](double u) { return y + 0.5 * (1 - 2 * std::abs(y - 0.5)) * std::sin(kTwoPi * u); }},
        {"cosine", PLWaveformNode::kCosine,
         [](double u) { return y + (std::cos(kTwoPi * u + M_PI) + 1) * (2 * y - 1) * -0.5; }},
        {"square", PLWaveformNode::kSquare,
         [](double u) { return u - std::floor(u) > 0.5 ? y + (1 - 2 * y) : y; }},
        {"triangle", PLWaveformNode::kTriangle, [](double u) {
             const double f = u - std::floor(u);
             return f > 0.5 ? y + (1 - 2 * y) * (2 - 2 * f) : y + (1 - 2 * y) * 2 * f;
         }},
    };
    // These times lie before the node at 0.5, so u is zero or negative and the fraction must come
    // from floor, not truncation. For 0.2504, u = -249.6, floor is -250 and the fraction 0.4, so
    // the ramp gives 0.2 + 0.4 * 0.6 = 0.44. For 0.2507 the fraction is 0.7, which takes the
    // square and the triangle into their second half.
    const std::vector<double> times = {0.2504, 0.2507, 0.4999, 0.0};
    for (const Case& c : cases) {
        // Left unsorted on purpose: the periodic node stays first.
        auto curve = PLWaveform::create();
        curve->addNodeAtPoint({0.5, y}, c.kind);
        curve->addNodeAtPoint({0.5, 0.8}, PLWaveformNode::kLine);
        std::vector<double> values(times.size());
        curve->evaluateAtTimes(times.data(), values.data(), times.size(), false);
        for (std::size_t i = 0; i < times.size(); ++i) {
            const double v = curve->evaluateAtTime(times[i]);
            // The division by 0.001 enlarges the rounding of t - x a thousandfold, so the formula
            // is matched to 1e-9. The batch result must still equal the single one exactly.
            EXPECT_NEAR(v, c.expected((times[i] - 0.5) / 0.001), 1e-9) << c.what << " t " << times[i];
            EXPECT_EQ(values[i], v) << c.what << " t " << times[i];
        }
    }
}

TEST(PLWaveform, ThreadsBeyondThePoolOfReadersStillEvaluate)
{
    // Every record held by a parked thread: one more thread evaluates through the shared spare,
    // and gets the curve's values, its random segment holding still at a repeated time.
    auto curve = curveOf({{{0, 0}, PLWaveformNode::kLine}, {{0.5, 0.5}, PLWaveformNode::kRandom}, {{1, 1}, PLWaveformNode::kLine}});
    std::atomic<int> parked{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> holders;
    // One evaluation makes a thread take a record. Each holder then spins instead of ending, which
    // keeps its record taken while the extra thread runs.
    for (int i = 0; i < PLWaveformReaders::kRecords; ++i)
        holders.emplace_back([&] {
            curve->evaluateAtTime(0.1);
            parked.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
        });
    // Waiting for every holder to have evaluated matters: started earlier, the extra thread could
    // still find a free record and the shared spare would go untested.
    while (parked.load() < PLWaveformReaders::kRecords)
        std::this_thread::yield();
    // Joined before go is set, so the pool stays full for this thread's whole life.
    std::thread([&] {
        // A failing ASSERT returns from this lambda alone, not from the test, so go is still set
        // below and the holders can end and be joined.
        ASSERT_EQ(PLWaveformReaders::ownRecord(), nullptr);
        EXPECT_NEAR(curve->evaluateAtTime(0.25), 0.25, 1e-12);
        EXPECT_EQ(curve->lastEvalTime(), 0.25);
        // A random segment has no fixed expected value, so the checks are its range and that
        // asking again for the same time returns the identical number.
        const double random = curve->evaluateAtTime(0.75);
        EXPECT_GE(random, 0.0);
        EXPECT_LE(random, 1.0);
        EXPECT_EQ(curve->evaluateAtTime(0.75), random);
        EXPECT_EQ(PLWaveformReaders::ownRecord(), nullptr) << "the spare is given back, not kept";
    }).join();
    go.store(true);
    for (std::thread& t : holders)
        t.join();
}

TEST(PLWaveform, AnEditShowsAtTheNextEvaluation)
{
    auto curve = curveOf({{{0, 0.25}, PLWaveformNode::kLine}});
    EXPECT_EQ(curve->evaluateAtTime(0.5), 0.25);
    // The time stays 0.5 on both sides of the edit, so a value kept in the cache across the edit
    // would come back as 0.25 and fail.
    nodeAt(curve, 0)->setPoint({0, 0.75});
    EXPECT_EQ(curve->evaluateAtTime(0.5), 0.75);
    EXPECT_EQ(curve->lastEvalTime(), 0.5);
    EXPECT_EQ(curve->lastEvalValue(), 0.75);

    // The same time twice without an edit is the cached value: a live random segment holds.
    auto random = curveOf({{{0, 0}, PLWaveformNode::kRandom}});
    const double first = random->evaluateAtTime(0.3);
    EXPECT_EQ(random->evaluateAtTime(0.3), first);
    // Live and preview are cached apart: drawing never hands its table value to the tick.
    const double drawn = random->evaluateAtTime(0.3, true);
    // Drawing takes a random segment from the node's lookup table; time 0.3 reads entry 120. A
    // live evaluation draws a fresh number instead, which is why the two results need separate
    // caches.
    EXPECT_EQ(drawn, nodeAt(random, 0)->lookupValueAtIndex(120));
    EXPECT_EQ(random->evaluateAtTime(0.3), first);

    // A held random value lasts only until the next edit: drawn from the table, a segment with a
    // handle moves with its node.
    auto handled = curveOf({{{0, 0.25}, PLWaveformNode::kRandom}});
    nodeAt(handled, 0)->setUseControlPoint(true);
    nodeAt(handled, 0)->setControlPoint(QPointF(0.4, 0.5));
    const double before = handled->evaluateAtTime(0.3, true);
    EXPECT_EQ(handled->evaluateAtTime(0.3, true), before);
    nodeAt(handled, 0)->setPoint({0, 0.5});
    // Only the node's y changed, by 0.25. The table entry and the control point stayed the same,
    // so the drawn value must shift by exactly that amount.
    EXPECT_NEAR(handled->evaluateAtTime(0.3, true), before + 0.25, 1e-12);
}

TEST(PLWaveform, DefaultsPerKind)
{
    struct Case {
        qint64 kind;
        QList<QPointF> points;
        bool autospace;
    };
    // Nine nodes from (0, 0) to (1, 1) in steps of 1/8, the default for kind 1 and the one row
    // below that turns autospace on.
    QList<QPointF> diagonal;
    for (int j = 0; j <= 8; ++j)
        diagonal.append(QPointF(j / 8.0, j / 8.0));
    const Case cases[] = {
        {0, {{0, 0}, {0.5, 0.75}, {1, 1}}, false},
        {1, diagonal, true},
        {2, {{0, 0}}, false},
        {3, {{0, 0.5}}, false},
        {4, {{0, 1}}, false},
        {5, {{0, 0}}, false},
        {6, {{0, 0}}, false},
        {7, {{0, 0}}, false},
        {8, {{0, 0}}, false},
    };
    for (const Case& c : cases) {
        auto curve = PLWaveform::create();
        curve->setLocked(true);  // a reset still fills a locked curve
        curve->resetToDefaultForType(c.kind);
        const auto nodes = curve->pointsArray().lockCreateArrayCopy();
        // Fatal on purpose: the loop below indexes the expected points by the curve's node count,
        // so a mismatch must stop here before it reads past the end of the list.
        ASSERT_EQ(nodes.size(), c.points.size()) << c.kind;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->point(), c.points[i]) << c.kind;
            EXPECT_EQ(nodes[i]->waveformType(), c.kind);
        }
        EXPECT_EQ(curve->autospace(), c.autospace) << c.kind;
        EXPECT_EQ(curve->defaultNodeType(), c.kind);
        EXPECT_TRUE(curve->curvePointsNeedsRefresh());
    }
    // An unknown kind empties the curve and leaves autospace as it was.
    auto curve = PLWaveform::create();
    // Kind 1 first switches autospace on and fills nine nodes. Without it, the checks after kind
    // 99 could not tell an emptied curve with autospace kept from one that had neither to begin
    // with.
    curve->resetToDefaultForType(1);
    curve->resetToDefaultForType(99);
    EXPECT_EQ(curve->pointsArray().lockCount(), 0);
    EXPECT_TRUE(curve->autospace());

    auto fresh = PLWaveform::create();
    EXPECT_TRUE(fresh->visible());
    EXPECT_FALSE(fresh->autospace() || fresh->locked() || fresh->inspected() || fresh->recording() || fresh->useGLDrawing());
    // Before the first evaluation or recording both times are -1, outside the 0..1 that the curve
    // covers.
    EXPECT_EQ(fresh->lastEvalTime(), -1.0);
    EXPECT_EQ(fresh->recordTime(), -1.0);
    EXPECT_TRUE(fresh->wavePath().isNull());
}

TEST(PLWaveform, SortLimitsControlPointsAndAutospaceRespaces)
{
    auto curve = curveOf({{{0.8, 0}, 0}, {{0.2, 0}, 0}, {{0.5, 0}, 0}});
    // The array is copied but the nodes are shared, so the setters below act on the curve and the
    // pointers stay usable after the next sort.
    const auto nodes = curve->pointsArray().lockCreateArrayCopy();
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[0]->x(), 0.2);
    EXPECT_EQ(nodes[2]->x(), 0.8);
    for (const auto& n : nodes)
        n->setUseControlPoint(true);
    nodes[0]->setControlPoint({0.9, 0.2});   // beyond the next node
    nodes[1]->setControlPoint({-0.2, 0.1});  // below 0
    nodes[2]->setControlPoint({0.7, 0.3});   // the last is not limited
    // setControlPoint stores offsets as given; limiting happens in the sort. The first node at 0.2
    // has its next at 0.5, so 0.9 is cut to the gap of 0.3, and the second's -0.2 is raised to 0.
    // The y offsets are left alone.
    curve->sortPointsArray();
    EXPECT_NEAR(nodes[0]->controlPoint().x(), 0.3, 1e-12);
    EXPECT_EQ(nodes[0]->controlPoint().y(), 0.2);
    EXPECT_EQ(nodes[1]->controlPoint().x(), 0.0);
    EXPECT_EQ(nodes[2]->controlPoint().x(), 0.7);

    // With autospace on, a node added anywhere ends last at x = 1 and the others at i/(n - 1).
    auto spaced = curveOf({{{0, 0.1}, 0}, {{0.9, 0.2}, 0}, {{0.95, 0.3}, 0}});
    spaced->setAutospace(true);
    // Although its x of 0.1 would sort it second, the new node stays at the end of the list and is
    // moved to x = 1. The y of 0.4 checked below identifies it; the four nodes end at 0, 1/3, 2/3
    // and 1.
    spaced->addNodeAtPoint({0.1, 0.4});
    const auto after = spaced->pointsArray().lockCreateArrayCopy();
    ASSERT_EQ(after.size(), 4);
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_NEAR(after[i]->x(), i / 3.0, 1e-12);
    EXPECT_EQ(after[3]->y(), 0.4);
}

TEST(PLWaveform, LockedCurveRefusesNodes)
{
    auto curve = curveOf({{{0, 0}, 0}, {{1, 1}, 0}});
    curve->setLocked(true);
    // A locked curve answers an add with a null pointer, so a caller must test the result before
    // using it. A removal is refused silently, and just the count shows it.
    EXPECT_EQ(curve->addNodeAtPoint({0.5, 0.5}), nullptr);
    curve->removeNodeAtIndex(0);
    EXPECT_EQ(curve->pointsArray().lockCount(), 2);
    curve->setLocked(false);
    // The pointer held here keeps the node alive after its removal, so its deleted flag can still
    // be read and it can still be looked up, which gives -1.
    auto node = nodeAt(curve, 0);
    curve->removeNode(node);
    EXPECT_EQ(curve->pointsArray().lockCount(), 1);
    EXPECT_TRUE(node->deleted());
    EXPECT_EQ(curve->indexOfNode(node), -1);
    curve->removeNodeAtIndex(5);  // outside the list: nothing
    EXPECT_EQ(curve->pointsArray().lockCount(), 1);
}

TEST(PLWaveform, SnapshotsRoundTripThroughFloats)
{
    auto curve = curveOf({{{0.1, 0.3}, PLWaveformNode::kSine}, {{0.7, 0.9}, PLWaveformNode::kExpression}});
    auto sine = nodeAt(curve, 0);
    sine->setUseControlPoint(true);
    sine->setControlPoint({0.2, 0.05});
    nodeAt(curve, 1)->setExprString(QStringLiteral("$Y - ($TIME - $X) * 0.5"));
    curve->setVisible(false);
    curve->setAutospace(true);
    const QVariantMap snap = curve->createSnapshot();

    auto copy = PLWaveform::create();
    copy->loadSnapshot(snap);
    // Equality can be exact because a float widened to a double narrows back to the same float:
    // values lose precision on the first save and not again on later ones.
    EXPECT_EQ(copy->createSnapshot(), snap) << "save, load, save gives the same snapshot";
    EXPECT_FALSE(copy->visible());
    EXPECT_TRUE(copy->autospace());
    const auto nodes = copy->pointsArray().lockCreateArrayCopy();
    ASSERT_EQ(nodes.size(), 2);
    // The double nearest to 0.1f. The original node held the double 0.1, so this shows that the
    // snapshot goes through single precision.
    EXPECT_EQ(nodes[0]->x(), 0.10000000149011612);
    EXPECT_EQ(nodes[0]->waveformType(), PLWaveformNode::kSine);
    EXPECT_TRUE(nodes[0]->useControlPoint());
    EXPECT_EQ(nodes[0]->controlPoint().x(), double(0.2f));
    EXPECT_EQ(nodes[1]->exprString(), QStringLiteral("$Y - ($TIME - $X) * 0.5"));
    // At 0.9 the expression is y - (0.9 - x) * 0.5 with x 0.7 and y 0.9, that is 0.8. Both were
    // rounded to floats on saving, hence the tolerance of 1e-6.
    EXPECT_NEAR(copy->evaluateAtTime(0.9), 0.9 - 0.2 * 0.5, 1e-6);

    // Bad values from disk keep what is set; entries that are not dictionaries are skipped.
    QVariantMap bad = snap;
    // Replaces the node list with one dictionary and one string. The NaN and the text leave the
    // new node's point at (0, 0), while its valid kind 2 is still taken, so one bad field does not
    // discard the rest of the entry.
    bad.insert(QStringLiteral("pointsArray"),
               QVariantList{QVariantMap{{"point.x", std::nan("")}, {"point.y", QStringLiteral("high")}, {"waveformType", 2}},
                            QStringLiteral("not a node")});
    copy->loadSnapshot(bad);
    const auto loaded = copy->pointsArray().lockCreateArrayCopy();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0]->point(), QPointF(0, 0));
    EXPECT_EQ(loaded[0]->waveformType(), PLWaveformNode::kRamp);
    EXPECT_TRUE(loaded[0]->exprString().isNull()) << "a snapshot without an expression leaves none";
}

TEST(PLWaveform, OldFormsConvert)
{
    // An empty dictionary still converts to a usable curve: two nodes, the first at x 0 and the
    // second at y 1, with visible on and autospace off.
    const QVariantMap plain = PLWaveform::_convertB7SplineDict({});
    const QVariantList nodes = plain.value("pointsArray").toList();
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0].toMap().value("point.x").toDouble(), 0.0);
    EXPECT_EQ(nodes[1].toMap().value("point.y").toDouble(), 1.0);
    EXPECT_EQ(plain.value("visible"), true);
    EXPECT_EQ(plain.value("autospace"), false);

    // Two entries become three nodes: one from each entry's cp0 and a last one from the final
    // entry's cp2. In x the whole part is dropped, 1.25 to 0.25 and 2.75 to 0.75, while y is
    // limited, 1.5 to 1.0.
    const QVariantMap spline = PLWaveform::_convertB7SplineDict(
        {{"splineSnapsArray",
          QVariantList{QVariantMap{{"cp0.x", 1.25}, {"cp0.y", 1.5}, {"useControlPoint", true}, {"cp1.x", 0.5}, {"cp1.y", 0.25}, {"cp2.x", 0.5}},
                       QVariantMap{{"cp0.x", 0.5}, {"cp0.y", 0.2}, {"cp2.x", 2.75}}}}});
    const QVariantList sn = spline.value("pointsArray").toList();
    ASSERT_EQ(sn.size(), 3);
    const QVariantMap a = sn[0].toMap();
    EXPECT_EQ(a.value("point.x").toDouble(), 0.25);
    EXPECT_EQ(a.value("point.y").toDouble(), 1.0);
    // Control points turn from absolute positions into offsets. The y offset is taken from the
    // limited y of 1.0, giving -0.75, not from the raw 1.5. The x distance of 0.25 is also halved,
    // to 0.125.
    EXPECT_EQ(a.value("controlPoint.y").toDouble(), 0.25 - 1.0);
    EXPECT_EQ(a.value("controlPoint.x").toDouble(), (0.5 - 0.25) * 0.5);
    // The second entry has no useControlPoint, so no offset is written for it at all, rather than
    // one of zero.
    EXPECT_FALSE(sn[1].toMap().contains("controlPoint.x"));
    const QVariantMap end = sn[2].toMap();
    EXPECT_EQ(end.value("point.x").toDouble(), 0.75);
    EXPECT_EQ(end.value("point.y").toDouble(), double(0.2f)) << "a missing cp2.y repeats the entry's y";

    struct Shape {
        qint64 kind;
        double y;
    };
    for (const Shape s : {Shape{3, 0.5}, Shape{4, 1.0}, Shape{2, 0.0}}) {
        const QVariantMap w = PLWaveform::_convertB7WaveformType(s.kind);
        const QVariantList one = w.value("pointsArray").toList();
        ASSERT_EQ(one.size(), 1);
        EXPECT_EQ(one[0].toMap().value("point.y").toDouble(), s.y);
        EXPECT_EQ(one[0].toMap().value("waveformType").toLongLong(), s.kind);
        // Loading the converted map proves that it is in the form loadSnapshot reads, not merely
        // that its keys look right.
        auto curve = PLWaveform::create();
        curve->loadSnapshot(w);
        EXPECT_EQ(nodeAt(curve, 0)->waveformType(), s.kind);
    }
}

TEST(PLWaveformNode, RefusedExpressionsShowTheirErrorAndGiveTheFallback)
{
    struct Case {
        const char* what;
        QString text;
    };
    // The long sum has 500 * 8 + 1 = 4001 characters and is well formed, so its size is what gets
    // it refused. The other rows each hold a construct, name or syntax that a curve may not use.
    const Case cases[] = {
        {"a loop", QStringLiteral("for (var i := 0; i < 1000000000; i += 1) { $TIME }")},
        {"a while loop", QStringLiteral("while (true) { 1 }")},
        {"a repeat loop", QStringLiteral("repeat 1 until (false)")},
        {"huge text", QStringLiteral("$TIME + ").repeated(500) + QStringLiteral("1")},
        {"a function nobody built in", QStringLiteral("myfunc($TIME)")},
        {"a vector", QStringLiteral("var v[1000000] := {0}; v[0]")},
        {"a string", QStringLiteral("'abc' + 1")},
        {"an unknown value", QStringLiteral("$TIME + $Q")},
        {"a text that does not parse", QStringLiteral("$TIME +")},
    };
    for (const Case& c : cases) {
        auto curve = curveOf({{{0, 0}, PLWaveformNode::kExpression}});
        auto node = nodeAt(curve, 0);
        // Sampled while the default expression is still in force, to show later that a refused
        // text does not overwrite the table used for drawing.
        const double before = node->lookupValueAtIndex(10);
        node->setExprString(c.text);
        EXPECT_EQ(node->exprString(), c.text) << c.what << ": the text is kept";
        EXPECT_FALSE(node->exprError().isEmpty()) << c.what;
        EXPECT_FALSE(PLWaveformExpression::errorForText(c.text).isNull()) << c.what;
        // The default expression would give 0.3 at this node and time, so getting the fallback
        // shows that a refused text also ends the use of the earlier expression for live values.
        EXPECT_EQ(curve->evaluateAtTime(0.3), PLWaveformNode::kExpressionFallback) << c.what;
        EXPECT_EQ(node->lookupValueAtIndex(10), before) << c.what << ": the drawing keeps its samples";
    }

    // What a curve may use: its values, built-in functions and constants, "$VAL" as no expression.
    auto curve = curveOf({{{0, 0.5}, PLWaveformNode::kExpression}});
    auto node = nodeAt(curve, 0);
    node->setExprString(QStringLiteral("$Y + 0.25 * sin(2 * pi * $TIME) * clamp(0, $TIME - $X, 1)"));
    EXPECT_TRUE(node->exprError().isNull()) << node->exprError().toStdString();
    // At 0.25 the sine is sin(pi / 2) = 1 and the clamp passes 0.25 through, so the sum is 0.5 +
    // 0.25 * 0.25 = 0.5625.
    EXPECT_NEAR(curve->evaluateAtTime(0.25), 0.5 + 0.25 * 0.25, 1e-12);
    // Accepting an expression refills the table. The integer division 399 / 4 gives 99, and entry
    // 99 stands for time 99 / 399, so the live evaluation uses that exact time and not 0.25.
    EXPECT_NEAR(node->lookupValueAtIndex(399 / 4), curve->evaluateAtTime(99.0 / 399.0), 1e-12);
    node->setExprString(QStringLiteral("$VAL"));
    EXPECT_TRUE(node->exprString().isNull());
    EXPECT_EQ(curve->evaluateAtTime(0.7), PLWaveformNode::kExpressionFallback);

    // Every change of kind brings the default expression back.
    node->setExprString(QStringLiteral("0.1"));
    // The node is already of this kind, yet the call still resets the text. Set the kind before
    // the expression, or the expression is lost.
    node->setWaveformType(PLWaveformNode::kExpression);
    EXPECT_EQ(node->exprString(), QString::fromLatin1(PLWaveformNode::kDefaultExpression));
    // The default is $TIME - $X + $Y, here 1.2: an expression's result is not limited to 0..1.
    EXPECT_NEAR(curve->evaluateAtTime(0.7), 0.7 - 0 + 0.5, 1e-12);
}

TEST(PLWaveformNode, ExpressionsNamingSomeOfTheirValuesGetEachOnEveryLane)
{
    // Each thread below takes a lane of its own; a value the text does not name goes nowhere.
    struct Case {
        const char* text;
        double expected;  // at $TIME 0.75 for a node at (0.125, 0.375)
    };
    // These inputs are sums of powers of two, as are the results, so no rounding occurs and the
    // comparison below can be exact.
    const Case cases[] = {
        {"$TIME", 0.75},          {"$X", 0.125},       {"$Y", 0.375},           {"0.25", 0.25},
        {"$TIME - $X", 0.625},    {"$Y - $X", 0.25},   {"$Y * 2 + $TIME", 1.5}, {"$X + $Y + $TIME", 1.25},
    };
    for (const Case& c : cases) {
        auto curve = curveOf({{{0.125, 0.375}, PLWaveformNode::kExpression}});
        nodeAt(curve, 0)->setExprString(QString::fromLatin1(c.text));
        ASSERT_TRUE(nodeAt(curve, 0)->exprError().isNull()) << c.text;
        // One slot more than there are lanes, so the threads outnumber them. The -1 marks a slot
        // that no thread filled.
        std::vector<double> got(PLWaveformExpression::kLanes + 1, -1.0);
        std::vector<std::thread> threads;
        // Each thread captures its own copy of i and writes one slot of its own, so no lock is
        // needed. The vector must not grow while they run, which is why the extra value is pushed
        // after the join.
        for (std::size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&, i] { got[i] = curve->evaluateAtTime(0.75); });
        for (auto& th : threads)
            th.join();
        got.push_back(curve->evaluateAtTime(0.75));
        for (const double v : got)
            EXPECT_EQ(v, c.expected) << c.text;
    }
}

TEST(PLWaveformNode, ExpressionLanesPassFromEndedThreadsToNewOnes)
{
    // Threads that evaluated and ended leave the lanes they took; later threads, and as many at
    // once as there are lanes, get the exact values (never the fallback: none of them waits).
    auto curve = curveOf({{{0, 0.25}, PLWaveformNode::kExpression}});
    nodeAt(curve, 0)->setExprString(QStringLiteral("2 * $TIME + $Y"));
    ASSERT_TRUE(nodeAt(curve, 0)->exprError().isNull());
    std::atomic<int> wrong{0};
    const auto evaluate = [&](int seed) {
        for (int i = 0; i < 2000; ++i) {
            // The seed shifts the times by an eighth of a step, so threads with neighbouring seeds
            // ask for different times and cannot answer one another from the cache: seed 1 starts
            // at 0.125 / 2000 and seed 2 at 0.25 / 2000.
            const double t = (i + seed * 0.125) / 2000.0;
            // Exact comparison holds because doubling adds no rounding and the one addition is
            // rounded the same way here and in the expression.
            if (curve->evaluateAtTime(t) != 2 * t + 0.25)
                wrong.fetch_add(1);
        }
    };
    // Each thread is joined before the next starts. With twice as many threads as lanes, lanes
    // that were not passed on would run out half way through.
    for (int round = 0; round < 2 * PLWaveformExpression::kLanes; ++round)
        std::thread(evaluate, round).join();
    std::vector<std::thread> together;
    for (int i = 0; i < PLWaveformExpression::kLanes; ++i)
        together.emplace_back(evaluate, i);
    for (auto& th : together)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PLWaveform, ManyNodeChangesPublishOnceAndWhole)
{
    // A snapshot load and a respacing change every node: a reader sees the curve before or after,
    // never one half-loaded (here: empty, 0, or with nodes not yet given their values).
    auto curve = curveOf({{{0, 0.5}, PLWaveformNode::kLine}, {{0.3, 0.5}, PLWaveformNode::kLine}, {{1, 0.5}, PLWaveformNode::kLine}});
    QVariantMap flat = curve->createSnapshot();
    QVariantList points = flat.value(QStringLiteral("pointsArray")).toList();
    for (int i = 0; i < 200; ++i) {
        // Each added node is a copy of the first with just x changed, so its y stays 0.5. As the
        // whole curve is flat at 0.5 before and after each change, any other value must come from
        // a state in between.
        QVariantMap p = points.first().toMap();
        p.insert(QStringLiteral("point.x"), double(float(i / 199.0)));
        points.append(p);
    }
    flat.insert(QStringLiteral("pointsArray"), points);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread tick([&] {
        // The times run through 997 steps of 0..1, and each pass is shifted by 1e-9, so i = 997
        // asks for 1e-9 rather than 0 again. A repeated time could be answered from the cache
        // without looking at the nodes.
        for (int i = 0; !stop.load(); ++i)
            if (curve->evaluateAtTime((i % 997) / 997.0 + 1e-9 * (i / 997)) != 0.5)
                wrong.fetch_add(1);
    });
    for (int round = 0; round < 100; ++round) {
        curve->loadSnapshot(flat);
        curve->autospaceNodes();
    }
    stop.store(true);
    tick.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PLWaveformNode, LookupTableBounds)
{
    auto curve = curveOf({{{0, 0.4}, PLWaveformNode::kRandom}});
    auto node = nodeAt(curve, 0);
    // A negative index gives the node's y, while an index past the end gives the last entry, 399.
    EXPECT_EQ(node->lookupValueAtIndex(-1), 0.4);
    EXPECT_EQ(node->lookupValueAtIndex(399), 0.0) << "entry 399 stays 0 until set";
    node->setLookupValueAtIndex(399, 0.7);
    EXPECT_EQ(node->lookupValueAtIndex(400), 0.7);
    EXPECT_EQ(node->lookupValueAtIndex(1000), 0.7);
    node->setLookupValueAtIndex(400, 0.1);  // ignored
    // Fills entries 0 to 398 and leaves 399 as it was, so the 0.7 set above survives.
    node->resetLookupTableToValue(0.25);
    EXPECT_EQ(node->lookupValueAtIndex(398), 0.25);
    EXPECT_EQ(node->lookupValueAtIndex(399), 0.7);
    // Drawing a random segment reads the table, so it holds still; an edit of the table shows.
    EXPECT_EQ(curve->evaluateAtTime(0.5, true), 0.25);
    // Time 0.5 reads entry 200. The same time was drawn just before, so seeing 0.9 also shows that
    // a change to the table drops the cached drawing value.
    node->setLookupValueAtIndex(200, 0.9);
    EXPECT_EQ(curve->evaluateAtTime(0.5, true), 0.9);
}

TEST(PLWaveform, DelegateHearsOfChanges)
{
    struct Counter : WaveformDelegateProtocol {
        int changes = 0;
        void waveformDidChange(PLWaveform*) override { ++changes; }
    };
    EXPECT_EQ(PLWaveform::createWithDelegate(nullptr), nullptr);
    // The test keeps its own pointer to the delegate so it can read the count while the curve
    // reports to it.
    auto counter = std::make_shared<Counter>();
    auto curve = PLWaveform::createWithDelegate(counter);
    ASSERT_TRUE(curve);
    EXPECT_FALSE(curve->curvePointsNeedsRefresh()) << "without a view the refresh only clears the flag";
    auto node = curve->addNodeAtPoint({0, 0});
    EXPECT_EQ(counter->changes, 1);
    node->setPoint({0.2, 0.2});
    node->setUseControlPoint(true);
    // Two setters, two calls: changes made directly on a node reach the delegate through the
    // curve, and they are not gathered into one.
    EXPECT_EQ(counter->changes, 3);
    curve->removeNode(node);
    EXPECT_EQ(counter->changes, 3) << "removal does not tell the delegate";
    curve->setInspected(true);
    EXPECT_EQ(counter->changes, 4);

    curve->addNodeAtPoint({0, 0.5});
    // Taken while the curve still holds a node at y 0.5, so loading it after the deletion would
    // give 0.5 if the curve came back to life.
    const QVariantMap snapshot = curve->createSnapshot();
    curve->prepareToBeDeleted();
    EXPECT_EQ(curve->evaluateAtTime(0.5), 0.0);
    EXPECT_EQ(curve->pointsArray().lockCount(), 0);
    // Nodes that reach a deleted curve later do not bring its values back.
    curve->addNodeAtPoint({0, 0.5});
    curve->loadSnapshot(snapshot);
    // 0.5 was already evaluated after the deletion, while 0.25 and 2.0 were not, so the loop
    // covers a time that may be cached as well as new ones, live and for drawing.
    for (const double t : {0.25, 0.5, 2.0})
        for (const bool preview : {false, true})
            EXPECT_EQ(curve->evaluateAtTime(t, preview), 0.0) << "t " << t << " preview " << preview;
}

TEST(PLWaveform, EvaluatingWhileEditingStaysInRange)
{
    // Every node lies in 0..1 and every kind used stays inside 0..1, so any value outside means a
    // torn read of the list or of a node.
    auto curve = curveOf({{{0, 0.2}, PLWaveformNode::kLine}, {{0.5, 0.5}, PLWaveformNode::kSine}, {{1, 0.8}, PLWaveformNode::kLine}});
    std::atomic<bool> stop{false};
    std::atomic<int> outside{0};
    std::thread tick([&] {
        for (int i = 0; !stop.load(); ++i) {
            // As each pass of 1000 steps adds 1e-7, times do not repeat and the values come from
            // the nodes rather than from the cache.
            const double v = curve->evaluateAtTime((i % 1000) / 1000.0 + 1e-7 * (i / 1000));
            // Written as a negated range so that NaN counts as outside; v < 0 || v > 1 would let
            // it through.
            if (!(v >= 0.0 && v <= 1.0))
                outside.fetch_add(1);
        }
    });
    const QVariantMap snap = curve->createSnapshot();
    for (int round = 0; round < 300; ++round) {
        // The triangle swings between y and 1 - y: flat at 0.5 when added, between 0.4 and 0.6
        // once moved. Values stay inside 0..1 in both states, even if a read falls between the two
        // edits.
        auto node = curve->addNodeAtPoint(QPointF((round % 10) / 10.0, 0.5), PLWaveformNode::kTriangle);
        curve->sortPointsArray();
        node->setPoint(QPointF(0.35, 0.4));
        curve->removeNode(node);
        // In six of the 300 rounds the whole node list is replaced too. The round's own node is
        // already removed by then, so its pointer is not used after the load.
        if (round % 50 == 0)
            curve->loadSnapshot(snap);
    }
    stop.store(true);
    tick.join();
    EXPECT_EQ(outside.load(), 0);
}

TEST(PLWaveform, AnEditDuringEvaluationShowsWholeAtTheNextEvaluation)
{
    // Edit g makes the value (g + 0.3)/1000, off the grid of the fallback 0.5: a reader that
    // has seen edit g done must get step g or a later one, from its own evaluation or from
    // another thread's cache; anything else is a stale or torn value. The fallback is right only
    // after an edit whose text the compile refused (its trial run timed on a busy machine).
    constexpr int kEdits = 200;
    const auto valueOf = [](int g) { return (g + 0.3) / 1000.0; };
    // Twelve significant digits carry the step into the text with far less error than the 1e-6 the
    // readers allow when they work the step back out.
    const auto textFor = [&](int g) { return QStringLiteral("$Y + %1").arg(valueOf(g), 0, 'g', 12); };
    auto curve = PLWaveform::create();
    auto node = curve->addNodeAtPoint(QPointF(0, 0), PLWaveformNode::kExpression);
    node->setExprString(textFor(0));
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> lastSeenAtFallback{-1};
    const auto read = [&] {
        for (int i = 0; !stop.load(); ++i) {
            // Must be read before evaluating. Read afterwards, it could name an edit finished in
            // the meantime and a correct older value would look stale. The acquire pairs with the
            // release store below, so a reader that sees g also sees what edit g wrote.
            const int seen = done.load(std::memory_order_acquire);
            // Only five times are used, so both readers keep meeting values that the other one, or
            // the editing thread, has cached.
            const double v = curve->evaluateAtTime(0.5 + (i % 5) * 1e-3);
            // Turns the value back into its edit number: 0.0123 gives 12.3 - 0.3 = 12. A result
            // that is not whole means a torn value, one below seen a stale one, and one above
            // kEdits a value that no edit produced.
            const double step = v * 1000.0 - 0.3;
            if (v == PLWaveformNode::kExpressionFallback) {
                int last = lastSeenAtFallback.load();
                // Raises the shared maximum. When the exchange fails, last is reloaded with the
                // current value, so the loop ends once this reader has stored its number or
                // another has stored one at least as high.
                while (seen > last && !lastSeenAtFallback.compare_exchange_weak(last, seen)) {
                }
            } else if (std::abs(step - std::round(step)) > 1e-6 || step < seen - 1e-6 || step > kEdits + 1e-6)
                wrong.fetch_add(1);
        }
    };
    // Edit 0 is set before the readers start and may be refused too. The -1 means no refusal so
    // far and matches the starting value of lastSeenAtFallback.
    int lastRefused = node->exprError().isNull() ? -1 : 0;
    std::thread a(read), b(read);
    for (int g = 1; g <= kEdits; ++g) {
        // The list changes beside it (published and freed while the readers read).
        curve->removeNode(curve->addNodeAtPoint(QPointF(0.9, 0.9)));
        node->setExprString(textFor(g));
        curve->sortPointsArray();
        // Asked after each edit, because whether a text compiles can depend on timing; the
        // expected value then follows what really happened to this edit.
        const bool refused = !node->exprError().isNull();
        lastRefused = refused ? g : lastRefused;
        EXPECT_NEAR(curve->evaluateAtTime(0.5), refused ? PLWaveformNode::kExpressionFallback : valueOf(g), 1e-12);
        // Published after the edit is complete and checked, so done does not promise a reader more
        // than the curve already shows.
        done.store(g, std::memory_order_release);
    }
    stop.store(true);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    // If edit 7 alone was refused, a reader may meet the fallback having seen 6, with edit 7 under
    // way, or 7, but not 8. With no refusal the bound is -1, so a single fallback fails the test.
    EXPECT_LE(lastSeenAtFallback.load(), lastRefused);
}

}  // namespace
