// Samples, their search, interpolation and insertion, and the packed track data read from
// outside (snapshots, the clipboard).
#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Vals = DataLooperTrackValues;

QByteArray record(double t, double v)
{
    QByteArray b(16, Qt::Uninitialized);
    DataLooperTrackValue{t, v}.writeDataValsToPtr(b.data());
    return b;
}

} // namespace

TEST(DataLooperTrackValue, PackedDataIsLittleEndianRecordsAndTrailingBytesAreIgnored)
{
    // (1.0, 0.5) as the bytes a file holds, then 24 more bytes: one record and a half.
    const unsigned char first[16] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    QByteArray data(reinterpret_cast<const char*>(first), 16);
    data += record(2.0, 0.25);
    data += QByteArray(8, '\x7f');
    ASSERT_EQ(data.size(), 40);
    const Vals vals = DataLooperTrackValue::trackValuesFromData(data);
    ASSERT_EQ(vals.size(), 2u);
    EXPECT_EQ(vals[0], (DataLooperTrackValue{1.0, 0.5}));
    EXPECT_EQ(vals[1], (DataLooperTrackValue{2.0, 0.25}));
    EXPECT_EQ(DataLooperTrackValue::dataFromTrackValues(vals), data.left(32));

    EXPECT_TRUE(DataLooperTrackValue::trackValuesFromData(data.left(15)).empty());
    EXPECT_TRUE(DataLooperTrackValue::trackValuesFromData(QByteArray()).empty());
    EXPECT_TRUE(DataLooperTrackValue::dataFromTrackValues({}).isNull());   // absent, not empty
    EXPECT_EQ((DataLooperTrackValue{0.25, 0.5}.description()), QStringLiteral("<DatRecTrackVal 0.2500 : 0.50>"));
}

TEST(DataLooperTrackValue, BadRecordsAreDroppedTimesSortedAndSamplesCapped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QByteArray data = record(3, 0.3) + record(nan, 1) + record(1, inf) + record(1, 0.1) + record(-inf, 0) + record(2, 0.2) +
                      record(1, 0.15);
    const Vals vals = DataLooperTrackValue::trackValuesFromData(data);
    // Equal times keep their order.
    EXPECT_EQ(vals, (Vals{{1, 0.1}, {1, 0.15}, {2, 0.2}, {3, 0.3}}));

    QByteArray big(qsizetype((DataLooperTrackValue::kMaxSamples + 3) * 16), '\0');
    for (std::size_t i = 0; i < DataLooperTrackValue::kMaxSamples + 3; ++i)
        DataLooperTrackValue{double(i), 0}.writeDataValsToPtr(big.data() + i * 16);
    const Vals capped = DataLooperTrackValue::trackValuesFromData(big);
    ASSERT_EQ(capped.size(), DataLooperTrackValue::kMaxSamples);
    EXPECT_EQ(capped.back().time, double(DataLooperTrackValue::kMaxSamples - 1));
}

TEST(DataLooperTrackValue, SearchAndInterpolation)
{
    struct Case {
        Vals vals;
        double x;
        std::ptrdiff_t index;
        double value;
    };
    const Vals two{{1, 0.2}, {2, 0.6}};
    const Case cases[] = {
        {{}, 1, PLTimedValueNotFound, 0.0},                 // empty
        {{{1, 0.7}}, 0.5, PLTimedValueNotFound, 0.0},       // one sample, before it
        {{{1, 0.7}}, 1, 0, 0.7},                            // on it
        {{{1, 0.7}}, 9, 0, 0.7},                            // held beyond
        {two, 1.5, 0, 0.4},                                 // between
        {two, 2, 1, 0.6},                                   // exactly on the last
        {two, 5, 1, 0.6},                                   // beyond the end
        {{{1, 0.2}, {1, 0.8}, {2, 0.0}}, 1, 1, 0.8},        // a shared time: the last of them
        {two, std::nan(""), PLTimedValueNotFound, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IndexOfTimedValueAtOrBeforeTime(c.vals, c.x), c.index) << c.x;
        EXPECT_DOUBLE_EQ(InterpolatedTimedValueAtTime(c.vals, c.x), c.value) << c.x;
    }
}

TEST(DataLooperTrackValue, InsertionKeepsTheCurve)
{
    Vals empty;
    InsertTimedValueAtTime(empty, 2);
    EXPECT_EQ(empty, (Vals{{2, 0}}));

    Vals v{{1, 0.2}, {2, 0.6}};
    InsertTimedValueAtTime(v, 0.5);    // before: the first value
    InsertTimedValueAtTime(v, 1.25);   // between: on the line
    InsertTimedValueAtTime(v, 2);      // on a sample: nothing
    InsertTimedValueAtTime(v, 3);      // after: the last value
    EXPECT_EQ(v, (Vals{{0.5, 0.2}, {1, 0.2}, {1.25, 0.3}, {2, 0.6}, {3, 0.6}}));

    // A read track may hold any finite samples: a point between two far apart in time and value
    // is still finite, and on the line between them.
    const double big = std::numeric_limits<double>::max();
    for (const Vals& far : {Vals{{-1.4e306, -big}, {1e-312, 1.4e306}}, Vals{{-big, 1}, {big, 3}}}) {
        Vals w = far;
        InsertTimedValueAtTime(w, 0);
        ASSERT_EQ(w.size(), 3u);
        EXPECT_TRUE(std::isfinite(w[1].value)) << w[1].value;
        EXPECT_TRUE(std::isfinite(InterpolatedTimedValueAtTime(far, 0)));
        EXPECT_GE(w[1].value, std::min(far[0].value, far[1].value));
        EXPECT_LE(w[1].value, std::max(far[0].value, far[1].value));
    }
    EXPECT_DOUBLE_EQ(InterpolatedTimedValueAtTime(Vals{{-big, 1}, {big, 3}}, 0), 2);

    EXPECT_EQ(CompareTimedValuesByTime({1, 0}, {2, 0}), -1);
    EXPECT_EQ(CompareTimedValuesByTime({2, 0}, {1, 0}), 1);
    EXPECT_EQ(CompareTimedValuesByTime({std::nan(""), 0}, {1, 0}), 0);
}

TEST(DataLooperTrackValue, NormaliseAndExtendToMeasure)
{
    Vals v{{1.5, 1}, {1.75, 2}, {2.0, 3}};
    DataLooperTrackValue::normalizeTimesToZero(v);
    EXPECT_EQ(v, (Vals{{0, 1}, {0.25, 2}, {0.5, 3}}));

    Vals a{{0, 0.1}, {2.25, 0.4}};
    DataLooperTrackValue::extendLastValueToMeasure(a);
    EXPECT_EQ(a.back(), (DataLooperTrackValue{3.0, 0.4}));
    Vals b{{0, 0.1}, {3.0, 0.4}};
    DataLooperTrackValue::extendLastValueToMeasure(b);
    EXPECT_EQ(b.size(), 2u);
    Vals none;
    DataLooperTrackValue::extendLastValueToMeasure(none);
    DataLooperTrackValue::normalizeTimesToZero(none);
    EXPECT_TRUE(none.empty());
}
