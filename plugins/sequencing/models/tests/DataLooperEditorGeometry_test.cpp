// What the track editor draws, against golden numbers: a 4-measure take in a 1000-pixel edit area
// has a measure line every 250 pixels.
#include "plugins/sequencing/models/DataLooperEditorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace G = DataLooperEditorGeometry;

namespace {
// The right edge is at 1010 and the far y at 250, so a result that ignored the origin would miss
// the numbers below by 10 or 50.
const QRectF kArea(10, 50, 1000, 200);   // x0 10, y0 50, 1000 x 200
}

TEST(DataLooperEditorGeometry, MeasureLinesAndBeatShading)
{
    const G::Lines lines = G::measureLines(4.0, kArea, false);
    ASSERT_EQ(lines.lines.size(), 6u);   // one past the last measure
    const double xs[] = {10, 260, 510, 760, 1010, 1260};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(lines.lines[i], QLineF(xs[i], 50, xs[i], 250)) << i;
    EXPECT_EQ(lines.vertexCapacity, 36);
    EXPECT_EQ(lines.indexCapacity, 48);
    EXPECT_EQ(G::measureLines(4.0, kArea, true).lines[1], QLineF(760, 50, 760, 250));

    // A measure is 250 pixels and a beat 62.5. Beats 0 and 2 of each measure are shaded, so quads
    // start at 10, 10 + 125 = 135 and 260; five measures of two give 10.
    const G::Quads shading = G::beatShading(4.0, 4, kArea, false);
    ASSERT_EQ(shading.quads.size(), 10u);   // every other beat of measures 0 … 4
    EXPECT_EQ(shading.quads[0], QRectF(10, 50, 62.5, 200));
    EXPECT_EQ(shading.quads[1], QRectF(135, 50, 62.5, 200));
    EXPECT_EQ(shading.quads[2], QRectF(260, 50, 62.5, 200));
    EXPECT_EQ(shading.vertexCapacity, 80);
    EXPECT_EQ(shading.indexCapacity, 120);
    EXPECT_TRUE(G::beatShading(4.0, 4, QRectF(10, 50, 500, 200), false).quads.empty());   // 125 px a measure

    // At 1000 / 3.4, about 294 pixels a measure, the fifth line falls near 1186, beyond the right
    // edge at 1010.
    const G::Lines odd = G::measureLines(3.4, kArea, false);
    ASSERT_EQ(odd.lines.size(), 5u);
    EXPECT_GT(odd.lines.back().x1(), kArea.right());
    EXPECT_TRUE(G::measureLines(0, kArea, false).lines.empty());
}

TEST(DataLooperEditorGeometry, SamplesCurve)
{
    // Each sample gives two points with the same x, one at its value and one on the base line y =
    // 50. Time 2 of 4 with value 0.5 gives x = 10 + 500 and y = 50 + 100.
    const G::Strip s = G::samplesCurve({{0, 0}, {2, 0.5}, {4, 1}}, 4, kArea);
    const std::vector<QPointF> points{{10, 50}, {10, 50}, {510, 150}, {510, 50}, {1010, 250}, {1010, 50}};
    EXPECT_EQ(s.points, points);
    EXPECT_EQ(s.indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 0xFFFF}));
    EXPECT_EQ(s.vertexCapacity, 7);
    EXPECT_EQ(s.indexCapacity, 8);
    EXPECT_TRUE(G::samplesCurve({{1, 0.5}}, 1, kArea).indices.empty());   // a lone sample draws nothing

    // About two samples fall on each pixel here, so the curve must be thinned to one sample a
    // column. The insert below fails on a column seen before, and 10 to 1010 allows at most 1001
    // of them.
    DataLooperTrackValues many;
    for (int i = 0; i < 2000; ++i)
        many.push_back({i * 0.002, 0.5});
    const G::Strip dense = G::samplesCurve(many, many.back().time, kArea);
    std::set<double> columns;
    for (std::size_t i = 0; i < dense.points.size(); i += 2)
        EXPECT_TRUE(columns.insert(std::floor(dense.points[i].x())).second) << "two samples in column " << dense.points[i].x();
    EXPECT_EQ(dense.points.size(), 2 * columns.size());
    EXPECT_LE(columns.size(), 1001u);
    EXPECT_EQ(dense.vertexCapacity, 2 * 1001 + 1);
}

TEST(DataLooperEditorGeometry, GuideLinesRegionsWarpPointsAndChevrons)
{
    const G::Quads guides = G::guideLines(QRectF(0, 0, 100, 80), 1);
    ASSERT_EQ(guides.quads.size(), 87u);   // 29 dashes at each of three heights
    EXPECT_EQ(guides.quads[0], QRectF(-8, 59.5, 2, 1));
    EXPECT_EQ(guides.quads[29], QRectF(-8, 39.5, 2, 1));
    EXPECT_EQ(guides.vertexCapacity, 360);

    // The three regions stack without a gap: 0 to 25, 25 to 303 and 303 to 328, each 500 x 2 wide.
    const G::Regions r = G::regions(QRectF(0, 0, 500, 200), 166, 2);
    EXPECT_EQ(r.bottomTrack, QRectF(0, 0, 1000, 25));
    EXPECT_EQ(r.editArea, QRectF(0, 25, 1000, 278));
    EXPECT_EQ(r.topTrack, QRectF(0, 303, 1000, 25));
    EXPECT_EQ(G::warpLineRect(2, 4, r), QRectF(487.5, 25, 25, 303));
    // A length of 3.98 is drawn as 4 measures, which puts the playhead at 385; dividing by 3.98
    // would give about 386.9.
    EXPECT_DOUBLE_EQ(G::playheadX(1.5, 3.98, kArea), 10 + 1.5 / 4 * 1000);

    // The 90-pixel width is split into halves of 45, the right one first. Each 50-pixel image is
    // cropped to 45, and the left tile is mirrored.
    const auto tiles = G::chevronTiles(QRectF(0, 0, 90, 25), 50, 25);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].rect, QRectF(45, 0, 45, 25));
    EXPECT_EQ(tiles[0].source, QRectF(0, 0, 45, 25));
    EXPECT_FALSE(tiles[0].flipped);
    EXPECT_EQ(tiles[1].rect, QRectF(0, 0, 45, 25));
    EXPECT_TRUE(tiles[1].flipped);
}
