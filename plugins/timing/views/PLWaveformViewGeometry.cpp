/*
 * Maps curve values between the unit square and view positions, and derives the grid, level bars,
 * hit tests and drag rectangles from the same numbers. curveToView turns a unit point into a view
 * position for handleRect; the handle functions reverse that after a drag, usually on a point that
 * snapPointToGrid has adjusted. No state is kept between calls. Functions that divide by a plot's
 * size test it first, and grid counts pass through gridCount, so divisors stay positive.
 */
#include "plugins/timing/views/PLWaveformViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace PLWaveformViewGeometry {

namespace {
// Infinity gives 0 like NaN, not the nearer limit.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
} // namespace

double roundHalfAway(double v) { return std::round(v); }

QRectF integral(const QRectF& r)
{
    const double x0 = std::floor(r.left());
    const double y0 = std::floor(r.top());
    const double x1 = std::ceil(r.right());
    const double y1 = std::ceil(r.bottom());
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

int gridCount(int value) { return value < 2 ? 1 : value; }

QRectF plotArea(const QRectF& bounds, double levelsWidth)
{
    // A view narrower than the strip gives a negative width here, which later checks for a width
    // above 0 catch.
    return QRectF(levelsWidth, bounds.y(), bounds.width() - levelsWidth, bounds.height());
}

QPointF snapPointToGrid(const QPointF& p, const QRectF& r, int divisions, int subdivisions, int rows, double tolerance)
{
    const int columns = gridCount(divisions) * gridCount(subdivisions);
    const int n = gridCount(rows);
    if (!(r.width() > 0) || !(r.height() > 0))
        return p;
    // The line index is not limited to the grid, so a point outside the rectangle can snap to a
    // line extrapolated beyond it.
    const double gx = roundHalfAway((p.x() - r.x()) * columns / r.width()) * (r.width() / columns) + r.x();
    const double gy = roundHalfAway((p.y() - r.y()) * n / r.height()) * (r.height() / n) + r.y();
    return QPointF(std::fabs(p.x() - gx) < tolerance ? gx : p.x(), std::fabs(p.y() - gy) < tolerance ? gy : p.y());
}

GridLines gridLines(const QRectF& r, int divisions, int subdivisions, int rows)
{
    const int d = gridCount(divisions);
    const int s = gridCount(subdivisions);
    const int n = gridCount(rows);
    const double c = r.width() / (d * s);
    const double rowH = r.height() / n;
    GridLines g;
    for (int i = 0; i < d; ++i) {
        for (int j = 0; j < s; ++j) {
            const double x = (i * s + j) * c + r.x();
            g.columns.append(QLineF(x, 0, x, j == 0 ? r.height() : rowH / 3.0));
        }
    }
    for (int k = 0; k < n; ++k)
        g.rows.append(QLineF(r.x(), k * rowH, r.x() + r.width(), k * rowH));
    return g;
}

bool timeLineX(const QRectF& r, double time, double* x)
{
    // Written as a negation so that NaN is refused too; x is then left untouched. Times above 1
    // give an x past the right edge.
    if (!(time >= 0))
        return false;
    *x = r.width() * time + r.x();
    return true;
}

QList<LevelBar> editorLevelBars(const QRectF& strip, const QList<double>& values)
{
    QList<LevelBar> bars;
    const int n = int(values.size());
    if (n == 0)
        return bars;
    // The floor comes before the division, so bars can have fractional widths: 56 pixels and two
    // values give 55 / 2 = 27.5.
    const double b = std::floor(strip.width() - (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        const double x = strip.x() + i * (b + 1);
        const double v = std::isfinite(values[i]) ? values[i] : 0.0;
        // Single precision decides the floor near whole numbers: 0.29 * 100 gives 29 here, but 28
        // in double.
        const double fillH = std::floor(float(v) * float(strip.height()));
        LevelBar bar;
        bar.fill = QRectF(x + 1, strip.y(), std::max(0.0, b - 2), fillH);
        bar.outline = QRectF(x + 1, strip.y(), std::max(0.0, b - 2), strip.height() - 1);
        bars.append(bar);
    }
    return bars;
}

QList<QRectF> displayLevelBars(const QRectF& strip, const QList<double>& values)
{
    QList<QRectF> bars;
    const int n = int(values.size());
    for (int i = 0; i < n; ++i) {
        const double v = std::isfinite(values[i]) ? values[i] : 0.0;
        bars.append(QRectF(strip.x() + i * strip.width() / n, strip.y(), strip.width() / n, v * strip.height()));
    }
    return bars;
}

int levelBarIndex(double x, double stripWidth, int count)
{
    if (count <= 0)
        return -1;
    if (!(stripWidth > 0) || !std::isfinite(x))
        return 0;
    const double raw = x * count / stripWidth;
    // The inner clamp comes before the cast because converting an out-of-range double to int is
    // undefined. With three bars in 28, x = 1e9 becomes 3, then index 2.
    return std::clamp(int(std::clamp(raw, -1.0, double(count))), 0, count - 1);
}

QPointF curveToView(const QRectF& plot, double height, const QPointF& c)
{
    return QPointF(c.x() * plot.width() + plot.x(), c.y() * height);
}

QRectF handleRect(const QRectF& plot, double height, const QPointF& c, double side)
{
    const QPointF centre = curveToView(plot, height, c);
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

bool curveHitAt(const QPointF& press, const QRectF& r, double band, const std::function<double(double)>& evaluate)
{
    const double x0 = r.width() > 0 ? (press.x() - r.x()) / r.width() : 0.0;
    for (int i = 0; i <= 21; ++i) {
        // Offsets run from -10/21 to +11/21 of the band, so the reach is slightly longer to the
        // right. With band 5 that is about -2.4 to +2.6 view units.
        double tau = r.width() > 0 ? (i - 10) * band / (21 * r.width()) + x0 : x0;
        tau = clamp01(tau);
        const double vh = evaluate(tau) * r.height();
        if (press.y() - band <= vh && vh <= press.y() + band)
            return true;
    }
    return false;
}

QPointF nodePointForHandle(const QPointF& snapped, const QRectF& q, bool autospace, double currentX)
{
    const double ny = q.height() > 0 ? clamp01((snapped.y() - q.y()) / q.height()) : 0.0;
    const double nx = q.width() > 0 ? clamp01((snapped.x() - q.x()) / q.width()) : 0.0;
    return QPointF(autospace ? currentX : nx, ny);
}

QPointF controlPointKeptInside(const QPointF& p, const QPointF& cp)
{
    double cx = cp.x();
    double cy = cp.y();
    // The control point is an offset from the node: at x 0.9 an offset of 0.2 becomes 0.1. A
    // negative x offset passes unchanged.
    if (p.x() + cx > 1)
        cx = 1 - p.x();
    if (p.y() + cy > 1)
        cy = 1 - p.y();
    else if (p.y() + cy < 0)
        cy = -p.y();
    return QPointF(cx, cy);
}

QPointF controlPointForHandle(const QPointF& snapped, const QRectF& q, const QPointF& node)
{
    if (!(q.width() > 0) || !(q.height() > 0))
        return QPointF(0, 0);
    // x is clamped after subtracting the node, so the offset cannot be negative; y is clamped
    // before, so it can. A node at y 0.5 with the handle dragged below the plot gets 0 - 0.5 =
    // -0.5.
    const double cx = clamp01((std::min(snapped.x(), q.x() + q.width()) - q.x()) / q.width() - node.x());
    const double cy = clamp01((snapped.y() - q.y()) / q.height()) - node.y();
    return QPointF(cx, cy);
}

QRectF labelRect(double levelsWidth, double width, double height, double m, double lw, double lh)
{
    const double mm = m > 0 ? m : 1.0;
    return integral(QRectF(levelsWidth + 2, height / mm - lh / mm, std::min(lw / mm, width / mm - levelsWidth), lh / mm));
}

QRectF dragWindowFrame(const QPointF& a, const QPointF& q)
{
    // The 1x1 size matters: QRectF::united ignores a null rectangle, so bare points would be lost.
    const QRectF u = QRectF(a, QSizeF(1, 1)).united(QRectF(q, QSizeF(1, 1)));
    return integral(u.adjusted(-12, -12, 12, 12));
}

int dragWindowCorner(const QPointF& a, const QPointF& q)
{
    // Qt's screen frame runs down: "below" is a larger y.
    return (q.x() < a.x() ? 1 : 0) + (q.y() > a.y() ? 2 : 0);
}

} // namespace PLWaveformViewGeometry
