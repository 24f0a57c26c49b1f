/*
 * Computes where the slider's parts lie, as a bar or as a dial, and which points its shapes are
 * drawn from. The functions keep no state and work from the rectangle they are given. On the dial,
 * position 0 lies at 240 degrees and 1 at -60, running clockwise over the top with y up.
 * rotaryPointForNormVal and rotaryValForPoint convert in opposite directions along that arc, so a
 * change to one must be matched in the other.
 */
#include "ui/controls/SliderViewGeometry.h"

#include "ui/controls/ButtonUIObjectControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SliderViewGeometry {

QRectF flipped(const QRectF& r, double height)
{
    // With height 20, a strip at y 0 that is 8 high moves to y 12. Flipping twice gives the first
    // rectangle back, so one function serves both directions.
    return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height());
}

double radiansForNormVal(double v)
{
    // 0 gives 240 degrees, 0.5 gives 90 and 1 gives -60, all in radians.
    return 4.1887902 - 5.23598775 * v;
}

double degreesForNormVal(double v)
{
    return radiansForNormVal(v) * 180.0 / kPi;
}

namespace {
constexpr double kFullPi = std::numbers::pi;

// The dial's angle at v, at full precision (drawing; the two functions above round pi).
double dialAngle(double v)
{
    return 4 * kFullPi / 3 - v * 5 * kFullPi / 3;
}

QPointF ringPoint(const QRectF& bg, double angle, bool inner)
{
    // The inner ring has a quarter of the outer one's radius. Width and height are scaled apart,
    // so a background that is not square gives an ellipse.
    const double div = inner ? 8.0 : 2.0;
    return {bg.x() + bg.width() / 2 + std::cos(angle) * bg.width() / div, bg.y() + bg.height() / 2 + std::sin(angle) * bg.height() / div};
}
} // namespace

QPointF rotaryPointForNormVal(const QRectF& bg, double v, bool innerDiameter)
{
    return ringPoint(bg, dialAngle(v), innerDiameter);
}

double rotaryValForPoint(const QRectF& bg, const QPointF& p)
{
    const double dx = p.x() - (bg.x() + bg.width() / 2);
    const double dy = p.y() - (bg.y() + bg.height() / 2);
    double t = std::atan2(dy, dx);
    // atan2 jumps from pi to -pi on the left, which would split the track. Lifting the lower left
    // quarter by a full turn makes -120 degrees into 240, where the track begins.
    if (dx < 0 && dy < 0)
        t += 2 * kPi;
    // 240 degrees gives 0, 90 gives 0.5 and -60 gives 1. In the gap at the bottom the result
    // leaves that range: about -0.1 just left of the middle and 1.1 just right of it, so a caller
    // that clamps lands on the nearer end.
    return 0.8 - 3 * t / 15.70796325;
}

bool frameWantsDial(const QSizeF& frame)
{
    // Written as a negation so that a NaN height is turned away along with zero and negative ones.
    if (!(frame.height() > 0))
        return false;
    // A frame of 120 by 100 becomes a dial, while 125 by 100 stays a bar because the limit itself
    // is excluded.
    return std::abs(1.0 - frame.width() / frame.height()) < 0.25;
}

QRectF dialBackground(const QRectF& bg)
{
    const double side = std::min(bg.width(), bg.height());
    const QRectF fitted(bg.x() + (bg.width() - side) / 2, bg.y() + (bg.height() - side) / 2, side, side);
    // Integral: the smallest whole-number rectangle holding it.
    const double x0 = std::floor(fitted.left()), y0 = std::floor(fitted.top());
    // Each edge moves outwards on its own: 51 by 40 gives a square of 40 at x 5.5, which becomes 5
    // to 46 and so 41 wide.
    return QRectF(x0, y0, std::ceil(fitted.right()) - x0, std::ceil(fitted.bottom()) - y0);
}

namespace {
QRectF centred(const QPointF& c, double side)
{
    return {c.x() - side / 2, c.y() - side / 2, side, side};
}
} // namespace

// Marks come out in the order of the positions given, which callers rely on to match them by
// index. Sizes are scaled by m, and invert affects only the right handle of the bar.
Layout layout(const QRectF& b, bool dial, double v, double lo, double hi, const QList<double>& marks, bool invert, double m)
{
    Layout out;
    const double bx = b.x(), by = b.y(), bw = b.width(), bh = b.height();
    if (dial) {
        out.head = centred(rotaryPointForNormVal(b, v, false), 16 * m);
        out.leftEnv = centred(rotaryPointForNormVal(b, lo, true), 16 * m);
        out.rightEnv = centred(rotaryPointForNormVal(b, hi, true), 16 * m);
        for (const double pos : marks)
            out.marks.append(centred(rotaryPointForNormVal(b, pos, false), 8 * m));
        // The dial's icon sits 2 backing pixels up whatever the scale.
        const double s = bh - 4;
        out.lockIcon = QRectF(bx + bw / 2 - s / 2, 2, s, s);
    } else {
        // Centred on the value: 0.25 on a track from 10, 200 wide, puts a head 5 wide at 57.5.
        out.head = QRectF(v * bw + bx - 2.5 * m, by, 5 * m, bh);
        out.leftEnv = QRectF(lo * bw + bx - 8 * m, by, 16 * m, 8 * m);
        out.rightEnv = QRectF(hi * bw + bx - 8 * m, invert ? bh - 8 * m : by, 16 * m, 8 * m);
        for (const double pos : marks)
            out.marks.append(QRectF(pos * bw + bx - 3 * m, by + bh - 6 * m, 6 * m, 6 * m));
        const double s = bh - 4 * m;
        out.lockIcon = QRectF(bx + bw / 2 - s / 2, 2 * m, s, s);
    }
    return out;
}

DialVertices dialVertices(const QRectF& b, int n)
{
    DialVertices out;
    // A single point per quarter would divide by zero in the n - 1 below.
    if (n <= 1 || !(b.width() > 0) || !(b.height() > 0))
        return out;
    const double minX = b.left(), maxX = b.right(), minY = b.top(), maxY = b.bottom();   // y up: top() is the lowest y
    const double R = b.height() / 2;
    struct Corner {
        QPointF corner, centre;
        double start;
    };
    const Corner corners[4] = {
        {{minX, maxY}, {minX + R, maxY - R}, kFullPi},
        {{maxX, maxY}, {maxX - R, maxY - R}, kFullPi / 2},
        {{maxX, minY}, {maxX - R, minY + R}, 2 * kFullPi},
        {{minX, minY}, {minX + R, minY + R}, 3 * kFullPi / 2},
    };
    // Each corner adds its own point and then n arc points over a quarter turn clockwise, so the
    // list is read in groups of n + 1.
    for (const Corner& c : corners) {
        out.corners.append(c.corner);
        for (int i = 0; i < n; ++i) {
            const double a = c.start - (double(i) / (n - 1)) * kFullPi / 2;
            out.corners.append(c.centre + QPointF(std::cos(a), std::sin(a)) * (R - 0.5));
        }
    }
    const int q = 4 * n;
    QList<double> angles;
    for (int i = 0; i < q; ++i)
        angles.append(4 * kFullPi / 3 - (double(i) / (q - 1)) * 5 * kFullPi / 3);
    for (const double a : angles)
        out.stroke.append(ringPoint(b, a, false));
    // The inner ring is walked backwards, so that the outer and inner arcs join into one outline,
    // closed by repeating the first point.
    for (int i = q - 1; i >= 0; --i) {
        const QPointF p = ringPoint(b, angles[i], true);
        out.stroke.append(p);
        out.centre.append(p);
    }
    out.stroke.append(out.stroke.front());
    // cos/sin of 240 and -60 degrees.
    constexpr double c240 = -0.5, s240 = -0.8660254037844386, c300 = 0.5, s300 = -0.8660254037844386;
    const QPointF c = b.center();
    const auto at = [&](double cs, double sn, double div) { return QPointF(c.x() + cs * b.width() / div, c.y() + sn * b.height() / div); };
    const QPointF o240 = at(c240, s240, 2), o300 = at(c300, s300, 2);
    out.bottom = {at(c240, s240, 8), at(c300, s300, 8), o240, o300, {o240.x(), minY}, {o300.x(), minY}};
    return out;
}

// A span of 0.25 gives 7 points, while 0.05 would give 1 and is raised to 3. The minimum also
// covers negative spans and keeps the n - 1 in arcFan above zero.
int arcFanPointCount(double span)
{
    if (!std::isfinite(span))
        return 3;
    return std::max(int(std::trunc(28 * span)), 3);
}

QList<QPointF> arcFan(const QRectF& b, double a, double to)
{
    const double d = to - a;
    const int n = arcFanPointCount(d);
    QList<QPointF> fan;
    fan.reserve(n + 1);
    fan.append(b.center());
    for (int i = 0; i < n; ++i)
        fan.append(rotaryPointForNormVal(b, a + d * i / (n - 1), false));
    return fan;
}

QList<QPointF> inscribedFan(const QRectF& r, int sides)
{
    QList<QPointF> fan;
    if (sides < 3)
        return fan;
    fan.reserve(sides + 2);
    const QPointF c = r.center();
    fan.append(c);
    // Runs to sides inclusive, so the last rim point falls on the first again and closes the fan.
    for (int i = 0; i <= sides; ++i) {
        const double a = 2 * kFullPi * i / sides;
        fan.append(c + QPointF(std::cos(a) * r.width() / 2, std::sin(a) * r.height() / 2));
    }
    return fan;
}

BarOutline barOutline(double themeRadius, double m)
{
    BarOutline o;
    // NaN fails the first comparison and infinity the second; either leaves the outline at its
    // defaults.
    if (themeRadius > 0 && std::isfinite(themeRadius)) {
        o.strokeCount = 25;
        o.cornerCount = 28;
        o.verticesPerCorner = 6;
        o.radius = themeRadius * m;
    }
    return o;
}

int presetRoundFlag(qint64 index, qint64 count)
{
    if (count == 1 && index == 0)
        return 15;
    return ButtonLook::presetCornerFlags(index, count);
}

QPainterPath trackPath(const QRectF& b, bool dial, double radius)
{
    QPainterPath path;
    if (b.width() <= 0 || b.height() <= 0)
        return path;
    if (dial) {
        path.addPolygon(QPolygonF(dialVertices(b, kDialPointsPerQuarter).stroke));
        path.closeSubpath();
        return path;
    }
    // Half a unit in on each side, so a line one unit wide drawn along the path stays within the
    // rectangle.
    const QRectF inset(b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
    if (radius > 0)
        path.addRoundedRect(inset, radius, radius);
    else
        path.addRect(inset);
    return path;
}

TextPlaces textPlaces(const QRectF& b, const QSizeF& vs, const QSizeF& ns)
{
    TextPlaces t;
    t.value = QRectF(QPointF(b.x() + b.width() - vs.width() - 4, std::ceil(b.y() + b.height() / 2 - vs.height() / 2)), vs);
    t.name = QRectF(QPointF(b.x() + 4, b.y() + b.height() / 2 - ns.height() / 2), ns);
    // Texts that would overlap go to opposite ends of the height. On a track 60 wide, two texts of
    // 30 would cover 4 to 34 and 26 to 56, so they are moved apart.
    if (t.value.intersects(t.name)) {
        t.value.moveTop(b.y());
        t.name.moveTop(b.y() + b.height() - ns.height());
    }
    return t;
}

} // namespace SliderViewGeometry
