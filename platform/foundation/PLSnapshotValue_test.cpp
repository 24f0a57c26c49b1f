/*
 * Checks each reader against a table of inputs and expected results, with nullopt for a value that
 * must be refused. A refusal is thus told apart from a genuine 0, false or blank result. The
 * tables mix accepted kinds, values at the edge of a range and kinds that QVariant itself would
 * convert. A row that fails prints its input through show() and the loop goes on, so one run
 * reports all the bad rows of a table.
 */
#include "platform/foundation/PLSnapshotValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// One table row: the value as a caller would pass it, and the expected reading.
template <class T>
struct Case {
    QVariant in;
    std::optional<T> out;
};

std::string show(const QVariant& v)
{
    // typeName() is null for an invalid QVariant, and a std::string must not be built from null.
    // The type name matters because lists and maps print no text of their own.
    return std::string(v.typeName() ? v.typeName() : "invalid") + " " + v.toString().toStdString();
}

} // namespace

TEST(PLSnapshotValue, Number)
{
    const Case<double> cases[] = {
        {qint64(60), 60.0},
        {int(-3), -3.0},
        {uint(7), 7.0},
        {quint64(1) << 60, std::ldexp(1.0, 60)},
        {29.97, 29.97},
        {QVariant(float(0.5)), 0.5},
        {true, 1.0},   // a stored YES where a number belongs counts as 1
        {false, 0.0},
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {QVariant(std::numeric_limits<float>::infinity()), std::nullopt},
        {QStringLiteral("12"), std::nullopt},   // numbers written as text are not numbers
        {QByteArray("1"), std::nullopt},
        {QVariantList{1}, std::nullopt},
        {QVariantMap{}, std::nullopt},
        {QDateTime::fromSecsSinceEpoch(0), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLSnapshotValue::number(c.in), c.out) << show(c.in);
}

TEST(PLSnapshotValue, Integer)
{
    // Carries its own min and max, which Case has no room for. The rows with kMin and kMax test
    // the limits of qint64 itself; the later ones test a narrower range. There the cut comes
    // before the range check: 5.99 becomes 5 and fits 0...5, and -0.5 becomes 0 and fits too. 1e12
    // fits a qint64 but not the 32-bit range given with it.
    const struct {
        QVariant in;
        qint64 min, max;
        std::optional<qint64> out;
    } cases[] = {
        {qint64(60), kMin, kMax, 60},
        {kMax, kMin, kMax, kMax},
        {kMin, kMin, kMax, kMin},
        {quint64(kMax), kMin, kMax, kMax},
        {quint64(kMax) + 1, kMin, kMax, std::nullopt},   // does not wrap to a negative
        {true, kMin, kMax, 1},
        {2.9, kMin, kMax, 2},   // reals are cut toward zero
        {-2.9, kMin, kMax, -2},
        {-9223372036854775808.0, kMin, kMax, kMin},
        {9223372036854775808.0, kMin, kMax, std::nullopt},   // 2^63 is out of range
        {1e300, kMin, kMax, std::nullopt},
        {kNaN, kMin, kMax, std::nullopt},
        {kInf, kMin, kMax, std::nullopt},
        {QStringLiteral("3"), kMin, kMax, std::nullopt},
        {QVariant(), kMin, kMax, std::nullopt},
        // The caller's range.
        {qint64(5), 0, 5, 5},
        {qint64(6), 0, 5, std::nullopt},
        {-1, 0, 5, std::nullopt},
        {5.99, 0, 5, 5},
        {1e12, -2147483648LL, 2147483647LL, std::nullopt},
        {-0.5, 0, 5, 0},
    };
    // Comparing optionals also fails when a value comes back where nullopt is expected, whatever
    // that value is.
    for (const auto& c : cases)
        EXPECT_EQ(PLSnapshotValue::integer(c.in, c.min, c.max), c.out) << show(c.in) << " in " << c.min << "..." << c.max;
}

TEST(PLSnapshotValue, Bool)
{
    // -0.5 is true although integer() would cut it to 0: the test for nonzero is made on the uncut
    // number. NaN also differs from 0 but gives nullopt, since number() refuses it first.
    const Case<bool> cases[] = {
        {true, true},
        {false, false},
        {qint64(1), true},   // older files store flags as numbers
        {qint64(0), false},
        {qint64(2), true},
        {-0.5, true},
        {0.0, false},
        {kNaN, std::nullopt},
        {QStringLiteral("YES"), std::nullopt},
        {QStringLiteral("true"), std::nullopt},
        {QStringLiteral("1"), std::nullopt},
        {QVariantList{}, std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLSnapshotValue::boolean(c.in), c.out) << show(c.in);
}

TEST(PLSnapshotValue, String)
{
    // The byte array, number and bool rows are kinds that QVariant::toString() would convert, so
    // they fail if the type check is lost.
    const Case<QString> cases[] = {
        {QStringLiteral("Main Output"), QStringLiteral("Main Output")},
        {QStringLiteral(""), QStringLiteral("")},
        {QByteArray("bytes"), std::nullopt},
        {qint64(12), std::nullopt},
        {true, std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLSnapshotValue::string(c.in), c.out) << show(c.in);
}

TEST(PLSnapshotValue, Size)
{
    // The text rows cover uneven spacing and exponents: -1.5e2 is -150. "{1px, 2}" is refused
    // because the whole piece between separators must be a number, and the four numbers of a rect
    // fail at the third.
    const Case<QSizeF> cases[] = {
        {QSizeF(1280, 720), QSizeF(1280, 720)},
        {QSize(64, 48), QSizeF(64, 48)},
        {QStringLiteral("{1280, 720}"), QSizeF(1280, 720)},
        {QStringLiteral(" { -1.5e2 ,0.25 } "), QSizeF(-150, 0.25)},
        {QSizeF(kNaN, 1), std::nullopt},
        {QSizeF(1, kInf), std::nullopt},
        {QStringLiteral("{nan, 4}"), std::nullopt},
        {QStringLiteral("{inf, 4}"), std::nullopt},
        {QStringLiteral("{1, 2, 3}"), std::nullopt},
        {QStringLiteral("{1}"), std::nullopt},
        {QStringLiteral("{a, b}"), std::nullopt},
        {QStringLiteral("{1px, 2}"), std::nullopt},
        {QStringLiteral("{{0, 0}, {1, 2}}"), std::nullopt},   // a rect is not a size
        {QStringLiteral(""), std::nullopt},
        {QVariantMap{{QStringLiteral("width"), 1}, {QStringLiteral("height"), 2}}, std::nullopt},
        {qint64(5), std::nullopt},
        {QVariant(), std::nullopt},
    };
    // QSizeF's == allows for tiny rounding differences, so this does not prove the result equal to
    // the last bit.
    for (const auto& c : cases)
        EXPECT_EQ(PLSnapshotValue::size(c.in), c.out) << show(c.in);
}

TEST(PLSnapshotValue, Rect)
{
    // The row with 300 spaces is 316 characters long. Spaces are separators, so without the 256
    // limit it would read as a good rect. "{{1, 2}, {3}}" comes up one number short and the row
    // with three pairs has two too many.
    const Case<QRectF> cases[] = {
        {QRectF(10, 21, 101, 50), QRectF(10, 21, 101, 50)},
        {QRect(1, 2, 3, 4), QRectF(1, 2, 3, 4)},
        {QStringLiteral("{{0, 0}, {1280, 720}}"), QRectF(0, 0, 1280, 720)},
        {QStringLiteral("{{-10.5, 2e1}, {1e+20, 0}}"), QRectF(-10.5, 20, 1e20, 0)},
        {QStringLiteral("{{1,2},{3,4}}"), QRectF(1, 2, 3, 4)},
        {QRectF(0, kNaN, 1, 1), std::nullopt},
        {QRectF(0, 0, kInf, 1), std::nullopt},
        {QStringLiteral("{{1, 2}, {nan, 4}}"), std::nullopt},
        {QStringLiteral("{{a, b}, {c, d}}"), std::nullopt},
        {QStringLiteral("{{1, 2}, {3}}"), std::nullopt},
        {QStringLiteral("{{1, 2}, {3, 4}, {5, 6}}"), std::nullopt},
        {QStringLiteral("{1280, 720}"), std::nullopt},
        {QString(300, u' ') + QStringLiteral("{{1, 2}, {3, 4}}"), std::nullopt},   // too long to be one
        {QVariantList{1, 2, 3, 4}, std::nullopt},
        {qint64(42), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLSnapshotValue::rect(c.in), c.out) << show(c.in);
}
