/*
 * Runs tables of inputs through the conversions and also calls the two TimecodeStrings functions
 * that the timecode wrappers rest on. Times are compared with EXPECT_DOUBLE_EQ and colour channels
 * within a tolerance, since QColor stores them rounded. The tests are independent of each other
 * and need no set-up.
 */
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/additions/TimecodeStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TimeColorStrings, Timecode)
{
    const double inf = std::numeric_limits<double>::infinity();
    using Format = QString (*)(double, double);
    // 61.5 s at 30 fps is 1845 frames: 1 minute, 1 second and 15 frames, or 16 when frames count
    // from 1. Infinity and NaN are written as zero time.
    const struct {
        Format format;
        double seconds, fps;
        const char* expected;
    } cases[] = {
        {smpteStringForTimeInSeconds, 61.5, 30, "00:01:01:15"},
        {smpteStringForMovieTimeInSeconds, 61.5, 30, "00:01:01:16"},
        {truncatedSMPTEStringForTimeInSeconds, 61.5, 30, "01:01:15"},
        {truncatedSMPTEStringForTimeInSeconds, 1.5, 30, "01:15"},
        {truncatedSMPTEStringForTimeInSeconds, 3601, 30, "01:00:01:00"},
        {smpteStringForTimeInSeconds, 1.999, 25, "00:00:02:00"},   // rounds up and carries
        {smpteStringForMovieTimeInSeconds, 1.999, 25, "00:00:01:25"},
        {smpteStringForTimeInSeconds, -0.5, 30, "-00:00:00:15"},
        {smpteStringForTimeInSeconds, 0.5, 0, "00:00:00:15"},      // fps 0 counts as 30
        {smpteStringForTimeInSeconds, inf, 30, "00:00:00:00"},
        {smpteStringForTimeInSeconds, std::nan(""), 30, "00:00:00:00"},
        {smpteStringForTimeInSecondsForCSV, 3725.04, 25, "01:02:05:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.seconds, c.fps), c.expected) << c.seconds << " @ " << c.fps;
    // The sign flag is tested directly, as the wrappers pass false for it.
    EXPECT_EQ(TimecodeStringFromSeconds(TimecodeRounding::Nearest, true, false, false, 1, 30), "+00:00:01:00");

    // "01:02:03:15" is 3600 + 120 + 3 + 15/30 = 3723.5. Without separators the digits pair up from
    // the right, so "1020315" reads as 1, 02, 03, 15 and gives the same time.
    const struct {
        const char* text;
        bool oneBased;
        double fps;
        bool ok;
        double seconds;
    } parses[] = {
        {"01:02:03:15", false, 30, true, 3723.5},
        {" -0:0:1:15\n", false, 30, true, -1.5},
        {"+1:15", false, 30, true, 1.5},
        {"1:02:", false, 30, true, 62},          // an empty run of frames counts 0
        {"9:01:02:03:15", false, 30, true, 3723.5},   // further runs are ignored
        {"1020315", false, 30, true, 3723.5},     // pairs from the right, the rest are hours
        {"115", false, 30, true, 1.5},
        {"1:01", true, 30, true, 1},             // one-based frames
        {"1:00", true, 30, true, 1},             // never below frame 0
        {"0:15", false, 0, true, 0.5},
        {"", false, 30, false, 0},
        {"::", false, 30, false, 0},
    };
    for (const auto& c : parses) {
        // A failed parse must leave this value in place; the second check expects it back
        // unchanged.
        double out = -99;
        EXPECT_EQ(SecondsFromTimecodeString(QString::fromUtf8(c.text), c.oneBased, &out, c.fps), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(out, c.ok ? c.seconds : -99) << c.text;
    }
    EXPECT_DOUBLE_EQ(timeInSecondsForSMPTEString("00:01:01:15", 30), 61.5);
    EXPECT_DOUBLE_EQ(timeInSecondsForSMPTEString("no digits", 30), 0);
}

TEST(TimeColorStrings, MusicalClock)
{
    EXPECT_EQ(clockStringForTimeInMeasures(2.5, 4, 4), "3:3:1");
    EXPECT_EQ(clockOffsetStringForTimeInMeasures(2.5, 4, 4), "2:2:0");
    EXPECT_EQ(clockStringForTimeInMeasures(0.375, 4, 4), "1:2:3");
    // The same text is read counting from one and as an offset. "5:1:1:1" uses only 1:1:1, which
    // is 0 from one and 1 + 1/4 + 1/16 = 1.3125 as an offset.
    const struct {
        const char* text;
        int divisions, subDivisions;
        double one, offset;
    } cases[] = {
        {"3:3:1", 4, 4, 2.5, 3.8125},
        {"x:3:3:1", 4, 4, 2.5, 3.8125},
        {"3:3:1", 0, 4, 0, 0},
        {"2", 4, 4, 1.0 / 16, 2.0 / 16},   // a single number is a subdivision count
        {"5:1:1:1", 4, 4, 0, 1.3125},      // earlier components are ignored
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(timeInMeasuresForClockString(c.text, c.divisions, c.subDivisions), c.one) << c.text;
        EXPECT_DOUBLE_EQ(offsetTimeInMeasuresForClockString(c.text, c.divisions, c.subDivisions), c.offset) << c.text;
    }
    EXPECT_DOUBLE_EQ(timeInMeasuresForClockString(QString(), 4, 4), 0);
}

TEST(TimeColorStrings, Colours)
{
    EXPECT_EQ(stringForRGBColor(QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.2f), false), "0.50 0.25 1.00");
    EXPECT_EQ(stringForRGBColor(QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.2f), true), "0.50 0.25 1.00 0.20");
    EXPECT_TRUE(stringForRGBColor(QColor(), true).isNull());

    // The hex field picks the parser. Rows for rejected text leave out the channels, which
    // aggregate initialisation sets to 0 and the loop does not look at.
    const struct {
        bool hex;
        const char* text;
        bool valid;
        float r, g, b, a;
    } cases[] = {
        {false, "0.5 0.25 1", true, 0.5f, 0.25f, 1, 1},
        {false, "r 0.5, g .25, b 1, a 0.5", true, 0.5f, 0.25f, 1, 0.5f},
        {false, "-0.5 0.25 1", true, 0.5f, 0.25f, 1, 1},   // no signs
        {false, "0.5 0.25", false},
        {false, "1 1 1 1 1", false},
        {true, "#FF000080", true, 1, 0, 0, 128 / 255.0f},
        {true, "#00ff00", true, 0, 1, 0, 1},
        {true, "0XFF0000AA", true, 1, 0, 0, 170 / 255.0f},
        {true, "#F00", false},
        {true, "0xFF0000AA00", false},
        {true, "FF0000", false},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        const QColor col = c.hex ? rgbaColorFrom8BPCHexContents(t) : colorFromRGBString(t);
        // ASSERT ends the test here, since the channel checks mean nothing when validity is not as
        // expected.
        ASSERT_EQ(col.isValid(), c.valid) << c.text;
        if (!c.valid)
            continue;
        // Holds only for a colour stored as RGB: one kept as HSV, say, would not equal its
        // converted copy.
        EXPECT_EQ(col, col.toRgb()) << c.text;
        // The tolerance is smaller than one 8-bit step, 1/255 or about 0.0039, so a byte that is
        // off by one still fails.
        EXPECT_NEAR(col.redF(), c.r, 1e-3) << c.text;
        EXPECT_NEAR(col.greenF(), c.g, 1e-3) << c.text;
        EXPECT_NEAR(col.blueF(), c.b, 1e-3) << c.text;
        EXPECT_NEAR(col.alphaF(), c.a, 1e-3) << c.text;
    }
}

TEST(TimeColorStrings, DigestsAndBase64)
{
    EXPECT_EQ(sha1DigestString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const QString accented = QString::fromUtf8("Café");
    EXPECT_EQ(sha1DigestString(accented).size(), 40);
    // The accent has to survive into the hashed bytes; a conversion that dropped it would give
    // both texts one digest.
    EXPECT_NE(sha1DigestString(accented), sha1DigestString("Cafe"));
    for (const QString& s : {QString("a b"), accented, QString()})
        EXPECT_EQ(clearedWhitespaces(s), sha1DigestString(s));
    EXPECT_EQ(decodeBase64String("Q2Fmw6k="), accented);
    EXPECT_TRUE(decodeBase64String("Q2Fm w6k=").isNull());   // strict: no blanks
    // Valid base64 that fails in the second step, the UTF-8 decoding.
    EXPECT_TRUE(decodeBase64String("/w==").isNull());        // not UTF-8
}

TEST(TimeColorStrings, NamesAndComparisons)
{
    EXPECT_EQ(uniqueStringWithBase("Mark", {"Mark", "Mark 2"}), "Mark 3");
    EXPECT_EQ(uniqueStringWithBase("Mark", {QVariant(3), "Other"}), "Mark");
    // The number 2 is ignored but the string "2" is taken, so the suffix is added.
    EXPECT_EQ(uniqueStringWithBase("2", {2, "2"}), "2 2");
    EXPECT_TRUE(uniqueStringWithBase(QString(), {}).isNull());

    // "Intro 3" first loses its number, then "Intro" and "Outro" differ at the first letter, so
    // nothing common is left. A last word that is not a number, as in "Cue x", stays.
    const struct {
        QStringList strings;
        QString expected;
    } patterns[] = {
        {{"Cue 1", "Cue 2"}, "Cue"},
        {{"Intro 3", "Outro 4"}, QString()},
        {{"Intro"}, "Intro"},
        {{"Cue 1"}, "Cue"},
        {{"Cue 0"}, "Cue"},
        {{"Cue x"}, "Cue x"},
        {{"Verse A", "Verse B"}, "Verse "},
        {{}, QString()},
    };
    for (const auto& c : patterns)
        EXPECT_EQ(patternForArrayOfStrings(c.strings), c.expected) << c.strings.join('|').toStdString();

    EXPECT_EQ(fuzzyCompareString("ab", "ba"), 1);
    EXPECT_EQ(fuzzyCompareString(" Hello ", "hello"), 0);
    // Three edits: k to s, e to i, and a g added at the end.
    EXPECT_EQ(fuzzyCompareString("kitten", "sitting"), 3);
    EXPECT_EQ(fuzzyCompareString("abc", "  "), 0);
    EXPECT_EQ(fuzzyCompareString("abc", QString()), -1);
}
