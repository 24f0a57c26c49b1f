/*
 * Feeds hand-made reports through sortReports and checks the entries, then the notice that
 * noticeText makes of the outcome.
 */
#include "plugins/timecode/TimecodeLTCNotice.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace TimecodeLTCNotice;

namespace {

// The status keeps its default 0, so the report counts as found. The channel is zero-based.
FileResult found(const char* file, int h, int m, int s, int f, double fps, int channel = 0, bool df = false)
{
    FileResult r;
    r.fileName = QString::fromUtf8(file);
    r.hasStart = true;
    r.hours = h, r.minutes = m, r.seconds = s, r.frames = f;
    r.nominalFPS = fps;
    r.dropFrame = df;
    r.fpsString = df ? QStringLiteral("29.97 DF") : QString::number(fps);
    r.channel = channel;
    return r;
}

FileResult without(const QString& file, qint64 status)
{
    FileResult r;
    r.fileName = file;
    r.status = status;
    return r;
}

} // namespace

TEST(TimecodeLTCNotice, FoundStartsBecomeEntriesNamedAfterTheirFiles)
{
    // The drop-frame file is given a nominal 30 but must come out at 29.97. Against a plugin rate
    // of 25, it and ".wav" are the two at another rate.
    const Outcome o = sortReports({found("Act 1.wav", 1, 0, 0, 0, 25), found("drop.aiff", 0, 10, 0, 2, 30, 0, true),
                                   found(".wav", 0, 0, 1, 0, 30)},
                                  25);
    ASSERT_EQ(o.entries.size(), 3);
    const QVariantMap a = o.entries[0].toMap(), b = o.entries[1].toMap(), c = o.entries[2].toMap();
    EXPECT_EQ(a.value("name").toString(), "Act 1");
    EXPECT_DOUBLE_EQ(a.value("time").toDouble(), 3600.0);
    EXPECT_DOUBLE_EQ(a.value("fps").toDouble(), 25.0);
    EXPECT_NEAR(b.value("fps").toDouble(), 29.97, 0.001);
    EXPECT_NEAR(b.value("time").toDouble(), 600 + 2 / 29.97002997002997, 1e-9);
    // A name that is all extension keeps the whole file name.
    EXPECT_EQ(c.value("name").toString(), ".wav");
    EXPECT_EQ(o.otherRate.size(), 2);
}

TEST(TimecodeLTCNotice, TheNoticeNamesWhatWasNotAdded)
{
    // Both found files have LTC on channel index 1, shown as channel 2, and a.wav alone differs
    // from the plugin's 30 fps. Twelve silent files go past the ten names that are listed in full.
    QList<FileResult> reports{found("a.wav", 0, 0, 5, 0, 25, 1), found("b.wav", 0, 0, 6, 0, 30, 1), without("broken.wav", 3)};
    for (int i = 1; i <= 12; ++i)
        reports.append(without(QStringLiteral("silent %1.wav").arg(i), 2));
    const Outcome o = sortReports(reports, 30);
    // One of the two entries was taken, so the other is reported as already in the list.
    const QString text = noticeText(o, reports.size(), 1, 30, 10);
    const QStringList paragraphs = text.split("\n\n");
    // An assertion, since the paragraphs are then read by index.
    ASSERT_EQ(paragraphs.size(), 5) << qPrintable(text);
    EXPECT_EQ(paragraphs[0], "Added 1 reference time. 1 was already in the list.");
    EXPECT_TRUE(paragraphs[1].startsWith("No LTC found in the first 10 seconds of: silent 1.wav, ")) << qPrintable(paragraphs[1]);
    EXPECT_TRUE(paragraphs[1].endsWith("silent 10.wav and 2 more")) << qPrintable(paragraphs[1]);
    EXPECT_EQ(paragraphs[2], QString::fromUtf8("Couldn\u2019t read: broken.wav"));
    EXPECT_EQ(paragraphs[3], QString::fromUtf8("Not at this plugin\u2019s rate (30 fps), so the table shows their frames at 30: \u201ca\u201d is 25 fps"));
    EXPECT_EQ(paragraphs[4], "The LTC was on channel 2 in 2 files.");

    // With no files searched, the notice is this one sentence and no count of added times.
    EXPECT_EQ(noticeText(sortReports({}, 25), 0, 0, 25, 10), "No audio files were found in what was chosen.");
    // All added, at the plugin's rate and on the first channel: nothing follows the first
    // paragraph.
    EXPECT_EQ(noticeText(sortReports({found("x.wav", 0, 0, 0, 0, 25), found("y.wav", 0, 0, 1, 0, 25)}, 25), 2, 2, 25, 10),
              "Added 2 reference times.");
}
