/*
 * Tests ring defaults, path geometry and placement in a widget tree, reading the ring's fields and
 * Qt's child order instead of painted pixels. Layout cases compare outline points with coordinates
 * worked out by hand. The hosting test depends on order: it asks for hosts before and after
 * window.show(), then inserts rings. A ring put into a host is deleted with it; the others stay in
 * a unique_ptr.
 */
#include "ui/controls/theme/FocusRing.h"

#include <QScrollArea>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Returns the raw path elements, so the arc of a rounded outline adds its Bezier control points
// too, not just points on the curve.
QList<QPointF> points(const QPainterPath& path)
{
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.append(QPointF(path.elementAt(i)));
    return out;
}

TEST(FocusRing, NewRings)
{
    std::unique_ptr<FocusRingLayer> ring(MakeFocusRingLayer(false));
    std::unique_ptr<FocusRingLayer> cell(MakeFocusRingLayer(true));
    EXPECT_EQ(ring->strokeColor, QColor(Qt::green));
    EXPECT_EQ(ring->lineWidth, 2);
    EXPECT_EQ(ring->ringOpacity, 0);
    EXPECT_EQ(ring->zPosition, 0);
    EXPECT_EQ(cell->zPosition, 1000);
    ASSERT_TRUE(ring->shadow.has_value());
    EXPECT_EQ(ring->shadow->shadowColor, QColor(Qt::black));
    EXPECT_EQ(ring->shadow->shadowRadius, 2);
    EXPECT_EQ(ring->shadow->shadowOpacity, 1);
    EXPECT_EQ(ring->shadow->shadowOffset, QPointF(-2, -2));
    ring->setStrokeColor(Qt::yellow);
    EXPECT_EQ(ring->shadow->strokeColor, QColor(Qt::yellow));
    SetFocusRingLayerShown(ring.get(), true);
    EXPECT_EQ(ring->ringOpacity, 1);
    SetFocusRingLayerShown(ring.get(), false);
    EXPECT_EQ(ring->ringOpacity, 0);
}

TEST(FocusRing, Layout)
{
    const QRectF ringRect(10, 10, 100, 50), frame(0, 0, 200, 100);
    struct Case {
        bool flipped;
        double radius;
        QList<QPointF> outlineEnds;   // first and last point of the shadow outline
        QPointF offset;
    };
    // The ring spans x 10 to 110 and y 10 to 60, and radius 3 gives corners of 2 + 3 = 5. Flipped,
    // the outline runs from (10, 10 + 5) to (110 - 5, 60); with y up, from (10, 60 - 5) to (105,
    // 10).
    const Case cases[] = {
        {true, 0, {{10, 10}, {110, 60}}, {-2, 2}},
        {false, 0, {{10, 60}, {110, 10}}, {-2, -2}},
        {true, 3, {{10, 15}, {105, 60}}, {-2, 2}},
        {false, 3, {{10, 55}, {105, 10}}, {-2, -2}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FocusRingLayer> ring(MakeFocusRingLayer(false));
        UpdateFocusRingLayerPath(ring.get(), c.flipped, 3, c.radius, ringRect, frame);
        EXPECT_EQ(ring->geometry(), frame.toRect());
        EXPECT_EQ(ring->lineWidth, 3);
        const QList<QPointF> outline = points(ring->shadow->path);
        ASSERT_FALSE(outline.isEmpty());
        EXPECT_EQ(outline.first(), c.outlineEnds[0]) << c.flipped << c.radius;
        EXPECT_EQ(outline.last(), c.outlineEnds[1]) << c.flipped << c.radius;
        EXPECT_EQ(ring->shadow->shadowOffset, c.offset);
        // Square corners: the corner point lies on the ring; rounded ones (radius r + 2) cut it.
        const QPointF nearCorner(10.5, 10.5);
        // With corners of 5 the arc is centred on (15, 15). The probe is 4.5 away on both axes,
        // about 6.36 in all, so it falls outside the path.
        EXPECT_EQ(ring->path.contains(nearCorner), c.radius == 0) << c.radius;
        if (c.radius == 0) {
            EXPECT_EQ(outline.size(), 3);
        }
        // Every point of the outline stays on the left edge or the lower one.
        const double lower = c.flipped ? 60 : 10;
        for (const QPointF& p : outline)
            EXPECT_TRUE(std::abs(p.x() - 10) < 1e-9 || std::abs(p.y() - lower) < 1e-9 || c.radius > 0) << p.x() << "," << p.y();
    }
}

TEST(FocusRing, HostsAndInsertion)
{
    QWidget window;
    auto* scroll = new QScrollArea(&window);
    auto* table = new QTableWidget(scroll);
    // setWidget moves the table into the viewport, giving the parent chain table, viewport,
    // scroll, window that the calls below climb.
    scroll->setWidget(table);
    auto* field = new QWidget(&window);
    auto* later = new QWidget(&window);   // stacked above the scroll area

    QWidget loose;   // in no window yet
    EXPECT_EQ(findCustomFocusRingHostView(&loose, false), nullptr);
    // The table already has a window, but a top-level widget gets its native handle only when
    // shown, so the answer is still null.
    EXPECT_EQ(findCustomFocusRingHostView(table, false), nullptr);
    window.show();
    EXPECT_EQ(findCustomFocusRingHostView(table, false), scroll);   // the viewport is skipped
    EXPECT_EQ(findCustomFocusRingHostView(field, true), &window);
    QTableWidget alone;
    alone.show();
    EXPECT_EQ(findCustomFocusRingHostView(&alone, false), &alone);   // no superview: itself

    FocusRingLayer* ring = MakeFocusRingLayer(false);
    insertFocusRingLayer(table, ring, &window, false);
    EXPECT_EQ(ring->parentWidget(), &window);
    // Qt keeps sibling widgets in children() in stacking order, lowest first, so a smaller index
    // means drawn underneath.
    const QObjectList& kids = window.children();
    EXPECT_LT(kids.indexOf(ring), kids.indexOf(scroll));   // just below the subview that holds the table
    EXPECT_LT(kids.indexOf(ring), kids.indexOf(later));

    FocusRingLayer* top = MakeFocusRingLayer(false);
    insertFocusRingLayer(field, top, &window, true);
    EXPECT_EQ(window.children().last(), top);

    std::unique_ptr<FocusRingLayer> orphan(MakeFocusRingLayer(false));
    insertFocusRingLayer(field, orphan.get(), nullptr, true);   // no host: nothing
    EXPECT_EQ(orphan->parentWidget(), nullptr);
}

} // namespace
