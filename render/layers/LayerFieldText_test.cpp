/*
 * Checks the field readers on single texts, without a fixture or shared state. The cases lean
 * towards input that fails in one reader and has to be caught by the next, or that lies outside
 * the range.
 */
#include "render/layers/LayerFieldText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct SideCase {
    const char* text;
    double expected;
};

// The size fields of the source, group and canvas tabs, against a largest side of 8192.
TEST(LayerFieldText, SizeSideFromText)
{
    // "-0.5" rounds to -1 and is raised to 1. "1/0" and "1e400" aren't finite, so their leading
    // integer 1 counts. "(2+" has no leading integer, which gives 0 and then 1. The long row of
    // nines is a finite expression and is cut to 8192.
    const SideCase cases[] = {
        {"1920/2", 960},      {"1920*2", 3840},  {"12.5", 13},   {"-0.5", 1},   {"0", 1},
        {"-5", 1},            {"100000", 8192},  {"640", 640},   {" 720 ", 720}, {"", 1},
        {"abc", 1},           {"12abc", 12},     {"1e400", 1},   {"(2+", 1},    {"2.5", 3},
        {"1/0", 1},           {"-1e30", 1},      {"99999999999999999999999", 8192},
    };
    for (const SideCase& c : cases)
        EXPECT_EQ(LayerFieldText::sizeSide(QString::fromLatin1(c.text), 8192), c.expected) << c.text;
}

TEST(LayerFieldText, SizeSideNeverLeavesItsRangeForABadMaximum)
{
    // 500 is a good value in itself, so the 1 comes from the maximum alone, which is replaced by 1
    // in both cases.
    EXPECT_EQ(LayerFieldText::sizeSide(QStringLiteral("500"), std::numeric_limits<double>::quiet_NaN()), 1);
    EXPECT_EQ(LayerFieldText::sizeSide(QStringLiteral("500"), 0), 1);
}

// A word is no expression even though the parser would read it as a variable of 1.
TEST(LayerFieldText, FreeSymbolsAreNoExpression)
{
    EXPECT_FALSE(LayerFieldText::evaluate(QStringLiteral("abc")).has_value());
    EXPECT_FALSE(LayerFieldText::evaluate(QStringLiteral("x*2")).has_value());
    EXPECT_FALSE(LayerFieldText::evaluate(QStringLiteral("")).has_value());
    EXPECT_FALSE(LayerFieldText::evaluate(QStringLiteral("1/0")).has_value());
    // pi is a constant of the parser and not a free symbol, so the text still counts as closed.
    EXPECT_DOUBLE_EQ(*LayerFieldText::evaluate(QStringLiteral("pi*0")), 0.0);
    EXPECT_DOUBLE_EQ(*LayerFieldText::evaluate(QStringLiteral("2^10")), 1024.0);
}

TEST(LayerFieldText, RateFromText)
{
    EXPECT_DOUBLE_EQ(LayerFieldText::rate(QStringLiteral("25")), 25.0);
    EXPECT_DOUBLE_EQ(LayerFieldText::rate(QStringLiteral("29.97")), 29.97);
    EXPECT_DOUBLE_EQ(LayerFieldText::rate(QStringLiteral("120/2")), 60.0);
    EXPECT_DOUBLE_EQ(LayerFieldText::rate(QStringLiteral("fast")), 30.0);
    EXPECT_DOUBLE_EQ(LayerFieldText::rate(QStringLiteral("")), 30.0);
    // A reading that isn't finite must not get through, whichever reader accepts the word.
    EXPECT_DOUBLE_EQ(LayerFieldText::rate(QStringLiteral("inf")), 30.0);
    EXPECT_TRUE(std::isfinite(LayerFieldText::rate(QStringLiteral("1e999"))));
}

TEST(LayerFieldText, RateForInterval)
{
    EXPECT_DOUBLE_EQ(LayerFieldText::rateForInterval(0.0), 0.0);
    EXPECT_DOUBLE_EQ(LayerFieldText::rateForInterval(0.04), 25.0);
    EXPECT_DOUBLE_EQ(LayerFieldText::rateForInterval(1e-320), 0.0);   // 1/x overflows
}

TEST(LayerFieldText, IntegerValueReadsTheLeadingNumber)
{
    EXPECT_EQ(LayerFieldText::integerValue(QStringLiteral("  42px")), 42);
    EXPECT_EQ(LayerFieldText::integerValue(QStringLiteral("-7")), -7);
    EXPECT_EQ(LayerFieldText::integerValue(QStringLiteral("px42")), 0);
    // Twenty nines are about 1e20, above the largest qint64 of about 9.2e18, so the end of the
    // range is returned.
    EXPECT_EQ(LayerFieldText::integerValue(QStringLiteral("99999999999999999999")), std::numeric_limits<qint64>::max());
}

} // namespace
