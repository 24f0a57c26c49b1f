/*
 * Checks the timecode conversions with GoogleTest. Tables of inputs and expected results drive the
 * formatter, the parser and the shape check, and the last test sends times through text and back
 * to seconds. The formatter is reached through TimecodeStringFromSeconds, so splitting and
 * printing are checked together. Each table row is independent, and a failing row prints its input
 * and lets the others run.
 */
#include "ui/controls/additions/TimecodeStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TimecodeStrings, SecondsToText)
{
    // NaN serves both as a time, which gives zero parts, and as a rate, which gives 30.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const auto R = TimecodeRounding::Nearest, T = TimecodeRounding::Truncate;
    const struct {
        TimecodeRounding rounding;
        // Passed on in this order as the plus sign, the trimming of leading zero groups and the
        // one-based frames.
        bool sign, trunc, oneBased;
        double seconds, fps;
        const char* expected;
    } cases[] = {
        {R, false, false, false, 3661.5, 30, "01:01:01:15"},
        {R, true, false, false, 3661.5, 30, "+01:01:01:15"},
        {R, false, false, false, -0.5, 25, "-00:00:00:13"},   // 12.5 frames round away from zero
        {R, true, false, false, -0.5, 25, "-00:00:00:13"},
        {R, false, false, false, 0.999, 30, "00:00:01:00"},   // 29.97 frames round to 30 and carry
        {T, false, false, false, 0.999, 30, "00:00:00:29"},
        {R, false, false, false, 0.5, 0, "00:00:00:15"},      // unknown rate: 30
        {R, false, false, false, 0.5, -4, "00:00:00:15"},
        {R, false, false, false, 0.5, nan, "00:00:00:15"},
        {R, false, true, false, 75, 30, "01:15:00"},
        {R, false, true, false, 5.5, 30, "05:15"},
        {R, false, true, false, 3600, 30, "01:00:00:00"},
        {R, false, false, true, 0, 30, "00:00:00:01"},
        {R, true, false, false, nan, 30, "+00:00:00:00"},
        {R, false, false, false, -inf, 30, "00:00:00:00"},
        {R, false, false, false, 100 * 3600.0, 30, "100:00:00:00"},   // hours are not wrapped
        {R, false, false, false, 1.999, 29.97, "00:00:02:00"},   // 29.94 frames reach the rate
        {R, false, false, false, 1.5, 29.97, "00:00:01:15"},
        {T, false, false, false, 1.99, 23.976, "00:00:01:23"},
        {R, false, false, false, 1e300, 30, "2147483647:59:59:00"},   // saturates, never wraps
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimecodeStringFromSeconds(c.rounding, c.sign, c.trunc, c.oneBased, c.seconds, c.fps), c.expected)
            << c.seconds << " @ " << c.fps;
}

TEST(TimecodeStrings, TextToParts)
{
    const struct {
        const char* text;
        bool oneBased;
        bool ok;
        TimecodeParts parts;
    } cases[] = {
        {"1:02:03:04", false, true, {false, 1, 2, 3, 4}},
        {"-1:00", false, true, {true, 0, 0, 1, 0}},
        {":05", false, true, {false, 0, 0, 0, 5}},
        {"1:2:3:4:5", false, true, {false, 2, 3, 4, 5}},   // the leading "1" is ignored
        {"12345", false, true, {false, 0, 1, 23, 45}},
        {"5", false, true, {false, 0, 0, 0, 5}},
        {"1234567890", false, true, {false, 1234, 56, 78, 90}},
        {"00;01.02,03", false, true, {false, 0, 1, 2, 3}},
        {"00:00:00:00", true, true, {false, 0, 0, 0, 0}},   // one-based never below frame 0
        {"00:00:00:05", true, true, {false, 0, 0, 0, 4}},
        {"99999999999:00:00:00", false, false, {}},   // too long for 32 bits: unreadable
        {"999999999999000000", false, false, {}},
        {"99999999999:1:2:3:4", false, true, {false, 1, 2, 3, 4}},   // an ignored run may be long
        {"abc", false, false, {}},
        {"", false, false, {}},
        {"  \n", false, false, {}},
        {"-", false, false, {}},
    };
    for (const auto& c : cases) {
        // Filled with values that no row expects, so the comparison shows both that success
        // overwrites every part and that failure writes none.
        TimecodeParts out{true, 7, 7, 7, 7};
        EXPECT_EQ(TimecodePartsFromString(QString::fromUtf8(c.text), c.oneBased, &out), c.ok) << c.text;
        const TimecodeParts untouched{true, 7, 7, 7, 7};
        EXPECT_EQ(out, c.ok ? c.parts : untouched) << c.text;
    }
    // The text is readable here, so only the null pointer can cause the refusal.
    EXPECT_FALSE(TimecodePartsFromString(QStringLiteral("1:00"), false, nullptr));

    double seconds = -1;
    EXPECT_TRUE(SecondsFromTimecodeString(QStringLiteral("1:02:03:04"), false, &seconds, 30));
    // 1 hour, 2 minutes and 3 seconds are 3600 + 120 + 3 = 3723, and the 4 frames add 4/30.
    EXPECT_NEAR(seconds, 3723.0 + 4.0 / 30, 1e-9);
    EXPECT_TRUE(SecondsFromTimecodeString(QStringLiteral("12345"), false, &seconds, 30));
    // Read in pairs as 1 minute, 23 seconds and 45 frames. Frames beyond the rate are not refused,
    // so 83 seconds gain another 1.5.
    EXPECT_DOUBLE_EQ(seconds, 83 + 45.0 / 30);
    EXPECT_TRUE(SecondsFromTimecodeString(QStringLiteral("0:15"), false, nullptr, 30));
    // Rate 0 falls back to 30, and the 75 minutes are summed as they stand, without carrying into
    // hours.
    EXPECT_DOUBLE_EQ(SecondsFromTimecodeParts({false, 0, 75, 0, 40}, 0), 75 * 60 + 40.0 / 30);
}

TEST(TimecodeStrings, FormattedPattern)
{
    for (const char* yes : {"+01:02", "123:45:67:89", "00:00:00:00", "-00:00:00:13", "5:00"})
        EXPECT_TRUE(StringIsFormattedTimecode(QString::fromLatin1(yes))) << yes;
    // The shape check is stricter than the parser: "1:2", "01-02", ":01" and the trailing blank in
    // "01:02 " are refused here, though the parser reads them.
    for (const char* no : {"1:2", "01:02:03:04:05", "01-02", "", "01", ":01", "01:02 ", "+-01:02", "01:0a"})
        EXPECT_FALSE(StringIsFormattedTimecode(QString::fromLatin1(no))) << no;
}

TEST(TimecodeStrings, RoundTripsAtCommonRates)
{
    // Frame 23 is the highest that exists at all of these rates, since 23 is still below 23.976.
    for (double fps : {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0})
        for (int frame : {0, 1, 11, 23}) {
            // 3725 seconds are 01:02:05. The time lies on a frame boundary, so rounding to the
            // nearest frame loses nothing.
            const double seconds = 3725 + frame / fps;
            const QString text = TimecodeStringFromSeconds(TimecodeRounding::Nearest, false, false, false, seconds, fps);
            double back = 0;
            // ASSERT ends the test here, as back would hold no parsed value to compare after a
            // failure.
            ASSERT_TRUE(SecondsFromTimecodeString(text, false, &back, fps)) << text.toStdString();
            EXPECT_NEAR(back, seconds, 1e-9) << text.toStdString() << " @ " << fps;
        }
}
