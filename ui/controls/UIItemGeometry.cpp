/*
 * Places the presets and the background, and builds the outline and corner-mask vertices, all in
 * backing pixels with y running down. Rectangles that must sit on whole pixels go through
 * integral() first. The functions keep no state and depend on their arguments alone; m converts
 * lengths given in points, such as the label widths.
 */
#include "ui/controls/UIItemGeometry.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <utility>

QRectF UIItemGeometry::integral(const QRectF& r)
{
    // An empty rectangle loses its position too. Otherwise the edges move outwards: (0.4, 1.2, 10,
    // 5) becomes (0, 1, 11, 6).
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    const double x0 = std::floor(r.left()), y0 = std::floor(r.top());
    return QRectF(x0, y0, std::ceil(r.right()) - x0, std::ceil(r.bottom()) - y0);
}

UIItemGeometry::PresetLayout UIItemGeometry::presetLayout(const QRectF& B, double m,
                                                                const QList<double>& labelWidths, bool shown)
{
    PresetLayout out;
    double E = 0;
    const int n = int(labelWidths.size());
    if (shown && n > 0 && m > 0) {
        const double H = B.height();
        // Rows per column, each needing at least 15 points of height. With H = 40, m = 1 and five
        // labels, R is 2 and the columns hold 2, 2 and 1; paired rows are floor(38 / 2) = 19 high,
        // and the lone last one takes all 40.
        int R = int(std::floor(H / (15.0 * m)));
        if (R < 2)
            R = 1;
        double X = B.x();
        for (int s = 0; s < n; s += R) {
            const int k = std::min(R, n - s);
            const double h = k == 1 ? H : std::floor((H - k) / k);
            double w = 0;
            // The widest label plus 4 points sets the width of the whole column.
            for (int i = s; i < s + k; ++i)
                w = std::max(w, labelWidths.at(i) * m + 4 * m);
            // Rows from the top down, m apart.
            double y = B.y();
            for (int i = s; i < s + k; ++i) {
                out.presets.append(QRectF(X, y, w, h));
                y += h + m;
            }
            E = X + w;
            X = E + m;
        }
    }
    // E is still 0 when no preset was placed, and the background then takes all of B. If the
    // presets use up the width, integral() turns the remainder into an empty rectangle.
    out.background = integral(E != 0 ? QRectF(E + m, B.y(), B.width() - E - m, B.height()) : B);
    return out;
}

UIItemGeometry::OutlineGeometry UIItemGeometry::outlineGeometry(const QRectF& viewBacking, const QRectF& bgBacking,
                                                                      double m, double r, int n)
{
    OutlineGeometry g;
    if (n < 1)
        return g;
    // The square outline leaves g.corners empty, and catching n == 1 here keeps n - 1 below from
    // being zero. A 100 x 20 view at m = 1 gives corners at 0.5 and 99.5 across, 0.5 and 19.5
    // down.
    if (r == 0 || n == 1) {
        const QRectF R = integral(viewBacking);
        const double w = R.width() - m, h = R.height() - m;
        double x0 = R.x(), x1 = R.x() + w, y0 = R.y(), y1 = R.y() + h;
        // An empty view makes w equal to -m; swapping keeps x0 the smaller.
        if (w < 0)
            std::swap(x0, x1);
        if (h < 0)
            std::swap(y0, y1);
        const double pts[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const auto& p : pts)
            g.stroke.push_back({float(p[0] + 0.5), float(p[1] + 0.5), 0.f});
        return g;
    }
    const QRectF R = integral(bgBacking);
    // The arcs' leftmost point lies 0.5 pixels inside R at m = 1 and 1 pixel inside above that.
    // The masks are placed from R itself and do not shift.
    const QRectF I = m > 1.0 ? R.adjusted(0.5, 0.5, -0.5, -0.5) : R;
    const double a = r - 0.5;
    // y runs down: "top" is the smaller y and the arcs turn the other way round than with y up.
    struct Corner {
        double start;
        QPointF centre, hub, mask;
    };
    // Clockwise on screen from the top left, each arc starting where the straight side from the
    // previous one ends, so the points form one continuous strip.
    const Corner corners[4] = {
        {M_PI, {I.left() + r, I.top() + r}, {R.left(), R.top()}, {R.left() + r, R.top() + r}},
        {M_PI / 2, {I.right() - r, I.top() + r}, {R.right(), R.top()}, {R.right() - r, R.top() + r}},
        {2 * M_PI, {I.right() - r, I.bottom() - r}, {R.right(), R.bottom()}, {R.right() - r, R.bottom() - r}},
        {3 * M_PI / 2, {I.left() + r, I.bottom() - r}, {R.left(), R.bottom()}, {R.left() + r, R.bottom() - r}},
    };
    g.stroke.reserve(size_t(4 * n + 1));
    g.corners.reserve(size_t(4 * (n + 1)));
    for (const Corner& c : corners) {
        g.corners.push_back({float(c.hub.x()), float(c.hub.y()), 0.f});
        for (int k = 0; k < n; ++k) {
            // Dividing by n - 1 puts points on both ends of the quarter turn: n = 7 gives steps of
            // 15 degrees.
            const double t = c.start - (M_PI / 2) * k / (n - 1);
            const double dx = a * std::cos(t), dy = -a * std::sin(t);
            g.stroke.push_back({float(c.centre.x() + dx), float(c.centre.y() + dy), 0.f});
            g.corners.push_back({float(c.mask.x() + dx), float(c.mask.y() + dy), 0.f});
        }
    }
    // The strip is drawn open, so the first point is repeated to close the left side.
    g.stroke.push_back(g.stroke.front());
    return g;
}
