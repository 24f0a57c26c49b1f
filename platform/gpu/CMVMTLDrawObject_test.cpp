/*
 * Checks the geometry a draw object gathers on the CPU, without any GL context. The tests encode
 * shapes, then read back the vertices, indices and counts. They pin down three promises that
 * callers build on: exact room per shape, indices that follow the vertices already present, and
 * refusal of bad input without a partial write.
 */
#include "platform/gpu/CMVMTLDrawObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Ends a strip; short so that expected index lists stay readable.
constexpr uint16_t R = CMVMTLDrawObject::restartIndex;
}

// The object must have room for at least one vertex and one index, and vertex numbers must fit in
// 16 bits: 70000 is past the limit of 65535.
TEST(CMVMTLDrawObject, CreationRefusesUselessOrUnindexableSizes)
{
    EXPECT_EQ(CMVMTLDrawObject::createWithGeometryBufferCount(0, 5), nullptr);
    EXPECT_EQ(CMVMTLDrawObject::createWithGeometryBufferCount(4, 0), nullptr);
    EXPECT_EQ(CMVMTLDrawObject::createWithGeometryBufferCount(70000, 10), nullptr);   // beyond 16-bit indices
    EXPECT_NE(CMVMTLDrawObject::createWithGeometryBufferCount(4, 5), nullptr);
}

TEST(CMVMTLDrawObject, PrimitivesUseTheRoomTheCallersReserve)
{
    // The callers size their objects by these counts: 4/5 per quad, 2n/2n+1 per n-point line,
    // 10/11 per stroked rectangle, and what updateVertexCount answers for circles.
    struct Row {
        const char* name;
        int vertices, indices;
        std::function<bool(CMVMTLDrawObject&)> encode;
    };
    const QPointF line[3] = {{0, 0}, {10, 0}, {10, 10}};
    // The counts start at 0 because the update functions add to what they are given; callers can
    // thus sum several shapes before creating one object.
    int cv = 0, ci = 0;
    // The centre here differs from the one encoded below, (5, 5), while the radius is the same:
    // the room must not depend on where the circle lies.
    CMVMTLDrawObject::updateVertexCountForFilledCircle(&cv, &ci, QPointF(), 10, PLMTLPrimitiveType::TriangleStrip);
    int av = 0, ai = 0;
    CMVMTLDrawObject::updateVertexCountForStrokedArc(&av, &ai, 20, 0, M_PI, PLMTLPrimitiveType::TriangleStrip);
    // The stroked shapes cost as much as a closed line of five points, the four corners and the
    // first again: 2 * 5 = 10 vertices and 10 + 1 = 11 indices.
    const Row rows[] = {
        {"quad", 4, 5, [](auto& o) { return o.encodeQuad(QRectF(0, 0, 4, 4), Qt::red); }},
        {"line", 6, 7, [&](auto& o) { return o.encodePointsAsLine(line, 3, 2.0, Qt::red); }},
        {"stroked quad", 10, 11, [](auto& o) { return o.encodeStrokedQuad(QRectF(0, 0, 4, 4), 1, Qt::red); }},
        {"diamond", 4, 5, [](auto& o) { return o.encodeDiamond(QRectF(0, 0, 4, 4), Qt::red); }},
        {"stroked diamond", 10, 11, [](auto& o) { return o.encodeStrokedDiamond(QRectF(0, 0, 4, 4), 1, Qt::red); }},
        {"circle", cv, ci, [](auto& o) { return o.encodeFilledCircleWithCenter(QPointF(5, 5), 10, Qt::red); }},
        {"arc", av, ai, [](auto& o) { return o.encodeStrokedArcWithCenter(QPointF(5, 5), 20, 0, M_PI, 2, Qt::red); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Capacity equal to the expected counts proves that the shape fits in them, and the equal
        // counts afterwards prove that it uses them up.
        auto exact = CMVMTLDrawObject::createWithGeometryBufferCount(r.vertices, r.indices);
        ASSERT_TRUE(r.encode(*exact));
        EXPECT_EQ(exact->geometryBufferVertexCount(), r.vertices);
        EXPECT_EQ(exact->indexCount(), r.indices);
        // A shape closes with a restart, so the next one encoded does not join onto its strip.
        EXPECT_EQ(exact->indices().back(), R);
        // One slot short of either kind: nothing is written.
        for (auto [v, i] : {std::pair{r.vertices - 1, r.indices}, std::pair{r.vertices, r.indices - 1}}) {
            // Creation answers nullptr for a count below 1, and encoding into that would
            // dereference null.
            if (v < 1 || i < 1)
                continue;
            auto tight = CMVMTLDrawObject::createWithGeometryBufferCount(v, i);
            EXPECT_FALSE(r.encode(*tight));
            // Both counts must stay 0: vertices written before the index check failed would use up
            // room and shift the base of later shapes.
            EXPECT_EQ(tight->geometryBufferVertexCount(), 0);
            EXPECT_EQ(tight->indexCount(), 0);
        }
    }
}

TEST(CMVMTLDrawObject, QuadCornersAndRawIndicesFollowTheBase)
{
    auto o = CMVMTLDrawObject::createWithGeometryBufferCount(16, 16);
    ASSERT_TRUE(o->encodeQuad(QRectF(1, 2, 3, 4), QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f)));
    const auto v = o->vertices();
    // Bottom-left, top-left, bottom-right, top-right in y-up coordinates.
    const float expected[4][2] = {{1, 2}, {1, 6}, {4, 2}, {4, 6}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[size_t(i)].position[0], expected[i][0]);
        EXPECT_FLOAT_EQ(v[size_t(i)].position[1], expected[i][1]);
        EXPECT_EQ(v[size_t(i)].texIndex, CMVMTLDrawObject::noTexture);
        // QColor stores channels as 16-bit integers, so 0.75 comes back slightly off and needs a
        // tolerance.
        EXPECT_NEAR(v[size_t(i)].color[2], 0.75, 1e-3);
    }
    // The quad took vertices 0 to 3, so base is 4 and the triangle's indices are 4, 5 and 6. Raw
    // indices are stored as given; without the base they would point into the quad.
    const int base = o->geometryBufferVertexCount();
    const QPointF tri[3] = {{0, 0}, {1, 0}, {0, 1}};
    // The caller supplies the closing restart itself, as encodeRawPoints adds none: the final list
    // holds 5 + 4 = 9 indices.
    const uint16_t idx[4] = {uint16_t(base), uint16_t(base + 1), uint16_t(base + 2), R};
    ASSERT_TRUE(o->encodeRawPoints(tri, 3, idx, 4, Qt::white));
    EXPECT_EQ(o->indices(), (std::vector<uint16_t>{0, 1, 2, 3, R, 4, 5, 6, R}));
}

TEST(CMVMTLDrawObject, LinesAreAsWideAsAskedAndRefuseBadInput)
{
    auto o = CMVMTLDrawObject::createWithGeometryBufferCount(64, 64);
    const QPointF pts[3] = {{0, 0}, {10, 0}, {10, 10}};
    ASSERT_TRUE(o->encodePointsAsLine(pts, 3, 4.0, Qt::red));
    const auto v = o->vertices();
    // The straight ends sit 2 units either side of the line; the corner is mitred.
    EXPECT_FLOAT_EQ(std::fabs(v[0].position[1] - v[1].position[1]), 4.0f);
    // Vertices come in pairs per point, so 4 and 5 belong to the last point, where the line runs
    // vertically and its width shows in x.
    EXPECT_FLOAT_EQ(std::fabs(v[4].position[0] - v[5].position[0]), 4.0f);
    // At the right-angled corner (10, 0) the mitre reaches half the width divided by cos 45°: 2 *
    // sqrt(2), about 2.83.
    EXPECT_NEAR(std::hypot(v[2].position[0] - 10, v[2].position[1]), 2.0 * std::sqrt(2.0), 1e-4);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QPointF bad[2] = {{0, 0}, {nan, 1}};
    const QPointF one[1] = {{0, 0}};
    const QPointF same[2] = {{3, 3}, {3, 3}};
    // Holds the 6 vertices of the good line; the refused calls below must leave that number alone.
    const int before = o->geometryBufferVertexCount();
    EXPECT_FALSE(o->encodePointsAsLine(bad, 2, 1, Qt::red));
    EXPECT_FALSE(o->encodePointsAsLine(one, 1, 1, Qt::red));
    EXPECT_FALSE(o->encodePointsAsLine(pts, 3, 0, Qt::red));
    EXPECT_FALSE(o->encodeQuad(QRectF(0, 0, nan, 1), Qt::red));
    EXPECT_FALSE(o->encodeFilledCircleWithCenter(QPointF(0, 0), -1, Qt::red));
    EXPECT_EQ(o->geometryBufferVertexCount(), before);
    // Repeated points make a short, still finite line.
    ASSERT_TRUE(o->encodePointsAsLine(same, 2, 1, Qt::red));
    for (const auto& vx : o->vertices())
        EXPECT_TRUE(std::isfinite(vx.position[0]) && std::isfinite(vx.position[1]));
}
