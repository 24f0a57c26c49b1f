#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::shared_ptr<PLWaveform> curveOf(std::initializer_list<std::pair<QPointF, qint64>> nodes)
{
    auto curve = PLWaveform::create();
    for (const auto& [p, kind] : nodes)
        curve->addNodeAtPoint(p, kind);
    curve->sortPointsArray();
    return curve;
}

PLWaveform::NodePtr nodeAt(const std::shared_ptr<PLWaveform>& curve, qsizetype i)
{
    return curve->pointsArray().lockObjectAtIndex(i);
}

// The cubic Bezier of a segment from P0 to P3 with handles P1 and P2, solved for x = t by a fine
// search (independent of the node's own bisection).
double bezierReference(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t)
{
    const auto at = [&](double s, auto get) {
        const double u = 1 - s;
        return u * u * u * get(p0) + 3 * u * u * s * get(p1) + 3 * u * s * s * get(p2) + s * s * s * get(p3);
    };
    const auto gx = [](QPointF p) { return p.x(); };
    const auto gy = [](QPointF p) { return p.y(); };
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
    auto curve = curveOf({{{0, 0}, PLWaveformNode::kRamp}, {{1, 0}, PLWaveformNode::kLine}});
    auto node = nodeAt(curve, 0);
    node->setUseControlPoint(true);
    EXPECT_EQ(node->controlPoint(), QPointF(0.1, 0.1));
    node->setControlPoint({0.25, 0.5});
    // Period 0.25 in curve time, swing 0.5.
    EXPECT_NEAR(curve->evaluateAtTime(0.125), 0.25, 1e-12);
    EXPECT_NEAR(curve->evaluateAtTime(0.375), 0.25, 1e-12);
    // An offset below 0.0001 (or negative) runs a thousand periods over the segment.
    node->setControlPoint({-1, 1});
    EXPECT_NEAR(curve->evaluateAtTime(0.0005), 0.5, 1e-9);
    node->setUseControlPoint(true);
    EXPECT_EQ(node->controlPoint(), QPointF(-1, 1)) << "turning it on again keeps the offset";
}

TEST(PLWaveformNode, BezierMatchesTheCubicByBisection)
{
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
        const QPointF p2 = c.nextUses ? QPointF(std::max(p1.x(), p3.x() - c.nextCp.x()), p3.y() - c.nextCp.y()) : p1;
        for (double t : {0.1, 0.35, 0.5, 0.8, 0.95})
            EXPECT_NEAR(curve->evaluateAtTime(t), bezierReference(p0, p1, p2, p3, t), 2e-4) << c.what << " t " << t;
    }
}

TEST(PLWaveform, EvaluationPicksTheSegment)
{
    auto empty = PLWaveform::create();
    EXPECT_EQ(empty->evaluateAtTime(0.5), 0.0);

    auto curve = curveOf({{{0.2, 0.2}, PLWaveformNode::kLine}, {{0.6, 0.6}, PLWaveformNode::kLine}});
    EXPECT_NEAR(curve->evaluateAtTime(0.1), 0.2, 1e-12) << "before the first node, a line holds";
    EXPECT_NEAR(curve->evaluateAtTime(0.4), 0.4, 1e-12);
    EXPECT_NEAR(curve->evaluateAtTime(0.9), 0.6, 1e-12) << "after the last node it runs flat";
    EXPECT_EQ(curve->evaluateAtTime(std::numeric_limits<double>::quiet_NaN()), 0.0);

    // Equal x: the later node in the list starts the segment.
    auto twins = curveOf({{{0, 0}, PLWaveformNode::kLine}, {{0.5, 0.2}, PLWaveformNode::kLine},
                          {{0.5, 0.8}, PLWaveformNode::kLine}, {{1, 0.8}, PLWaveformNode::kLine}});
    EXPECT_NEAR(twins->evaluateAtTime(0.5), 0.8, 1e-12);
    EXPECT_NEAR(twins->evaluateAtTime(0.25), 0.1, 1e-12);
}

TEST(PLWaveform, AnEditShowsAtTheNextEvaluation)
{
    auto curve = curveOf({{{0, 0.25}, PLWaveformNode::kLine}});
    EXPECT_EQ(curve->evaluateAtTime(0.5), 0.25);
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
    EXPECT_EQ(drawn, nodeAt(random, 0)->lookupValueAtIndex(120));
    EXPECT_EQ(random->evaluateAtTime(0.3), first);
}

}  // namespace
