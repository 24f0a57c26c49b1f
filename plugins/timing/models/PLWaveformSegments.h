#pragma once
// The segment code of curves, inline: PLWaveform evaluates its published node list through it
// (the walk, the segment and the cache then compile as one) and PLWaveformNode answers single
// segments with it. Any thread; no allocation, no lock. The random kind and the drawing of
// expressions are out of line (PLWaveformNode.cpp).
#include "plugins/timing/models/PLWaveformExpression.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "plugins/timing/models/PLWaveformReaders.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace PLWaveformSegments {

using Segment = PLWaveformNode::Segment;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoPiThousand = 6283.185307179586;
// A control-point offset below this runs a thousand periods over the segment.
constexpr double kMinPeriod = 0.0001;
// A segment of no width is given this one, so that no value is divided by zero.
constexpr double kMinSegmentWidth = 0.001;

inline double frac(double p)
{
    return p - std::floor(p);
}

// Line through (x0, y0) and (x1, y1) at x.
inline double lineAt(double x0, double y0, double x1, double y1, double x)
{
    const double m = (y1 - y0) / (x1 - x0);
    return x * m + y0 - m * x0;
}

double randomValue(const Segment& n, const Segment* next, double t, bool preview);
double previewExpressionValue(const Segment& n, double t);

[[gnu::always_inline]] inline double bezierValue(const Segment& n, const Segment* next, double t)
{
    const double p0x = n.x;
    const double p0y = n.y;
    const double p1x = p0x + n.cpx;
    const double p1y = p0y + n.cpy;
    const double p3x = next ? next->x : p0x + 1.0;
    const double p3y = next ? next->y : p0y;
    double p2x = p1x;
    double p2y = p1y;
    if (next && next->useControlPoint) {
        p2x = std::max(p1x, p3x - next->cpx);
        p2y = p3y - next->cpy;
    }
    const double cx = 3.0 * (p1x - p0x);
    const double bx = 3.0 * (p2x - p1x) - cx;
    const double ax = p3x - p0x - cx - bx;
    const double cy = 3.0 * (p1y - p0y);
    const double by = 3.0 * (p2y - p1y) - cy;
    const double ay = p3y - p0y - cy - by;
    double s = 0.5;
    double step = 0.25;
    for (int i = 2; i <= 15; ++i, step *= 0.5) {
        const double xs = ((ax * s + bx) * s + cx) * s + p0x;
        if (xs > t)
            s -= step;
        else if (xs < t)
            s += step;
    }
    return ((ay * s + by) * s + cy) * s + p0y;
}

// One out-of-line copy, for a caller whose loop keeps its state in registers better without
// the curve inlined (the batch ran 10-15% slower with it).
[[gnu::noinline]] inline double bezierCall(const Segment& n, const Segment* next, double t)
{
    return bezierValue(n, next, t);
}

// kInline: the Bezier curve compiled into the caller, for a single evaluation, where the call
// and the registers it saves cost more than the curve (about 1 ns a point of mixed segments).
template <bool kInline = false>
[[gnu::always_inline]] inline double segmentValue(const Segment& n, const Segment* next, double t, bool preview,
                           const PLWaveformReaders::Record* reader)
{
    const qint64 kind = n.kind;
    const double px = n.x;
    const double py = n.y;
    switch (kind) {
    case PLWaveformNode::kLine: {
        if (n.useControlPoint) {
            if constexpr (kInline)
                return bezierValue(n, next, t);
            else
                return bezierCall(n, next, t);
        }
        if (t < px)
            return py;
        const double nx = next ? next->x : px + 1.0;
        const double ny = next ? next->y : py;
        const double width = nx - px;
        return lineAt(px, py, width != 0.0 ? nx : px + kMinSegmentWidth, ny, t);
    }
    case PLWaveformNode::kHold:
        return py;
    case PLWaveformNode::kRamp:
    case PLWaveformNode::kSine:
    case PLWaveformNode::kCosine:
    case PLWaveformNode::kSquare:
    case PLWaveformNode::kTriangle: {
        const double nx = next ? next->x : px + 1.0;
        double width = nx - px;
        if (width == 0.0) [[unlikely]] {
            width = kMinSegmentWidth;
            // Kept a branch: as a select (through an integer register) it lay between the
            // node's x and the division, and every periodic point waited for it (a ramp
            // measured 10% slower).
#if defined(__x86_64__) || defined(__i386__)
            asm("" : "+x"(width));
#elif defined(__aarch64__)
            asm("" : "+w"(width));
#endif
        }
        const double u = (t - px) / width;
        const bool use = n.useControlPoint;
        const double cpx = n.cpx;
        const double cpy = n.cpy;
        const bool thousand = use && !(cpx >= kMinPeriod);
        const double k = !use ? 1.0 : (thousand ? 1000.0 : width / cpx);
        const double p = u * k;
        const double rampA = use ? cpy : 1.0 - 2.0 * py;
        switch (kind) {
        case PLWaveformNode::kRamp:
            return py + frac(p) * rampA;
        case PLWaveformNode::kSine: {
            const double a = use ? 2.0 * cpy : 1.0 - 2.0 * std::abs(py - 0.5);
            const double angle = thousand ? u * kTwoPiThousand : kTwoPi * p;
            return py + 0.5 * a * std::sin(angle);
        }
        case PLWaveformNode::kCosine: {
            const double a = use ? -cpy : 2.0 * py - 1.0;
            const double angle = thousand ? u * kTwoPiThousand : kTwoPi * p;
            return py + (std::cos(angle + M_PI) + 1.0) * a * -0.5;
        }
        case PLWaveformNode::kSquare:
            return frac(p) > 0.5 ? py + rampA : py;
        default: {
            const double f = frac(p);
            return f > 0.5 ? py + rampA * (2.0 - 2.0 * f) : py + rampA * 2.0 * f;
        }
        }
    }
    case PLWaveformNode::kRandom:
        return randomValue(n, next, t, preview);
    case PLWaveformNode::kExpression:
        if (preview) [[unlikely]]
            return previewExpressionValue(n, t);
        if (!n.expr)
            return PLWaveformNode::kExpressionFallback;
        return n.expr->evaluateCompiledOr(n.engine, t, px, py, PLWaveformNode::kExpressionFallback, reader);
    default:
        return 0.5;
    }
}

// The segment a curve's value at t comes from, over its nodes in list order (at least one), and
// the node it runs toward (null for none); null when the walk finds none (the value is then 0).
[[gnu::always_inline]] inline const Segment* segmentAt(const Segment* nodes, std::size_t count, double t,
                                                      const Segment*& following)
{
    following = nullptr;
    if (nodes[0].x > t) {
        following = count > 1 ? &nodes[1] : nullptr;
        return &nodes[0];
    }
    if (t >= nodes[count - 1].x)
        return &nodes[count - 1];
    double bound = nodes[count - 1].x;
    for (std::size_t i = count; i-- > 0;) {
        const double x = nodes[i].x;
        if (x > t || t > bound) {
            bound = x;
            following = &nodes[i];
            continue;
        }
        return &nodes[i];
    }
    return nullptr;
}

// A curve's value at t over its nodes in list order (at least one); see
// PLWaveformNode::valueOfSegments.
[[gnu::always_inline]] inline double valueOf(const Segment* nodes, std::size_t count, double t, bool preview,
                                             const PLWaveformReaders::Record* reader)
{
    // The segment first, then its value: one place for the segment code to be inlined into.
    const Segment* following = nullptr;
    const Segment* at = segmentAt(nodes, count, t, following);
    return at ? segmentValue(*at, following, t, preview, reader) : 0.0;
}

} // namespace PLWaveformSegments
