/*
 * Works out where modular windows may sit, using functions over plain rectangles that share no
 * changing state. Placement rests on anchorPoint and placeRect, which undo each other for the same
 * anchor. Snapping turns another frame into four border strips, widens them by the snap distance
 * and tests them with hits against strips of the frame in hand; a move then shifts the origin,
 * while a resize pulls one edge and clamps the size from the opposite anchor. Separate helpers
 * find room for a new window and convert the stored text forms.
 */
#include "ui/workspace/windows/ModWinGeometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ModWinGeometry {

// Middle anchors share their numbers with the Side values, so codes 5 to 8 list just themselves,
// while a corner lists the two sides that meet there.
QList<int> sideListForAnchor(int anchor)
{
    switch (anchor) {
    case 0: return {SideLeft, SideRight, SideTop, SideBottom};
    case 1: return {SideTop, SideLeft};
    case 2: return {SideTop, SideRight};
    case 3: return {SideBottom, SideLeft};
    case 4: return {SideBottom, SideRight};
    case 5: return {SideTop};
    case 6: return {SideRight};
    case 7: return {SideBottom};
    case 8: return {SideLeft};
    default: return {};
    }
}

// Accepts corner codes as well and maps them diagonally, 1 with 4 and 2 with 3; the centre and
// unknown codes come back unchanged.
int oppositeSide(int side)
{
    switch (side) {
    case 1: return 4;
    case 4: return 1;
    case 2: return 3;
    case 3: return 2;
    case SideTop: return SideBottom;
    case SideBottom: return SideTop;
    case SideRight: return SideLeft;
    case SideLeft: return SideRight;
    default: return side;
    }
}

QPointF anchorPoint(const QRectF& r, int anchor)
{
    const double mx = r.center().x(), my = r.center().y();
    switch (anchor) {
    case 0: return {mx, my};
    case 1: return {r.left(), r.top()};
    case 2: return {r.right(), r.top()};
    case 3: return {r.left(), r.bottom()};
    case 4: return {r.right(), r.bottom()};
    case 5: return {mx, r.top()};
    case 6: return {r.right(), my};
    case 7: return {mx, r.bottom()};
    case 8: return {r.left(), my};
    default: return r.topLeft();
    }
}

// Steps back from the point by the part of the size that lies left of and above the anchor. A 100
// x 50 size with anchor 4 on (200, 100) gives (100, 50, 100, 50).
QRectF placeRect(const QSizeF& s, const QPointF& p, int anchor)
{
    const double w = s.width(), h = s.height();
    switch (anchor) {
    case 0: return {p.x() - w / 2, p.y() - h / 2, w, h};
    case 1: return {p.x(), p.y(), w, h};
    case 2: return {p.x() - w, p.y(), w, h};
    case 3: return {p.x(), p.y() - h, w, h};
    case 4: return {p.x() - w, p.y() - h, w, h};
    case 5: return {p.x() - w / 2, p.y(), w, h};
    case 6: return {p.x() - w, p.y() - h / 2, w, h};
    case 7: return {p.x() - w / 2, p.y() - h, w, h};
    case 8: return {p.x(), p.y() - h / 2, w, h};
    default: return {p.x(), p.y(), w, h};
    }
}

QRectF edgeStrip(const QRectF& f, int side)
{
    switch (side) {
    case SideLeft: return {f.x(), f.y(), kBorder, f.height()};
    case SideRight: return {f.right() - kBorder, f.y(), kBorder, f.height()};
    case SideTop: return {f.x(), f.y(), f.width(), kBorder};
    case SideBottom: return {f.x(), f.bottom() - kBorder, f.width(), kBorder};
    default: return {};
    }
}

double roundAway(double v)
{
    return std::round(v);   // std::round rounds halves away from zero
}

QRectF roundRect(const QRectF& r)
{
    return {roundAway(r.x()), roundAway(r.y()), roundAway(r.width()), roundAway(r.height())};
}

// Rects that merely touch give a width or height of 0 and do not count, which makes the snap
// distance exclusive.
bool hits(const QRectF& a, const QRectF& b)
{
    const double w = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double h = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return w > 0 && h > 0;
}

QRectF grown(const QRectF& r, double dx, double dy)
{
    return r.adjusted(-dx, -dy, dx, dy);
}

QRectF moveRectSoWithinRect(QRectF r, const QRectF& b)
{
    // The right and bottom corrections come first so that the left and top ones win when the rect
    // is too large. Within bounds from 0 to 1000, a rect at x -50 and 2000 wide first goes to
    // -1000, then to 0.
    if (r.right() > b.right())
        r.moveLeft(r.x() - (r.right() - b.right()));
    if (r.x() < b.x())
        r.moveLeft(b.x());
    if (r.bottom() > b.bottom())
        r.moveTop(r.y() - (r.bottom() - b.bottom()));
    if (r.y() < b.y())
        r.moveTop(b.y());
    return r;
}

bool keepsApart(const QRect& r, const QList<QRect>& taken, int margin)
{
    const QRect near = r.adjusted(-margin + 1, -margin + 1, margin - 1, margin - 1);
    return std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(near); });
}

std::optional<QPoint> firstFreeSpot(const QSize& size, const QRect& area, const QList<QRect>& taken, int margin)
{
    if (size.isEmpty() || area.isEmpty())
        return std::nullopt;
    // The place lies at the area's edge or beside a taken window.
    QList<int> xs{area.left() + margin}, ys{area.top() + margin};
    // QRect's right() and bottom() are the last pixel inside, hence the extra 1: a window at x 24
    // and 400 wide ends at 423, and with margin 24 the next column is 448.
    for (const QRect& t : taken) {
        xs.append(t.right() + 1 + margin);
        ys.append(t.bottom() + 1 + margin);
    }
    // Sorting gives the promised order, top rows first and left to right within a row. Duplicate
    // values merely repeat a test.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const QRect inner = area.adjusted(margin, margin, -margin, -margin);
    for (int y : ys) {
        // A column may come from one window and the row from another, so a candidate has to be
        // checked against the whole taken list, not just the window it lies beside.
        for (int x : xs) {
            const QRect r(QPoint(x, y), size);
            if (!inner.contains(r))
                continue;
            if (keepsApart(r, taken, margin))
                return r.topLeft();
        }
    }
    return std::nullopt;
}

BorderRects borderRectsForFrame(const QRectF& f)
{
    return {edgeStrip(f, SideLeft), edgeStrip(f, SideBottom), edgeStrip(f, SideRight), edgeStrip(f, SideTop)};
}

QRectF snapMovedFrame(QRectF n, const QList<BorderRects>& others)
{
    // The strips of n are rebuilt for each test, so a later test sees the position an earlier one
    // left, and a later window can override the snap to an earlier one. Reordering the tests
    // changes the result when several match.
    for (const BorderRects& o : others) {
        const QRectF l2 = grown(o.left, kSnap, kSnap), b2 = grown(o.bottom, kSnap, kSnap);
        const QRectF r2 = grown(o.right, kSnap, kSnap), t2 = grown(o.top, kSnap, kSnap);
        const double w = n.width(), h = n.height();
        // The left edge lands on the start of the other's right strip, not on its outer edge, so
        // the two 3-point borders coincide. With the other's right edge at 500, a frame at x 502
        // moves to 497.
        if (hits(edgeStrip(n, SideLeft), r2))
            n.moveLeft(o.right.x());
        if (hits(edgeStrip(n, SideLeft), l2))
            n.moveLeft(o.left.x());
        if (hits(edgeStrip(n, SideRight), r2))
            n.moveLeft(o.right.right() - w);
        if (hits(edgeStrip(n, SideRight), l2))
            n.moveLeft(o.left.right() - w);
        if (hits(edgeStrip(n, SideBottom), t2))
            n.moveTop(o.top.bottom() - h);
        if (hits(edgeStrip(n, SideBottom), b2))
            n.moveTop(o.bottom.bottom() - h);
        if (hits(edgeStrip(n, SideTop), t2))
            n.moveTop(o.top.y());
        if (hits(edgeStrip(n, SideTop), b2))
            n.moveTop(o.bottom.y());
    }
    return n;
}

// The anchor is the point that must stay still, opposite the edge being dragged: dragging the left
// edge holds the right middle, and the corner drag holds the top left.
int anchorForResizeEdge(ResizeEdge edge)
{
    switch (edge) {
    case ResizeEdge::Corner: return 1;
    case ResizeEdge::Left: return 6;
    case ResizeEdge::Right: return 8;
    case ResizeEdge::Bottom: return 5;
    }
    return 1;
}

// Growing from the anchor keeps the fixed edge in place: (270, 100, 25, 100) with a 50 x 50
// minimum and anchor 6 keeps its right edge at 295 and becomes (245, 100, 50, 100).
QRectF clampSize(const QRectF& r, const QSizeF& minSize, int anchor)
{
    if (r.width() >= minSize.width() && r.height() >= minSize.height())
        return r;
    const QSizeF s(std::max(r.width(), minSize.width()), std::max(r.height(), minSize.height()));
    return placeRect(s, anchorPoint(r, anchor), anchor);
}

QRectF resizedFrame(const QRectF& f, ResizeEdge edge, const QPointF& d, const QSizeF& minSize,
                    const QList<BorderRects>& others, const QList<BorderRects>& below)
{
    double dw = 0, dh = 0;
    switch (edge) {
    // A pointer moving left has a negative x but widens the window, so the sign is turned round.
    case ResizeEdge::Left: dw = -roundAway(d.x()); break;
    case ResizeEdge::Right: dw = roundAway(d.x()); break;
    case ResizeEdge::Bottom: dh = roundAway(d.y()); break;
    case ResizeEdge::Corner: dw = roundAway(d.x()); dh = roundAway(d.y()); break;
    }
    const int anchor = anchorForResizeEdge(edge);
    // The minimum is applied before placing, so dragging far past the fixed edge cannot give a
    // negative size or push that edge along.
    const QSizeF size(std::max(minSize.width(), f.width() + dw), std::max(minSize.height(), f.height() + dh));
    QRectF n = roundRect(placeRect(size, anchorPoint(f, anchor), anchor));

    auto setLeftKeepingRight = [&](double x) { n.setLeft(x); };
    auto setRightKeepingLeft = [&](double x) { n.setRight(x); };
    auto setBottomKeepingTop = [&](double y) { n.setBottom(y); };
    // A snap here moves one edge and so changes the size, unlike in snapMovedFrame. It may pull
    // the edge inwards below the minimum, which is why a clamp follows each test, before the next
    // one builds its strip from n.
    for (const BorderRects& o : others) {
        const QRectF l2 = grown(o.left, kSnap, kSnap), b2 = grown(o.bottom, kSnap, kSnap);
        const QRectF r2 = grown(o.right, kSnap, kSnap), t2 = grown(o.top, kSnap, kSnap);
        if (edge == ResizeEdge::Left) {
            if (hits(edgeStrip(n, SideLeft), r2))
                setLeftKeepingRight(o.right.x());
            n = clampSize(n, minSize, 6);
            if (hits(edgeStrip(n, SideLeft), l2))
                setLeftKeepingRight(o.left.x());
            n = clampSize(n, minSize, 6);
        }
        // A corner drag runs this block and the bottom one, so both axes can snap to the same
        // window.
        if (edge == ResizeEdge::Right || edge == ResizeEdge::Corner) {
            if (hits(edgeStrip(n, SideRight), l2))
                setRightKeepingLeft(o.left.right());
            n = clampSize(n, minSize, 8);
            if (hits(edgeStrip(n, SideRight), r2))
                setRightKeepingLeft(o.right.right());
            n = clampSize(n, minSize, 8);
        }
        if (edge == ResizeEdge::Bottom || edge == ResizeEdge::Corner) {
            if (hits(edgeStrip(n, SideBottom), t2))
                setBottomKeepingTop(o.top.bottom());
            n = clampSize(n, minSize, 5);
            if (hits(edgeStrip(n, SideBottom), b2))
                setBottomKeepingTop(o.bottom.bottom());
            n = clampSize(n, minSize, 5);
        }
    }
    if (edge == ResizeEdge::Corner) {
        // These strips are widened sideways only, so n has to overlap the lower window's real
        // height; being within the snap distance vertically is not enough.
        for (const BorderRects& o : below) {
            if (hits(edgeStrip(n, SideRight), grown(o.left, kSnap, 0)))
                setRightKeepingLeft(o.left.right());
            n = clampSize(n, minSize, 8);
            if (hits(edgeStrip(n, SideRight), grown(o.right, kSnap, 0)))
                setRightKeepingLeft(o.right.right());
            n = clampSize(n, minSize, 8);
        }
    }
    return n;
}

bool isAttached(const QRectF& frame, const QRectF& other, int side)
{
    // Strips that do not meet intersect to an empty rect, whose zero size fails both tests below.
    const QRectF i = edgeStrip(frame, side).intersected(edgeStrip(other, oppositeSide(side)));
    // The across measure is rounded, so an overlap of 2.6 still counts as 3. Requiring more than
    // the border thickness along the side rules out windows that share just a 3 x 3 corner.
    if (side == SideLeft || side == SideRight)
        return roundAway(i.width()) == kBorder && i.height() > kBorder;
    return roundAway(i.height()) == kBorder && i.width() > kBorder;
}

static QString num(double v)
{
    return QString::number(v, 'g', 15);
}

QString stringFromRect(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
}

QString stringFromSize(const QSizeF& s)
{
    return QStringLiteral("{%1, %2}").arg(num(s.width()), num(s.height()));
}

// The numbers of a text form, in order; bad or missing numbers are zeros.
static QList<double> numbersIn(const QString& s, int count)
{
    // Braces, commas and other text are skipped rather than checked. Exponents are accepted
    // because num can write them for very large or small values.
    static const QRegularExpression re(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> out;
    auto it = re.globalMatch(s);
    while (it.hasNext() && out.size() < count) {
        const double v = it.next().captured(0).toDouble();
        // A number too large for a double becomes infinite and is replaced by 0, so it cannot
        // reach a window frame.
        out.append(std::isfinite(v) ? v : 0.0);
    }
    // Padding guarantees the count the callers index without checking.
    while (out.size() < count)
        out.append(0.0);
    return out;
}

QRectF rectFromString(const QString& s)
{
    const QList<double> n = numbersIn(s, 4);
    return {n[0], n[1], n[2], n[3]};
}

QSizeF sizeFromString(const QString& s)
{
    const QList<double> n = numbersIn(s, 2);
    return {n[0], n[1]};
}

} // namespace ModWinGeometry
