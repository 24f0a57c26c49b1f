// Golden geometry of the step-sequencer grid: step strips by type, grid lines, layout, cursor,
// info meters, value labels, the frame budget and 16-bit-safe batches.
#include "plugins/sequencing/models/StepSequencerGeometry.h"

#include "plugins/sequencing/models/StepSequencerTypes.h"

#include <gtest/gtest.h>

namespace {

namespace G = StepSequencerGeometry;
namespace T = StepSequencerTypes;

// Joins the vertices of all batches in order and drops colours and indices, so the tests compare
// positions only.
QList<QPointF> points(const G::DrawList& list)
{
    QList<QPointF> p;
    for (const auto& b : list.batches())
        for (const auto& v : b.vertices)
            p.append(QPointF(v.x, v.y));
    return p;
}

G::TrackInput track(std::int64_t type, int rows, QList<double> values, double fade = 0)
{
    G::TrackInput t;
    t.type = type;
    t.rows = rows;
    t.fadeTime = fade;
    // Each step starts active and unlocked; the tests change the flags they need afterwards.
    for (double v : values)
        t.steps.push_back({v, true, false});
    return t;
}

TEST(StepSequencerGeometry, IndexStepsAreBlocksThatRampToTheNextRow)
{
    const G::Colors colors;
    // Two steps of 50 px and four rows of 10 px. Value 1 fills y 11 to 20. With fade 0.5 it holds
    // up to x 25 and then slopes to row 3 at 39 and 30. The last step slopes back to the first
    // one's row, as the loop does. A slope ends 1 px short of the block it leads to: 39 against
    // 40.
    const auto list = G::trackVertices(track(T::Index, 4, {1, 3}, 0.5), QRectF(0, 0, 100, 40), colors);
    ASSERT_EQ(list.batches().size(), 1u);
    EXPECT_EQ(points(list), (QList<QPointF>{{0.5, 20}, {0.5, 11}, {25, 20}, {25, 11}, {49.5, 39}, {49.5, 30},
                                            {50.5, 40}, {50.5, 31}, {75, 40}, {75, 31}, {99.5, 19}, {99.5, 10}}));
    // Each step is one strip of six indices closed by a restart, the last step included. Without
    // the restart the strips of neighbouring steps would be joined by stray triangles.
    EXPECT_EQ(list.batches()[0].indices,
              (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, G::kPrimitiveRestart, 6, 7, 8, 9, 10, 11, G::kPrimitiveRestart}));
    const auto& v = list.batches()[0].vertices[0];
    EXPECT_FLOAT_EQ(v.r, float(colors.indexFill.redF()));
}

TEST(StepSequencerGeometry, StepShapesByType)
{
    struct Case {
        const char* name;
        G::TrackInput track;
        // Three pairs of points: at the step's left edge, where the ramp begins, and at its right
        // edge.
        QList<QPointF> first;   // the first step's six vertices
    };
    // Five of 10 rows would fill half the height, so a full column can only come from the step
    // being inactive.
    G::TrackInput inactive = track(T::Number, 10, {5, 10});
    inactive.steps[0].active = false;
    G::TrackInput nextOff = track(T::Number, 10, {5, 10}, 1);
    nextOff.steps[1].active = false;
    // Heights are value over rows: 5 of 10 rows is 50 px of 100. An index of 7 with 4 rows is held
    // to row 3, y 75 to 100. A string value of 2.7 is cut to row 2, y 50 to 75. A boolean that is
    // off still yields six vertices, all at y 0, so the number of vertices per step does not
    // depend on the values.
    const Case cases[] = {
        // 4 steps in 1000 px: columns every 250 px; fade 0 gives no ramp
        {"number", track(T::Number, 10, {5, 10, 0, 2.5}),
         {{0.5, 50}, {0.5, 0}, {249.5, 50}, {249.5, 0}, {249.5, 100}, {249.5, 0}}},
        {"number ramping the whole step to an inactive next step", nextOff,
         {{0.5, 50}, {0.5, 0}, {0.5, 50}, {0.5, 0}, {499.5, 50}, {499.5, 0}}},
        {"inactive fills its column", inactive, {{0.5, 100}, {0.5, 0}, {499.5, 100}, {499.5, 0}, {499.5, 100}, {499.5, 0}}},
        {"index at the rows is drawn in the last row", track(T::Index, 4, {7, 7}),
         {{0.5, 100}, {0.5, 76}, {499.5, 100}, {499.5, 76}, {499.5, 99}, {499.5, 75}}},
        {"boolean on, inset by 3", track(T::Boolean, 1, {1, 0}), {{3.5, 97}, {3.5, 3}, {496.5, 97}, {496.5, 3}, {496.5, 97}, {496.5, 3}}},
        {"boolean off draws nothing", track(T::Boolean, 1, {0.00001, 0}),
         {{0.5, 0}, {0.5, 0}, {499.5, 0}, {499.5, 0}, {499.5, 0}, {499.5, 0}}},
        {"string row 2 of 4", track(T::String, 4, {2.7, 0}), {{0.5, 75}, {0.5, 50}, {499.5, 75}, {499.5, 50}, {499.5, 75}, {499.5, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> p = points(G::trackVertices(c.track, QRectF(0, 0, c.track.steps.size() == 4 ? 1000 : 1000, 100), {}));
        ASSERT_GE(p.size(), 6);
        EXPECT_EQ(p.mid(0, 6), c.first);
    }
}

TEST(StepSequencerGeometry, ColourStepsTakeTheirRowsColoursAndBlendToTheNext)
{
    G::TrackInput t = track(T::Color, 2, {0, 1}, 1);
    // A colour step's value picks its row's colour, so step 0 is red and step 1 blue.
    t.rowColors = {QColor(Qt::red), QColor(Qt::blue)};
    const auto list = G::trackVertices(t, QRectF(0, 0, 100, 20), {});
    const auto& v = list.batches()[0].vertices;
    EXPECT_EQ(v[0].r, 1.0f);
    EXPECT_EQ(v[4].b, 1.0f);   // the ramp ends in the next step's colour
    t.steps[1].active = false;
    const auto held = G::trackVertices(t, QRectF(0, 0, 100, 20), {});
    const auto& w = held.batches()[0].vertices;
    // With the next step inactive there is nothing to blend to, so the ramp ends in the step's own
    // red.
    EXPECT_EQ(w[4].r, 1.0f);
    t.rowColors.clear();
    t.rows = 0;
    EXPECT_EQ(G::trackVertices(t, QRectF(0, 0, 100, 20), {}).stripCount(), 2u);   // drawn flat, nothing indexed
}

TEST(StepSequencerGeometry, GridLines)
{
    const auto lines = G::gridLines(QRectF(0, 0, 1000, 100), 2, 4);
    QList<double> xs, ys;
    // A line whose ends share an x is vertical and goes to xs; the others go to ys.
    for (const auto& l : lines)
        (l.a.x() == l.b.x() ? xs : ys).append(l.a.x() == l.b.x() ? l.a.x() : l.a.y());
    // First comes the fixed line at 0.5, then one line per step edge, 0.5 px to the left of each
    // multiple of 250. Four steps have five edges.
    EXPECT_EQ(xs, (QList<double>{0.5, -0.5, 249.5, 499.5, 749.5, 999.5}));
    EXPECT_EQ(ys, (QList<double>{0.5, 50.5, 100.5}));
    // No tracks: the step lines, one line at the bottom and the one at x = 0.5; no steps: one more.
    EXPECT_EQ(G::gridLines(QRectF(29, 0, 371, 199), 0, 8).size(), 1 + 9 + 1);
    // n steps have n + 1 edges, so no steps still give one line, and three tracks give four.
    EXPECT_EQ(G::gridLines(QRectF(29, 0, 371, 199), 3, 0).size(), 1 + 1 + 4);
}

TEST(StepSequencerGeometry, Layouts)
{
    const QRectF B(0, 0, 400, 200);
    // -1 shows all tracks. The info column is 28 px wide with a 1 px gap, so the grid starts at 29
    // and keeps 371 of the 400 px.
    const auto all = G::layout(B, 1, 2, -1, 0, true);
    EXPECT_EQ(all.grid, QRectF(29, 0, 371, 199));
    ASSERT_EQ(all.tracks.size(), 2);
    EXPECT_EQ(all.tracks[0].rect, QRectF(29, 0.5, 371, 100));
    EXPECT_EQ(all.tracks[0].index, 1);   // the bottom row is the last track
    EXPECT_EQ(all.tracks[1].rect, QRectF(29, 100.5, 371, 100));
    EXPECT_EQ(all.tracks[1].index, 0);
    ASSERT_EQ(all.infos.size(), 2);
    // An info cell is half of the grid's 199 px, 99.5, while a track's rectangle is 100 high and
    // starts 0.5 px up.
    EXPECT_EQ(all.infos[1].rect, QRectF(0, 99.5, 28, 99.5));
    EXPECT_EQ(all.infos[1].index, 0);

    // With a single track shown, the info column has one cell for each of its 5 rows and not one
    // per track. The column doubles to 56 px here, so the grid begins at 57 and is 343 wide.
    const auto one = G::layout(B, 2, 3, 1, 5, true);
    ASSERT_EQ(one.tracks.size(), 1);
    EXPECT_EQ(one.tracks[0].rect, QRectF(57, 0, 343, 199));
    EXPECT_EQ(one.tracks[0].index, 1);
    ASSERT_EQ(one.infos.size(), 5);
    EXPECT_EQ(one.infos[4].index, 4);
    EXPECT_EQ(one.infos[0].rect.width(), 56);

    const auto none = G::layout(B, 1, 2, -1, 0, false);
    EXPECT_EQ(none.tracks[0].rect.width(), 0);
    EXPECT_EQ(none.infos[0].rect.width(), 0);
    // With one track shown and the last argument false, the cells take the 371 px instead of
    // having no width. Four rows share 199 px, 49.75 each.
    EXPECT_EQ(G::layout(B, 1, 2, 0, 4, false).infos[0].rect, QRectF(0, 0.5, 371, 49.75));
    EXPECT_TRUE(G::layout(B, 1, 0, -1, 0, true).tracks.isEmpty());
}

TEST(StepSequencerGeometry, TimeCursor)
{
    // No steps give a cursor 4 px wide at the grid's left edge, where a width divided by the step
    // count would have no meaning.
    EXPECT_EQ(G::timeCursorRect(QRectF(29, 0, 371, 199), 0, 0), QRectF(29, 0, 4, 199));
    // Eight steps in 400 px are 50 px each, so step 3 starts 150 px in. The left edge of 29.5 and
    // the height of 199.5 are rounded down to whole pixels.
    EXPECT_EQ(G::timeCursorRect(QRectF(29.5, 0, 400, 199.5), 8, 3), QRectF(179, 0, 50, 199));
    G::DrawList d;
    d.appendStrokedQuad(QRectF(0, 0, 10, 10), 2, Qt::white);
    EXPECT_EQ(d.stripCount(), 4u);
}

TEST(StepSequencerGeometry, InfoMeters)
{
    const G::Colors c;
    const QRectF r(0, 0, 28, 100);
    G::TrackInput idx = track(T::Index, 5, {});
    // Published index values are normalised: 0.5 over rows 0..4 is row 2, and with 20 px rows that
    // is y 40 to 60. The first fill is the background, the second the level.
    idx.lastPublishedValue = 0.5;
    auto fills = G::infoMeterFills(r, idx, c);
    ASSERT_EQ(fills.size(), 2);
    EXPECT_EQ(fills[1].rect, QRectF(0, 40, 28, 20));
    EXPECT_EQ(fills[1].color, c.indexLevelFill);
    idx.lastPublishedValue = -1;   // nothing published yet
    EXPECT_EQ(G::infoMeterFills(r, idx, c).size(), 1);

    G::TrackInput num = track(T::Number, 12, {});
    // Unnormalised values are measured against the rows instead: 3 of 12 is a quarter of the 100
    // px.
    num.publishNormalizedValues = false;
    num.lastPublishedValue = 3;
    EXPECT_EQ(G::infoMeterFills(r, num, c)[1].rect, QRectF(0, 0, 28, 25));

    G::TrackInput col = track(T::Color, 3, {});
    col.lastPublishedColor = QColor(Qt::green);
    EXPECT_EQ(G::infoMeterFills(r, col, c)[1].color, QColor(Qt::green));

    // One track shown: row 2 of a number track at level 2.5 is half lit.
    num.lastPublishedValue = 2.5;
    const auto cell = G::infoCellFills(QRectF(0, 50, 28, 10), 2, num, 0, c);
    ASSERT_EQ(cell.size(), 2);
    EXPECT_EQ(cell[1].rect, QRectF(0, 50, 28, 5));
    // Row 1 lies wholly below the level of 2.5, so its first fill already has the lit colour.
    EXPECT_EQ(G::infoCellFills(QRectF(0, 0, 28, 10), 1, num, 0, c)[0].color, c.floatLevelFill);
    // An index track takes its level from the argument: idx still holds -1 here, yet 3.4 lights
    // row 3. A number track goes by its last published value, and the 0 passed above has no
    // effect.
    EXPECT_EQ(G::infoCellFills(QRectF(0, 0, 28, 10), 3, idx, 3.4, c)[0].color, c.indexLevelFill);
    // Row 9 is past the track's 5 rows and gets no fill at all.
    EXPECT_TRUE(G::infoCellFills(QRectF(0, 0, 28, 10), 9, idx, 3.4, c).isEmpty());

    EXPECT_EQ(G::infoNameOrigin(QRectF(0, 0, 28, 40), 10, 2), QPointF(0, 5));
    // A cell too low for the text returns no origin, and callers have to check for that before
    // drawing the name.
    EXPECT_FALSE(G::infoNameOrigin(QRectF(0, 0, 28, 19), 10, 2));
}

TEST(StepSequencerGeometry, ValueLabels)
{
    struct Case {
        std::int64_t type;
        double value;
        bool locked;
        double width;
        const char* text;   // nullptr: no label
    };
    // The width decides the decimals: 24 px leaves "6.2" and 25 px has room for "6.21". Values are
    // held to the track first, so 40 on 12 rows reads 12.00, and index 20 reads 11, the last row.
    // A locked step gets an L, which on a boolean step stands alone.
    const Case cases[] = {
        {T::Number, 6.21, false, 24, "6.2"}, {T::Number, 6.21, false, 25, "6.21"}, {T::Number, 6.21, true, 18, "L:6.2"},
        {T::Number, 6.21, true, 19, "L:6.21"}, {T::Number, 40, false, 30, "12.00"}, {T::Index, 2.7, false, 30, "2"},
        {T::Index, 20, true, 30, "L:11"},     {T::Boolean, 1, true, 30, "L"},      {T::Color, 1, false, 30, nullptr},
    };
    for (const Case& c : cases) {
        G::TrackInput t = track(c.type, 12, {c.value});
        t.steps[0].locked = c.locked;
        const QString text = G::valueLabelText(t, 0, c.width);
        if (c.text)
            EXPECT_EQ(text, QString::fromLatin1(c.text));
        else
            EXPECT_TRUE(text.isNull());
    }
    // Labels need columns of at least 10 px, and with no steps there are none at any width.
    EXPECT_FALSE(G::drawsValueLabels(8, 9.9, true));
    EXPECT_TRUE(G::drawsValueLabels(8, 10, true));
    EXPECT_FALSE(G::drawsValueLabels(0, 50, true));
    // Step 2 starts at 10.5 + 2 × 12.5 = 35.5. Both coordinates are rounded down.
    EXPECT_EQ(G::valueLabelOrigin(QRectF(10.5, 3.7, 100, 20), 2, 12.5), QPointF(35, 3));
}

TEST(StepSequencerGeometry, FrameBudget)
{
    const auto c = G::frameCapacity(8, 2, 2, 40, 60, 100, 150);
    // The 6 added per step are the vertices of its strip, and the 7 in the indices below are those
    // six and the restart. If the shape of a strip changes, this budget has to change with it.
    EXPECT_EQ(c.vertices, ((40u + 6) * 8 + 12) * 2 + 100 + 6 * 2 + 6 * 8 + 16);
    EXPECT_EQ(c.indices, ((60u + 7) * 8 + 15) * 2 + 150 + 8 * 2 + 8 * 8 + 19);
}

TEST(StepSequencerGeometry, BatchesNeverOutgrowSixteenBitIndices)
{
    // 20000 steps of six vertices make 120000, more than 16 bits can address, so the list has to
    // be split.
    G::TrackInput t = track(T::Number, 10, QList<double>(20000, 5.0));
    const auto list = G::trackVertices(t, QRectF(0, 0, 100000, 100), {});
    EXPECT_EQ(list.vertexCount(), 6u * 20000);
    EXPECT_GE(list.batches().size(), 2u);
    for (const auto& b : list.batches()) {
        EXPECT_LE(b.vertices.size(), G::kMaxBatchVertices);
        // Indices count from the start of their own batch, and the restart value is the one
        // exception to the range check.
        for (std::uint16_t i : b.indices)
            EXPECT_TRUE(i == G::kPrimitiveRestart || i < b.vertices.size());
    }
}

TEST(StepSequencerGeometry, ThemeColoursComeFromTheDictionary)
{
    // A colour is taken only from a QColor. The string "blue" is not parsed, and the default
    // stays.
    const auto c = G::Colors::fromDict({{"division", QColor(Qt::red)}, {"floatFill", "blue"}});
    EXPECT_EQ(c.division, QColor(Qt::red));
    EXPECT_EQ(c.floatFill, G::Colors().floatFill);
}

} // namespace
