/*
 * Exercises timecode labels as values that convert to and from a frame index within one day, then
 * the text a file report builds from them. The first test covers wrapping at midnight, drop-frame
 * counting, validity, signed distance and hashing. The second fills one report step by step, so
 * its later expectations depend on the fields and issues set earlier.
 */
#include "plugins/timecode/models/PLLTCFileReport.h"
#include "plugins/timecode/models/PLLTCLabel.h"

#include <gtest/gtest.h>

TEST(PLLTCLabel, IndexesWrapAndDropFrameCountsBothWays)
{
    // A day at 30 non-drop has 2592000 frames, so index -1 wraps to 2591999, the last label.
    EXPECT_EQ(PLLTCLabel::labelWithFrameIndex(-1, 30, false)->stringValue(), "23:59:59:29");
    EXPECT_FALSE(PLLTCLabel::labelWithFrameIndex(5, 0, false));
    // Two numbers are dropped in 1296 of the 1440 minutes: 2592000 - 2592 = 2589408.
    EXPECT_EQ(PLLTCLabel::framesPerDayForNominalFPS(30, true), 2589408);
    EXPECT_EQ(PLLTCLabel::framesPerDayForNominalFPS(25, false), 2160000);
    // Every index of a day at 30 drop frame gives a valid label that counts back to it.
    for (int64_t i = 0; i < 2589408; i += 997) {
        const auto l = PLLTCLabel::labelWithFrameIndex(i, 30, true);
        ASSERT_TRUE(l->isValid()) << i;
        ASSERT_EQ(l->frameIndex(), i) << l->stringValue().toStdString();
    }
    // Minute 1 has no frames 00 and 01, so the frame after 00:00:59;29 is numbered 02.
    EXPECT_EQ(PLLTCLabel::labelWithFrameIndex(1800, 30, true)->stringValue(), "00:01:00;02");
    EXPECT_FALSE(PLLTCLabel::labelWithHours(0, 1, 0, 0, 30, true).isValid());
    // Each tenth minute keeps its frame 00.
    EXPECT_TRUE(PLLTCLabel::labelWithHours(0, 10, 0, 0, 30, true).isValid());
    EXPECT_FALSE(PLLTCLabel::labelWithHours(0, 0, 0, 25, 25, false).isValid());
    EXPECT_FALSE(PLLTCLabel::labelWithHours(24, 0, 0, 0, 25, false).isValid());
    // Drop frame only at 30.
    EXPECT_FALSE(PLLTCLabel::labelWithHours(0, 1, 0, 0, 25, true).dropFrame());
    EXPECT_EQ(PLLTCLabel::labelWithHours(1, 2, 3, 4, 30, true).description(), "<PLLTCLabel 01:02:03;04 @30 DF>");

    const auto midnight = PLLTCLabel::labelWithHours(0, 0, 0, 0, 30, false);
    const auto last = PLLTCLabel::labelWithHours(23, 59, 59, 29, 30, false);
    // The distance takes the short way round midnight, giving 1 and not -2591999.
    EXPECT_EQ(midnight.framesSinceLabel(last), 1);
    EXPECT_EQ(last.framesSinceLabel(midnight), -1);
    EXPECT_EQ(midnight, PLLTCLabel::labelWithFrameIndex(0, 30, false));
    EXPECT_NE(midnight.hash(), PLLTCLabel::labelWithHours(0, 0, 0, 0, 25, false).hash());
}

TEST(PLLTCFileReport, RateTimesAndLines)
{
    PLLTCFileReport r;
    r.sampleRate = 48000;
    r.fps = 24;
    EXPECT_EQ(r.fpsString(), "24");
    r.fps = 23.9766;
    // Rounding to three places would give 23.977; the customary name is expected.
    EXPECT_EQ(r.fpsString(), "23.976");
    r.fps = 30 / 1.001;
    r.dropFrame = true;
    EXPECT_EQ(r.fpsString(), "29.97 DF");
    EXPECT_EQ(r.stringForSampleOffset(int64_t(48000 * 3725.5)), "1:02:05.500");
    EXPECT_EQ(r.stringForSampleOffset(48000 * 61), "01:01.000");

    r.channelNote = "channel 2 also carries LTC (10 frames vs 12)";
    for (int i = 0; i < 5; ++i) {
        PLLTCIssue issue;
        issue.kind = i;
        // Only kind 1 is a warning, hence "4 issues  1 warning" in the summary below.
        issue.failure = i != 1;
        issue.message = QString::number(i);
        r.issues.append(issue);
    }
    const QStringList lines = r.issueLinesWithMax(2);
    // One note, two issues and one line for the other three.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "note           channel 2 also carries LTC (10 frames vs 12)");
    EXPECT_EQ(lines[1], "discontinuity            at 00:00.000  0");
    EXPECT_EQ(lines[2], "dropout (warning)        at 00:00.000  1");
    EXPECT_EQ(lines[3], "... and 3 more");
    // A maximum of 0 means no limit: the note and all five issues.
    EXPECT_EQ(r.issueLinesWithMax(0).size(), 6);
    EXPECT_EQ(PLLTCIssue::nameForKind(10), "issue");

    r.channel = 0;
    r.channelCount = 2;
    r.startLabel = PLLTCLabel::labelWithHours(1, 0, 0, 0, 30, true);
    r.leadingSeconds = 0.5;
    EXPECT_EQ(r.summaryLine(), "ch 1/2  29.97 DF  starts 01:00:00;00  (lead 0.50 s)");
    r.endLabel = PLLTCLabel::labelWithHours(1, 0, 10, 0, 30, true);
    r.startSampleOffset = 24000;
    // Counting both end samples, the span is 480000 samples, 10 s at 48 kHz.
    r.endSampleOffset = 24000 + 480000 - 1;
    EXPECT_EQ(r.summaryLine(),
              "ch 1/2  29.97 DF  01:00:00;00 \u2192 01:00:10;00  (00:10.000, lead 0.50 s, trail 0.00 s)  4 issues  1 warning");
    r.status = PLLTCFileReport::kNoLTC;
    EXPECT_EQ(r.summaryLine(), "no LTC on any of 2 channels");
    r.status = PLLTCFileReport::kUnreadable;
    EXPECT_EQ(r.summaryLine(), "unreadable: not an audio file");
}
