/*
 * Turns a copied track state and a rectangle into coloured triangle strips, lines, fills and label
 * positions, without keeping anything between calls. trackInput copies a track under its read
 * guards, and the drawing functions then work from that copy alone, so no lock is held while
 * vertices are built. The layout rectangles are what the later functions take as their drawing
 * area. Strips, quads and lines end in DrawList::appendStrip, which decides when a new batch
 * starts. Non-finite track values are replaced before they reach a clamp or an integer cast.
 */
#include "plugins/sequencing/models/StepSequencerGeometry.h"

#include "plugins/sequencing/models/StepSequencerTrack.h"
#include "plugins/sequencing/models/StepSequencerTypes.h"

#include <algorithm>
#include <cmath>

namespace StepSequencerGeometry {

namespace {

namespace T = StepSequencerTypes;

// floor after rounding to single precision
double floorF(double v) { return std::floor(double(float(v))); }

// Converts the colour to RGB first, so one given in another colour model still yields red, green,
// blue and alpha; the position is narrowed to float here and nowhere earlier.
Vertex vertex(double x, double y, const QColor& c)
{
    const QColor rgb = c.toRgb();
    return Vertex{float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF()), float(x), float(y)};
}

// std::clamp passes NaN through and casting NaN to an integer is undefined, so values go through
// here before either.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

// ---------------------------------------------------------------- draw lists

void DrawList::appendStrip(const Vertex* vertices, std::size_t n)
{
    // A strip is dropped whole rather than cut: fewer than three vertices make no triangle, and
    // more than a batch holds could not be indexed even in an empty batch.
    if (!vertices || n < 3 || n > kMaxBatchVertices)
        return;
    // A strip never spans two batches. With six-vertex strips a batch takes 10922 of them (65532
    // vertices); the next would need 65538, over the limit of 65535, and opens a new batch.
    if (batches_.empty() || batches_.back().vertices.size() + n > kMaxBatchVertices)
        batches_.emplace_back();
    Batch& b = batches_.back();
    const std::size_t first = b.vertices.size();
    b.vertices.insert(b.vertices.end(), vertices, vertices + n);
    // Indices count from the start of this batch, not of the whole list, so each batch must be
    // drawn with its own vertices. The largest possible index is 0xFFFE, which keeps 0xFFFF free
    // as the separator.
    for (std::size_t i = 0; i < n; ++i)
        b.indices.push_back(std::uint16_t(first + i));
    b.indices.push_back(kPrimitiveRestart);
}

void DrawList::appendQuad(const QRectF& r, const QColor& c)
{
    // With y pointing up, QRectF's top() is the lower edge. The zigzag order upper left, lower
    // left, upper right, lower right makes the strip's two triangles cover the rectangle.
    const Vertex v[4] = {vertex(r.left(), r.top() + r.height(), c), vertex(r.left(), r.top(), c),
                         vertex(r.left() + r.width(), r.top() + r.height(), c), vertex(r.left() + r.width(), r.top(), c)};
    appendStrip(v, 4);
}

void DrawList::appendStrokedQuad(const QRectF& r, double width, const QColor& c)
{
    // Limiting the stroke to half of each side keeps opposite edges from overlapping: a 10 by 4
    // rectangle with width 3 gets w = 2, so bottom and top fill it and the side pieces have no
    // height.
    const double w = std::min({width, r.width() / 2, r.height() / 2});
    if (!(w > 0))
        return;
    const double x = r.left(), y = r.top(), W = r.width(), H = r.height();
    appendQuad(QRectF(x, y, W, w), c);                 // bottom
    appendQuad(QRectF(x, y + H - w, W, w), c);         // top
    // The side pieces run only between the bottom and top ones, so no corner is painted twice,
    // which would show with a translucent colour.
    appendQuad(QRectF(x, y + w, w, H - 2 * w), c);     // left
    appendQuad(QRectF(x + W - w, y + w, w, H - 2 * w), c);   // right
}

void DrawList::appendLine(const QPointF& a, const QPointF& b, double width, const QColor& c)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len = std::hypot(dx, dy);
    // Coinciding end points have no direction and would divide by zero below; the negated
    // comparisons also reject NaN.
    if (!(len > 0) || !(width > 0))
        return;
    // The line's normal, scaled to half the width. From (0,0) to (10,0) with width 2 it is (0,1),
    // giving corners at y = 1 and y = -1.
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const Vertex v[4] = {vertex(a.x() + nx, a.y() + ny, c), vertex(a.x() - nx, a.y() - ny, c), vertex(b.x() + nx, b.y() + ny, c),
                         vertex(b.x() - nx, b.y() - ny, c)};
    appendStrip(v, 4);
}

std::size_t DrawList::vertexCount() const
{
    std::size_t n = 0;
    for (const Batch& b : batches_)
        n += b.vertices.size();
    return n;
}

std::size_t DrawList::stripCount() const
{
    std::size_t n = 0;
    // Every strip ends in exactly one separator and no vertex index can equal it, so counting
    // separators counts strips.
    for (const Batch& b : batches_)
        n += std::size_t(std::count(b.indices.begin(), b.indices.end(), kPrimitiveRestart));
    return n;
}

// ---------------------------------------------------------------- colours and inputs

Colors Colors::fromDict(const QVariantMap& dict)
{
    Colors c;
    // A missing key, a value of another type (a colour name as a string, say) or an invalid QColor
    // leaves the default in place.
    const auto take = [&dict](const char* key, QColor& into) {
        const QVariant v = dict.value(QLatin1String(key));
        if (v.typeId() == QMetaType::QColor && v.value<QColor>().isValid())
            into = v.value<QColor>().toRgb();
    };
    take("background", c.background);
    take("division", c.division);
    take("currentTime", c.currentTime);
    take("floatFill", c.floatFill);
    take("indexFill", c.indexFill);
    take("boolFill", c.boolFill);
    take("floatLevelFill", c.floatLevelFill);
    take("indexLevelFill", c.indexLevelFill);
    take("boolLevelFill", c.boolLevelFill);
    take("handleFill", c.handleFill);
    return c;
}

TrackInput trackInput(const StepSequencerTrack& track)
{
    TrackInput in;
    in.type = track.trackType();
    in.fadeTime = track.fadeTime();
    in.lastPublishedValue = track.lastPublishedValue();
    in.lastPublishedColor = track.lastPublishedColor();
    in.publishNormalizedValues = track.publishNormalizedValues();
    {
        // Each guard lives in its own block, so the step guard is released before the row guard is
        // taken and the two are never nested here.
        auto r = track.steps().readGuard();
        const auto& steps = track.steps().array();
        in.steps.reserve(std::size_t(steps.size()));
        for (const auto& s : steps)
            in.steps.push_back({s->value(), s->active(), s->locked()});
    }
    {
        auto r = track.rowValues().readGuard();
        const auto& rows = track.rowValues().array();
        in.rows = int(rows.size());
        // A row that is no QColor still adds a mid-grey entry, so that positions in rowColors keep
        // matching row numbers.
        if (in.type == T::Color)
            for (const QVariant& v : rows)
                in.rowColors.append(v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1));
    }
    return in;
}

// ---------------------------------------------------------------- layout

Layout layout(const QRectF& B, double m, int trackCount, int viewedTrack, int viewedRows, bool hasSteps)
{
    Layout L;
    L.background = B;
    // The info column is 28 points wide, in backing pixels rounded to single precision: 56 at m =
    // 2.
    const double W = double(float(28 * m));
    L.infoWidth = W;
    // Negative counts become 0, and the divisions by R below are guarded for that case.
    const int R = std::max(0, viewedTrack == -1 ? trackCount : viewedRows);
    const QRectF area(W + 1, B.y(), B.width() - W - 1, B.height() - 1);
    L.grid = area;
    if (viewedTrack == -1) {
        const double h = R > 0 ? B.height() / R : 0;
        const double width = hasSteps ? floorF(B.width() - W - 1) : 0;
        // Sprites are built from the bottom up, hence the reversed index: with three tracks, i = 0
        // is the lowest sprite and shows track 2.
        for (int i = 0; i < R; ++i)
            L.tracks.append({QRectF(W + 1, floorF(i * h + B.y()) + 0.5, width, h), R - 1 - i});
    } else if (viewedTrack >= 0) {
        L.tracks.append({area, viewedTrack});
    }
    const double hi = R > 0 ? (B.height() - 1) / R : 0;
    for (int i = 0; i < R; ++i) {
        const double y = std::floor(hi * i) + B.y() + 0.5;
        double x = 0, width = W;
        if (!hasSteps)
            width = viewedTrack == -1 ? 0 : area.width();
        // In the one-track view the index is the row itself, so row 0 is at the bottom, the
        // reverse of the order used for tracks.
        L.infos.append({QRectF(x, y, width, hi), viewedTrack == -1 ? R - 1 - i : i});
    }
    return L;
}

// ---------------------------------------------------------------- a track's steps

DrawList trackVertices(const TrackInput& track, const QRectF& q, const Colors& colors)
{
    DrawList list;
    const std::size_t N = track.steps.size();
    if (N == 0)
        return list;
    // M is at least 1 so that a track without rows does not divide by zero; rows keeps the real
    // count for the colour case.
    const double M = std::max(1, track.rows);
    const int rows = track.rows;
    const double fade = std::clamp(finiteOr(track.fadeTime, 0), 0.0, 1.0);
    const double sw = q.width() / double(N);
    // The row of an index or colour value: floor, within 0 .. M − 1.
    const auto rowOf = [M](double v) { return std::clamp(std::floor(finiteOr(v, 0)), 0.0, M - 1); };
    for (std::size_t i = 0; i < N; ++i) {
        const StepInput& s = track.steps[i];
        // The last step ramps towards the first, as the sequence loops; a single step is its own
        // successor.
        const StepInput& n = track.steps[(i + 1) % N];
        // Both edges are floored from the exact position instead of adding up a rounded width, so
        // neighbours share a boundary and no error accumulates. A width of 100 with 3 steps gives
        // boundaries 0, 33, 66 and 100; the first step then starts at 0.5 and is 32 wide.
        const double x0 = floorF(double(i) * sw + q.x());
        const double x1 = floorF(double(i + 1) * sw + q.x());
        double left = x0 + 0.5;
        double w = x1 - x0 - 1;
        double bottom = q.y(), height = 0, endBottom = 0, endTop = 0;
        QColor a = colors.handleFill, b = colors.handleFill;
        // While this stays true the right end repeats the block's own bottom and top; a case that
        // ramps must clear it and set both endBottom and endTop.
        bool endSame = true;
        const double v = finiteOr(s.value, 0);
        const double nv = finiteOr(n.value, 0);
        // An inactive step fills the whole height in the division colour, whatever the track type,
        // and has no ramp.
        if (!s.active) {
            a = b = colors.division;
            bottom = q.y();
            height = q.height();
        } else {
            switch (track.type) {
            case T::Number:
                a = b = colors.floatFill;
                bottom = q.y();
                height = std::clamp(v, 0.0, M) * q.height() / M;
                endSame = false;
                endBottom = q.y();
                // The ramp aims at the next step's level, or holds this one if the next is
                // inactive. With M = 4 and a height of 100, value 1 followed by 3 rises from 25 to
                // 75.
                endTop = n.active ? (std::clamp(nv, 0.0, M) / M) * q.height() + q.y() : bottom + height;
                break;
            case T::Index: {
                a = b = colors.indexFill;
                const double rh = q.height() / M;
                // Example with M = 4, height 100 and q.y() = 0: value 2.7 gives row 2, yb = 50.5
                // and yt = 75.5, so the block starts at 51 and is 24 high, leaving a gap to the
                // next row.
                const double k = rowOf(v);
                const double yb = floorF(k * rh + q.y()) + 0.5;
                const double yt = floorF((k + 1) * rh + q.y()) + 0.5;
                bottom = yb + 0.5;
                height = yt - yb - 1;
                endSame = false;
                endBottom = n.active ? (rowOf(nv) / M) * q.height() + q.y() : bottom;
                endTop = endBottom + height;
                break;
            }
            case T::Boolean:
                a = b = colors.boolFill;
                // An off step keeps zero height but still emits its strip; an on step is inset by
                // 3 pixels on each side.
                if (v < 0.0001) {
                    height = 0;
                } else {
                    left += 3;
                    w -= 6;
                    bottom = q.y() + 3;
                    height = q.height() - 6;
                }
                break;
            case T::Color: {
                if (rows <= 0) {
                    a = b = colors.division;
                    height = 0;
                    break;
                }
                const double rh = q.height() / M;
                const double k = rowOf(v);
                const double yb = floorF(k * rh + q.y()) + 0.5;
                const double yt = floorF((k + 1) * rh + q.y()) + 0.5;
                // Rows beyond the colour list fall back to the same mid-grey that trackInput uses.
                const auto color = [&track](double row) {
                    const int r = int(row);
                    return r >= 0 && r < track.rowColors.size() ? track.rowColors.at(r) : QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1);
                };
                a = color(k);
                // Only the colour fades here: the shape stays in this step's row while the
                // right-hand vertices take the next step's row colour, so the ramp blends between
                // them.
                b = n.active ? color(rowOf(nv)) : a;
                bottom = yb + 0.5;
                height = std::floor(yt - yb - 1);
                endSame = false;
                endBottom = bottom;
                endTop = bottom + (yt - yb - 1);
                break;
            }
            case T::String: {
                const double rh = q.height() / M;
                bottom = std::floor(std::floor(v) * rh) + q.y();
                height = rh;
                break;
            }
            default: height = 0; break;
            }
        }
        if (endSame) {
            endBottom = bottom;
            endTop = bottom + height;
        }
        const double right = left + w;
        // fade is the share of the step given to the ramp: 0 puts xf at the right edge, 0.25 with
        // w = 32 puts it 24 pixels in, and 1 makes the whole step a ramp.
        const double xf = left + (1 - fade) * w;
        const double top = bottom + height;
        // The first four vertices form the flat block and the last four the ramp, sharing the edge
        // at xf.
        const Vertex strip[6] = {vertex(left, top, a),  vertex(left, bottom, a),  vertex(xf, top, a),
                                 vertex(xf, bottom, a), vertex(right, endTop, b), vertex(right, endBottom, b)};
        list.appendStrip(strip, 6);
    }
    return list;
}

// ---------------------------------------------------------------- grid and cursor

QList<Line> gridLines(const QRectF& r, int rows, int steps)
{
    QList<Line> lines;
    const int R = std::max(0, rows), S = std::max(0, steps);
    const double rh = R > 0 ? r.height() / R : 1;
    const double sw = S > 0 ? r.width() / S : 1;
    lines.append({QPointF(0.5, 0), QPointF(0.5, r.height())});
    for (int j = 0; j <= S; ++j) {
        // The half-pixel offset centres a one-pixel line on a pixel column: a boundary at 33 gives
        // x = 32.5, covering 32 to 33. The inclusive loop adds the closing edge.
        const double x = floorF(j * sw + r.x()) - 0.5;
        lines.append({QPointF(x, r.y()), QPointF(x, r.y() + r.height())});
    }
    for (int j = 0; j <= R; ++j) {
        const double y = floorF(j * rh + r.y()) + 0.5;
        // Row lines start at x = 0, not r.x(), so they also cross the info column.
        lines.append({QPointF(0, y), QPointF(r.x() + r.width(), y)});
    }
    return lines;
}

void appendGrid(DrawList& list, const QRectF& r, int rows, int steps, const Colors& colors)
{
    for (const Line& l : gridLines(r, rows, steps))
        list.appendLine(l.a, l.b, 1.0, colors.division);
}

QRectF timeCursorRect(const QRectF& r, int steps, int currentStep)
{
    const double sw = steps > 0 ? r.width() / steps : 4;
    // A negative current step places the cursor on the first column.
    const double c = std::max(0, currentStep);
    return QRectF(std::floor(c * sw + r.x()), std::floor(r.y()), std::floor(sw), std::floor(r.height()));
}

// ---------------------------------------------------------------- info column

QList<Fill> infoMeterFills(const QRectF& r, const TrackInput& track, const Colors& colors)
{
    // The background comes first because later fills are meant to lie over it.
    QList<Fill> fills{{r, colors.division}};
    const int M = track.rows;
    const double L = finiteOr(track.lastPublishedValue, -1);
    switch (track.type) {
    case T::Number: {
        // A published value that is not normalized is divided by the row count: 3 of 4 rows fills
        // 0.75. The unpublished -1 clamps to 0 and draws no meter.
        const double fraction = std::clamp((track.publishNormalizedValues || M < 2) ? L : L / M, 0.0, 1.0);
        if (fraction > 0)
            fills.append({QRectF(r.x(), r.y(), r.width(), r.height() * fraction), colors.floatLevelFill});
        break;
    }
    case T::Index: {
        if (L < 0)
            break;   // nothing published yet
        if (M < 2) {
            fills.append({r, colors.indexLevelFill});
            break;
        }
        // A normalized index spans 0 to M - 1: with 5 rows, 0.5 gives row 2 and 1 gives row 4.
        const double row = track.publishNormalizedValues ? std::floor(L * (M - 1)) : std::floor(L);
        if (row < 0 || row >= M)
            break;
        fills.append({QRectF(r.x(), r.y() + row * r.height() / M, r.width(), std::floor(r.height() / M)), colors.indexLevelFill});
        break;
    }
    case T::Boolean:
        if (L > 0)
            fills.append({r, colors.boolLevelFill});
        break;
    case T::Color:
        if (track.lastPublishedColor)
            fills.append({r, *track.lastPublishedColor});
        break;
    default: break;
    }
    return fills;
}

QList<Fill> infoCellFills(const QRectF& r, int row, const TrackInput& track, double currentValue, const Colors& colors)
{
    const int M = track.rows;
    if (M <= 0 || row < 0 || row >= M)
        return {};
    const double L = finiteOr(track.lastPublishedValue, -1);
    // The level in units of rows. With 4 rows and a normalized 0.6 it is 2.4: number cells 0 and 1
    // are full, cell 2 is filled to 0.4 and cell 3 stays empty.
    const double level = M < 2 ? L : track.publishNormalizedValues ? M * L : L;
    const double cur = finiteOr(currentValue, 0);
    switch (track.type) {
    case T::Number:
        if (std::floor(level) != row)
            return {{r, level > row ? colors.floatLevelFill : colors.division}};
        return {{r, colors.division}, {QRectF(r.x(), r.y(), r.width(), (level - row) * r.height()), colors.floatLevelFill}};
    // Index and boolean cells follow the current step's value, not the last published one; a
    // boolean value lights every row alike.
    case T::Index: return {{r, std::floor(cur) == row ? colors.indexLevelFill : colors.division}};
    case T::Boolean: return {{r, cur > 0 ? colors.boolLevelFill : colors.division}};
    case T::Color:
        return {{r, row < track.rowColors.size() ? track.rowColors.at(row) : colors.division}};
    default: return {{r, colors.division}};
    }
}

std::optional<QPointF> infoNameOrigin(const QRectF& r, double labelHeight, double m)
{
    // The label height is in points and the sprite in backing pixels, hence the factor m;
    // requiring m > 0 also protects the divisions below.
    if (!(m > 0) || !(labelHeight * m < r.height()))
        return std::nullopt;
    // Flooring happens in pixels before converting to points, so the label lands on a whole pixel.
    // A sprite 40 high at y = 0 with a 12-point label at m = 2 gives 8 pixels, or 4 points.
    return QPointF(std::floor(r.left()) / m, std::floor(r.height() / 2 + r.y() - labelHeight * m / 2) / m);
}

// ---------------------------------------------------------------- value labels

bool drawsValueLabels(int steps, double stepWidth, bool drawValueLabels) { return steps > 0 && stepWidth >= 10 && drawValueLabels; }

QString valueLabelText(const TrackInput& track, int step, double stepWidth)
{
    if (step < 0 || std::size_t(step) >= track.steps.size())
        return QString();
    const StepInput& s = track.steps[std::size_t(step)];
    if (!s.active)
        return QString();
    const QString prefix = s.locked ? QStringLiteral("L:") : QString();
    const double v = finiteOr(s.value, 0);
    switch (track.type) {
    case T::Number: {
        const double shown = std::min(v, double(track.rows));
        const bool two = stepWidth > (s.locked ? 18 : 24);
        return prefix + QString::asprintf(two ? "%.2f" : "%.1f", shown);
    }
    case T::Index: {
        // Truncates, so 2.7 shows as 2; the bound of 1e9 either way keeps the cast to qint64
        // defined for huge values.
        const double shown = std::clamp(std::trunc(std::min(v, double(track.rows - 1))), -1e9, 1e9);
        return prefix + QString::number(qint64(shown));
    }
    default: return s.locked ? QStringLiteral("L") : QString();
    }
}

QPointF valueLabelOrigin(const QRectF& spriteRect, int step, double stepWidth)
{
    // Floors to whole points: step 3 at width 10.5 from x = 29 lands on 60.
    return QPointF(std::floor(step * stepWidth + spriteRect.x()), std::floor(spriteRect.y()));
}

Capacity frameCapacity(std::size_t S, std::size_t T_, std::size_t R, std::size_t lv, std::size_t li, std::size_t nv, std::size_t ni)
{
    // Per step and track this counts one label plus the strip from trackVertices: six vertices,
    // and seven indices with the separator. With S = 16, T_ = 1, R = 4 and no labels it yields 244
    // vertices and 306 indices.
    return {((lv + 6) * S + 12) * T_ + nv + 6 * R + 6 * S + 16, ((li + 7) * S + 15) * T_ + ni + 8 * R + 8 * S + 19};
}

} // namespace StepSequencerGeometry
